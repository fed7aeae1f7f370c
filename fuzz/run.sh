#!/usr/bin/env bash
# Usage: run.sh [SECONDS [FUZZER]]
# Runs the datagram-judge fuzzer (default: the one in build/, built there
# first if missing) for SECONDS (default 30) over the kept corpus. New inputs
# it finds go to a scratch folder, never into the kept corpus.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=${2:-$root/build/fuzz/clang/judge-fuzzer}
if [[ -z ${2:-} && ! -x $fuzzer ]]; then
    "$root/scripts/build.sh" "$root/build" -DKESTRIX_TESTS=ON -- judge_fuzzer >/dev/null
fi
if [[ ! -x $fuzzer ]]; then
    echo "skipped: the fuzzer was not built (it needs clang++)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fuzzer" -max_total_time="$seconds" -max_len=1100 -print_final_stats=1 \
    "$work" "$root/fuzz/corpus"
