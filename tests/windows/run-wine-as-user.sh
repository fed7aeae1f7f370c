#!/usr/bin/env bash
# Usage: run-wine-as-user.sh PROGRAM.exe [ARG...]
# run-wine.sh as the ordinary user "nobody", in a Wine prefix of its own
# beside $WINEPREFIX. Exits 77 (skipped) without root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: needs root to run as another user"
    exit 77
fi
user=nobody
prefix=$WINEPREFIX-$user
mkdir -p "$prefix"
chown -R "$user" "$prefix"
exec runuser -u "$user" -- env HOME="$prefix" WINEPREFIX="$prefix" bash "$here/run-wine.sh" "$@"
