#!/usr/bin/env bash
# Usage: run-with-accessibility.sh COMMAND [ARG...]
# Runs COMMAND on a private Xvfb display, in a D-Bus session of its own with
# an accessibility bus, as a screen reader would find a desktop. All of it
# goes when COMMAND ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${KX_ACCESSIBILITY_INSIDE:-}" ]]; then
    export KX_ACCESSIBILITY_INSIDE=1
    exec "$here/run-under-xvfb.sh" dbus-run-session -- "$0" "$@"
fi
unset NO_AT_BRIDGE KX_ACCESSIBILITY_INSIDE
# The accessibility bus publishes its address under the runtime folder,
# named by display only: a private folder keeps parallel runs apart.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
trap 'kill $bus 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
status=0
"$@" || status=$?
exit $status
