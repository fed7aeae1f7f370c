#!/usr/bin/env bash
# Usage: build.sh [BUILD_DIR [CMAKE_OPTION...] [-- TARGET...]]
# Configures BUILD_DIR (default build/) with the given CMake options and
# builds the given targets, or everything that is built by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
options=()
while [[ $# -gt 0 && $1 != -- ]]; do
    options+=("$1")
    shift
done
shift || true
targets=()
[[ $# -eq 0 ]] || targets=(--target "$@")
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
