#!/usr/bin/env bash
# Starts Kestrix on a private Xvfb display and saves its main window as
# docs/main-window.png (or the path given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/main-window.png}
binary=${KESTRIX_BINARY:-$root/build/bin/kestrix}
"$root/scripts/install-deps.sh" build test
[[ -x "$binary" ]] || "$root/scripts/build.sh"

shoot() {
    "$binary" &
    local app=$!
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrix$' | head -n1)
    sleep 1
    import -window "$window" "$out"
    kill "$app"
    wait "$app" 2>/dev/null || true
    echo "saved $out"
}
export -f shoot
export binary out
exec "$root/tests/gui/run-under-xvfb.sh" bash -c shoot
