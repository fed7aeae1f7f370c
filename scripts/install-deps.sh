#!/usr/bin/env bash
# Installs, with apt-get, whichever of the named package sets is missing.
#   build: what building Kestrix needs
#   test:  what the test suite needs on top (display server, namespaces, fuzzing,
#          desktop file validators, packaging)
#   package: what building the Debian package needs on top of build
#   bench: the tools the benchmark (bench/run.sh) compares Kestrix with
#   fresh: what scripts/fresh-check.sh needs to bootstrap a new system
#   windows: the MinGW-w64 cross compiler, CMake, Wine to run its programs
#            with the fonts it draws windows with, and what unpacking Debian's
#            wxWidgets source package needs
set -euo pipefail

declare -A sets
sets[build]="build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libcap-dev libcap2-bin
  libseccomp-dev"
sets[test]="googletest libgtest-dev xvfb xauth xdotool x11-utils imagemagick iproute2 iptables
  libnetfilter-queue-dev clang libclang-rt-14-dev python3 at-spi2-core python3-pyatspi dbus-x11
  desktop-file-utils appstream dpkg-dev file"
sets[package]="dpkg-dev file"
sets[bench]="iputils-ping traceroute"
sets[fresh]="mmdebstrap git util-linux"
sets[windows]="g++-mingw-w64-x86-64-posix cmake make wine wine64 fonts-wine dpkg-dev xz-utils"

wanted=()
for set in "$@"; do
    [[ -n "${sets[$set]:-}" ]] || { echo "unknown package set: $set" >&2; exit 2; }
    wanted+=(${sets[$set]})
done

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
as_root=("$(dirname "$0")/as-root.sh" "installing packages")
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
