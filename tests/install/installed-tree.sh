#!/usr/bin/env bash
# Usage: installed-tree.sh BUILD_DIR
# Installs BUILD_DIR under /usr into a temporary DESTDIR and checks the exact
# list of installed files, that none was given a capability (with DESTDIR
# the helper's install step only prints), the desktop entry and metainfo
# with their validators, what the entry names, and the manual page.
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli getcap; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

id=example.kestrix.Kestrix
expected="usr/bin/kestrix
usr/libexec/kestrix/kestrix-icmp-helper
usr/share/applications/$id.desktop
usr/share/icons/hicolor/128x128/apps/$id.png
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/256x256/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/64x64/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/kestrix.1.gz
usr/share/metainfo/$id.metainfo.xml"
installed=$(cd "$dest" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[[ "$installed" == "$expected" ]] ||
    fail "installed files differ: $(diff <(echo "$expected") <(echo "$installed") || true)"

capabilities=$(getcap -r "$dest" 2>/dev/null)
[[ -z $capabilities ]] || fail "capabilities in the staged tree: $capabilities"

desktop=$dest/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Validates the metainfo and checks the desktop entry it launches is there.
appstreamcli validate-tree --no-net "$dest" || fail "appstreamcli validate-tree"

exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x $dest/usr/bin/$exec_name ]] || fail "Exec=$exec_name is not an installed binary"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[[ $icon_name == "$id" ]] || fail "Icon=$icon_name is not the installed icon $id"

gzip -dc "$dest/usr/share/man/man1/kestrix.1.gz" | cmp - "$build/resources/kestrix.1" ||
    fail "the installed manual page is not the built page"
# The version is written into these at configure time.
! grep -l '@[A-Z_]*@' "$dest/usr/share/metainfo/$id.metainfo.xml" <(gzip -dc "$dest/usr/share/man/man1/kestrix.1.gz") ||
    fail "a placeholder is left in the installed metainfo or manual page"

[[ $failures -eq 0 ]]
