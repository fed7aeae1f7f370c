#!/usr/bin/env bash
# Installs what is missing, builds Kestrix and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
"$root/scripts/build.sh"
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    echo "Kestrix is built ($root/build/bin/kestrix) but there is no display to show it on." >&2
    exit 1
fi
exec "$root/build/bin/kestrix"
