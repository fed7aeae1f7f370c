#!/usr/bin/env bash
# A picture of the Windows build at work for the README: a finished Trace to
# the host "target" of the test network (tests/netns), in kestrix.exe under
# Wine, saved as trace-windows.png in docs/ (or the folder given). The
# window is shown in a Wine desktop of its own, which draws the title bar
# and border as Windows does. Needs root for the network, which it removes
# again, also when it fails or is interrupted; builds build-windows/ first
# where it has no program yet.
#   sudo bash scripts/screenshot-windows.sh [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIX_WINDOWS_BUILD:-$root/build-windows}

if [[ -z "${KX_SHOT_INSIDE:-}" ]]; then
    out=$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)
    source "$root/tests/netns/topology.sh"
    kx_require_root
    "$root/scripts/install-deps.sh" windows test
    [[ -f $build/kestrix.exe ]] || "$root/scripts/build-windows.sh" "$build"

    trap kx_topology_down EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    kx_topology_up
    # Wine's server, which makes the program's sockets, must start inside
    # the client namespace, whose resolver reads only the network's hosts
    # file: run-wine.sh ends any other first.
    export KX_SHOT_INSIDE=1 WINEPREFIX=$build/wine out build
    ip netns exec "$KX_CLIENT_NS" "$root/tests/gui/run-under-xvfb.sh" "$0" &
    status=0
    wait $! || status=$?
    exit "$status"
fi

desktop=Kestrix
"$root/tests/windows/run-wine.sh" explorer "/desktop=$desktop,600x400" "$build/kestrix.exe" &
wine=$!
trap 'kill $wine 2>/dev/null || true' EXIT
# Wine makes its prefix on first use, which can take a minute.
timeout 180 xdotool search --sync --name '^Kestrix$' >/dev/null
screen=$(xdotool search --name "^$desktop" | head -n1)
sleep 2
# Wine takes keys typed on the X server (XTEST), not ones sent to a
# window. A click on the title bar makes the dialog active; the input has
# the focus from the start. Enter looks up, and the focus goes back to the
# input, from where Trace is the third stop: Lookup, Ping, Trace (wx leaves
# single-line fields that cannot be edited out of the Tab order).
xdotool mousemove --window "$screen" 250 32 click 1
sleep 1
xdotool type --delay 50 target
xdotool key Return
sleep 3
xdotool key --delay 200 Tab Tab Tab space
# Four hops on the test network take well under a second each.
sleep 8
import -window "$screen" "$out/trace-windows.png"
xdotool key alt+F4
wait "$wine" || true
echo "saved $out/trace-windows.png"
