#!/usr/bin/env bash
# Usage: as-root.sh WHAT COMMAND [ARG...]
# Runs COMMAND as root: directly when already root, otherwise through sudo.
# WHAT says, in the message shown when neither is possible, what needed it.
set -euo pipefail
what=$1
shift
if [[ $(id -u) -eq 0 ]]; then
    exec "$@"
fi
if command -v sudo >/dev/null; then
    echo "root is needed for $what: asking sudo" >&2
    exec sudo -- "$@"
fi
echo "root is needed for $what, and sudo is not installed." >&2
echo "Run this command as root, or install sudo (as root: apt-get install sudo)" \
    "and add yourself to the sudo group." >&2
exit 1
