#!/usr/bin/env bash
# Builds the datagram-judge fuzzer with clang's libFuzzer and sanitizers and
# runs it for the given number of seconds (default 30) over the kept corpus.
# New inputs it finds go to a scratch folder, never into the kept corpus.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v clang++ >/dev/null; then
    echo "skipped: clang++ is not installed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root/net/icmp" "$root/fuzz/JudgeFuzzer.cpp" "$root/net/icmp/IcmpPacket.cpp" -o "$work/judge-fuzzer"
mkdir "$work/found"
"$work/judge-fuzzer" -max_total_time="$seconds" -max_len=1100 -print_final_stats=1 \
    "$work/found" "$root/fuzz/corpus"
