#!/usr/bin/env bash
# Starts the real application with an accessibility bus and checks the names
# a screen reader reads for its fields and buttons.
#   accessible-names.sh KESTRIX_BINARY
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${KX_NAMES_INSIDE:-}" ]]; then
    export KX_NAMES_INSIDE=1
    exec "$here/run-with-accessibility.sh" "$0" "$@"
fi
"$binary" &
app=$!
trap 'kill $app 2>/dev/null || true' EXIT
/usr/bin/python3 "$here/check_accessible_names.py"
wait $app
