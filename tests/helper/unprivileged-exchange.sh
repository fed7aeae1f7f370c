#!/usr/bin/env bash
# Usage: unprivileged-exchange.sh PROBE HELPER
# Runs PROBE (ExchangeProbe.cpp) from copies of the installed layout,
# bin/ and libexec/kestrix/, as root and as an unprivileged user, with the
# helper holding its capability or not, and compares what it prints.
# Everything runs on a private loopback (tests/netns/private-net.sh).
# Exits 77 (skipped) without root.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 PROBE HELPER" >&2
    exit 2
fi

if [[ -z "${KX_PRIVATE_NET:-}" ]]; then
    for tool in setpriv setcap; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
    exec "$(dirname "$0")/../netns/private-net.sh" bash "$0" "$@"
fi

probe=$1
helper=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# layout NAME [CAPABILITY]: a copy with the probe and, unless CAPABILITY is
# "absent", the helper, given CAPABILITY if there is one.
layout() {
    local root=$work/$1
    mkdir -p "$root/bin"
    cp "$probe" "$root/bin/probe"
    if [[ ${2:-} != absent ]]; then
        mkdir -p "$root/libexec/kestrix"
        cp "$helper" "$root/libexec/kestrix/kestrix-icmp-helper"
        if [[ -n ${2:-} ]]; then
            setcap "$2" "$root/libexec/kestrix/kestrix-icmp-helper"
        fi
    fi
}
layout granted cap_net_raw+p
layout plain
layout missing absent

unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)

# expected MODE LINE: MODE, then LINE for each of the three exchanges.
expected() {
    echo "mode $1"
    local i
    for i in 1 2 3; do
        echo "$2"
    done
}
replied='ok 1 reached 1 ttl 64 socket-error 0 text ""'
refused='ok 0 reached 0 ttl 0 socket-error 1 text "Socket error 1"'
missing='ok 0 reached 0 ttl 0 socket-error 2 text "Socket error 2"'

# Each case: a name, the layout, the expected output, then the command prefix.
failures=0
check() {
    local name=$1 root=$work/$2 want=$3
    shift 3
    local got
    got=$("$@" "$root/bin/probe" 2>&1) || true
    if [[ "$got" == "$want" ]]; then
        echo "ok: $name"
    else
        echo "FAILED: $name"
        diff <(echo "$want") <(echo "$got") || true
        failures=$((failures + 1))
    fi
}

check "root opens the socket itself" \
    plain "$(expected direct "$replied")" env
check "an unprivileged user goes through the helper" \
    granted "$(expected helper "$replied")" "${unprivileged[@]}"
check "a helper without its capability reports EPERM" \
    plain "$(expected helper "$refused")" "${unprivileged[@]}"
check "a helper outside the bounding set still starts and reports EPERM" \
    granted "$(expected helper "$refused")" "${unprivileged[@]}" --bounding-set=-net_raw
check "a helper under no_new_privs reports EPERM" \
    granted "$(expected helper "$refused")" "${unprivileged[@]}" --no-new-privs
check "a missing helper reports ENOENT" \
    missing "$(expected helper "$missing")" "${unprivileged[@]}"

[[ $failures -eq 0 ]]
