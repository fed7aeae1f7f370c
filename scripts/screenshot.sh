#!/usr/bin/env bash
# Pictures of Kestrix at work for the README: a finished Trace and a Ping to
# the host "target" of the test network (tests/netns), saved as trace.png and
# ping.png in docs/ (or the folder given). Needs root for the network, which
# it removes again, also when it fails or is interrupted.
#   sudo bash scripts/screenshot.sh [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ -z "${KX_SHOT_INSIDE:-}" ]]; then
    out=$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)
    binary=${KESTRIX_BINARY:-$root/build/bin/kestrix}
    source "$root/tests/netns/topology.sh"
    kx_require_root
    "$root/scripts/install-deps.sh" build test
    [[ -x "$binary" ]] || "$root/scripts/build.sh"

    trap kx_topology_down EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    kx_topology_up
    # The window, its display and its buses all live in the client
    # namespace, whose resolver reads only the network's hosts file.
    export KX_SHOT_INSIDE=1 binary out
    ip netns exec "$KX_CLIENT_NS" "$root/tests/gui/run-under-xvfb.sh" \
        dbus-run-session -- "$0" &
    status=0
    wait $! || status=$?
    exit "$status"
fi

unset NO_AT_BRIDGE
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
app=
trap 'kill $app $bus 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
driver=$root/tests/gui/atspi_driver.py

# shoot NAME DRIVER_STEPS...: starts Kestrix, drives it through the
# accessibility bus, saves its window as NAME.png and closes it.
shoot() {
    local name=$1 window
    shift
    "$binary" &
    app=$!
    /usr/bin/python3 "$driver" "$@" >/dev/null
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrix$' | head -n1)
    # The last text is appended before it is painted.
    sleep 0.5
    import -window "$window" "$out/$name.png"
    /usr/bin/python3 "$driver" click Close
    wait "$app"
    app=
    echo "saved $out/$name.png"
}

shoot trace type target click Lookup wait-enabled Trace 10 click Trace \
    print-results "Trace complete" 120
shoot ping type target click Lookup wait-enabled Ping 10 click Ping \
    print-results "Average" 60 show-last-line
