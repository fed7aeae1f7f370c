#!/usr/bin/env bash
# Runs a command against a private Xvfb display of its own, removed afterwards.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
    echo "skipped: Xvfb is not installed"
    exit 77
fi
displayfd=$(mktemp)
# -noreset: by default the server resets whenever its last client leaves,
# and a client that connects during the reset fails to open the display.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfd" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$displayfd"' EXIT
for _ in $(seq 100); do
    [[ -s "$displayfd" ]] && break
    sleep 0.1
done
[[ -s "$displayfd" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfd")"
export NO_AT_BRIDGE=${NO_AT_BRIDGE:-1}
"$@"
