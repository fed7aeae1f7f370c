#!/usr/bin/env bash
# Starts the real application with an accessibility bus and checks the names
# a screen reader reads for its fields and buttons.
#   accessible-names.sh KESTRIX_BINARY
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${KX_NAMES_INSIDE:-}" ]]; then
    export KX_NAMES_INSIDE=1
    exec "$here/run-under-xvfb.sh" dbus-run-session -- "$0" "$@"
fi
unset NO_AT_BRIDGE
# The accessibility bus publishes its address under the runtime folder,
# named by display only: a private folder keeps parallel runs apart.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
"$binary" &
app=$!
trap 'kill $app $bus 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
/usr/bin/python3 "$here/check_accessible_names.py"
wait $app
