#!/usr/bin/env bash
# Usage: build-windows.sh [BUILD_DIR [CMAKE_OPTION...] [-- TARGET...]]
# Cross-builds Kestrix for 64-bit Windows with MinGW-w64 into BUILD_DIR
# (default build-windows/): kestrix.exe, linked statically, and
# kestrix-<version>-windows-x86_64.zip with the program and a short README.
#
# wxWidgets 3.2.2 for MinGW is not packaged: the first run fetches Debian's
# source package of it through apt, builds its base and core libraries
# (static, MSW) and keeps them in BUILD_DIR/deps. A finished build is also
# kept in $KESTRIX_CACHE (default /var/cache/kestrix) where that can be
# written, keyed by the source and toolchain versions, and taken from there
# by a later run in an empty build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
shift || true

"$root/scripts/install-deps.sh" windows

wx_source_version=3.2.2+dfsg-2
host=x86_64-w64-mingw32
toolchain_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/deps
wx_prefix=$deps/wxwidgets
# Only what Kestrix uses: the libraries whose sources Debian removed from
# its package (zlib, libpng, libjpeg, libtiff, expat) are left out, and so
# are every library beyond base and core that configure lets us drop and
# the controls and frameworks that no window of Kestrix has.
wx_configure=(--host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" --with-msw --disable-shared
    --with-regex=builtin --without-zlib --without-libpng --without-libjpeg --without-libtiff
    --without-expat --without-liblzma --without-libcurl --without-opengl
    --disable-html --disable-webview --disable-xrc --disable-aui --disable-ribbon
    --disable-propgrid --disable-richtext --disable-stc --disable-mediactrl
    --disable-debugreport --disable-webrequest --disable-sockets --disable-svg --disable-grid
    --disable-dataviewctrl --disable-calendar --disable-datepick --disable-timepick
    --disable-treelist --disable-printarch --disable-postscript --disable-docview --disable-mdi
    --disable-mdidoc --disable-animatectrl --disable-wizarddlg --disable-tipdlg
    --disable-joystick --disable-sound --disable-splash --disable-richtooltip
    --disable-addremovectrl --disable-bannerwindow --disable-commandlinkbutton
    --disable-hyperlink --disable-notifmsg)
wx_key=$(printf '%s\n' "$wx_source_version" "$toolchain_version" "${wx_configure[@]}" |
    sha256sum | cut -c1-12)
cache=${KESTRIX_CACHE:-/var/cache/kestrix}/wxwidgets-$wx_source_version-$host-$wx_key

# Debian's source package through a private apt configuration, so that the
# system's own sources and package lists stay as they are. Its archive is
# the one the system already installs bookworm's packages from.
fetch_wx_source() {
    local apt=$deps/apt archive
    archive=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' | awk '$2 == "bookworm" && $3 == "main" { print $1; exit }')
    if [[ -z $archive ]]; then
        echo "no bookworm main archive in the system's apt sources to fetch wxWidgets from" >&2
        exit 1
    fi
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/source"
    echo "deb-src $archive bookworm main" >"$apt/sources.list"
    local private=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=true
        -o APT::Sandbox::User="$(id -un)")
    apt-get -qq "${private[@]}" update
    (cd "$deps/source" &&
        apt-get -qq "${private[@]}" source --download-only "wxwidgets3.2=$wx_source_version" &&
        rm -rf wxwidgets && dpkg-source -x ./*.dsc wxwidgets >unpack.log 2>&1)
}

build_wx() {
    [[ -d $deps/source/wxwidgets ]] || fetch_wx_source
    rm -rf "$deps/wx-build" "$wx_prefix"
    mkdir -p "$deps/wx-build"
    echo "building wxWidgets $wx_source_version for $host (once per build folder)"
    (cd "$deps/wx-build" &&
        "$deps/source/wxwidgets/configure" --prefix="$wx_prefix" "${wx_configure[@]}" \
            CC=$host-gcc-posix CXX=$host-g++-posix >configure.log &&
        nice -n 10 make -j"$(nproc)" >make.log 2>&1 &&
        make install >install.log) || {
        echo "wxWidgets build failed: see $deps/wx-build/*.log" >&2
        exit 1
    }
    touch "$wx_prefix/.complete"
    if mkdir -p "$cache.part" 2>/dev/null; then
        rm -rf "$cache" "$cache.part"
        cp -a "$wx_prefix" "$cache.part" && mv "$cache.part" "$cache" || rm -rf "$cache.part"
    fi
}

if [[ ! -e $wx_prefix/.complete ]]; then
    if [[ -e $cache/.complete ]]; then
        echo "wxWidgets for $host from $cache"
        rm -rf "$wx_prefix"
        mkdir -p "$deps"
        cp -a "$cache" "$wx_prefix"
    else
        build_wx
    fi
fi

# wx-config of the finished build; told its prefix, since the build may
# have been copied from the cache.
"$root/scripts/build.sh" "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DwxWidgets_CONFIG_EXECUTABLE="$wx_prefix/lib/wx/config/$host-msw-unicode-static-3.2" \
    -DwxWidgets_CONFIG_OPTIONS="--prefix=$wx_prefix" "$@"
