#!/usr/bin/env bash
# Starts the real application with an accessibility bus and works the About
# box's web link from outside, as a screen reader user would. The desktop's
# HTML handler is one of the test's own that records the address it is given.
#   about-link.sh KESTRIX_BINARY
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${KX_LINK_INSIDE:-}" ]]; then
    export KX_LINK_INSIDE=1
    exec "$here/run-with-accessibility.sh" "$0" "$@"
fi
if ! command -v xdotool >/dev/null; then
    echo "skipped: xdotool is not installed"
    exit 77
fi
scratch=$(mktemp -d)
app=
trap 'kill $app 2>/dev/null || true; rm -rf "$scratch"' EXIT

# wx finds the handler through the .desktop files under the XDG data folders
# and lowercases them whole, so the program is named by a lowercase name
# found on PATH.
mkdir -p "$scratch/data/applications" "$scratch/bin"
cat >"$scratch/bin/kestrix-test-browser" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >"$0.args.new" && mv "$0.args.new" "$0.args"
SCRIPT
chmod 755 "$scratch/bin/kestrix-test-browser"
cat >"$scratch/data/applications/kestrix-test-browser.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Kestrix test browser
Exec=kestrix-test-browser %u
MimeType=text/html;
ENTRY
# Only the handler is the test's own: GTK still finds the system's icons.
ln -s /usr/share/icons "$scratch/data/icons"

PATH="$scratch/bin:$PATH" XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$scratch/data" \
    "$binary" &
app=$!
status=0
/usr/bin/python3 "$here/check_about_link.py" "$scratch/bin/kestrix-test-browser.args" || status=$?
# The checker closes the window; a box left open would keep it running.
for _ in $(seq 100); do
    kill -0 $app 2>/dev/null || break
    sleep 0.1
done
if kill -0 $app 2>/dev/null; then
    echo "FAIL the window did not close"
    exit 1
fi
wait $app || status=$?
exit $status
