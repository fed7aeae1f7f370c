#!/usr/bin/env bash
# Installs what is missing, builds Kestrix and writes its Debian package,
# kestrix_<version>_<arch>.deb, into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build package
"$root/scripts/build.sh"
cd "$root/build"
cpack -G DEB
