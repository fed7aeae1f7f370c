#!/usr/bin/env bash
# Usage: gui-capabilities.sh APP HELPER MODULE, on a display (run it under
# tests/gui/run-under-xvfb.sh).
# Starts APP as an unprivileged user from a copy of the installed layout
# whose helper holds cap_net_raw+p, with MODULE (CapabilityReportModule.cpp)
# injected through LD_PRELOAD and through GTK_MODULES, and checks that
# neither the GUI process nor, once started up, its helper holds any
# capability, and that the helper runs under its system-call filter. Exits 77
# (skipped) without root.
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 APP HELPER MODULE" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: needs root"
    exit 77
fi
for tool in setpriv setcap pgrep; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
app=""
cleanup() {
    if [[ -n $app ]]; then
        kill -KILL "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/bin" "$work/libexec/kestrix" "$work/lib" "$work/home" "$work/report"
cp "$1" "$work/bin/kestrix"
cp "$2" "$work/libexec/kestrix/kestrix-icmp-helper"
cp "$3" "$work/lib/capability-report.so"
setcap cap_net_raw+p "$work/libexec/kestrix/kestrix-icmp-helper"
chown 65534:65534 "$work/home" "$work/report"

no_caps="CapInh: 0000000000000000 CapPrm: 0000000000000000 CapEff: 0000000000000000 CapAmb: 0000000000000000"

# The capability lines of /proc/PID/status on one line.
capabilities() {
    grep -E '^Cap(Inh|Prm|Eff|Amb):' "/proc/$1/status" | tr -s '\t\n' '  ' | sed 's/ $//'
}

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# An AddressSanitizer build insists on coming first in the library list,
# which a preloaded module never lets it.
asan_options="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# check VARIABLE: starts the app with the module named in VARIABLE.
check() {
    local variable=$1 report=$work/report/$1 helper="" i
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
        env -i DISPLAY="$DISPLAY" HOME="$work/home" NO_AT_BRIDGE=1 \
        ASAN_OPTIONS="$asan_options" KX_CAPABILITY_REPORT="$report" \
        "$variable=$work/lib/capability-report.so" "$work/bin/kestrix" &
    app=$!
    for i in $(seq 300); do
        helper=$(pgrep -P "$app" || true)
        if [[ -n $helper ]] && grep -q '^Name:.kestrix ' "$report" 2>/dev/null; then
            break
        fi
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done

    if [[ -z $helper ]]; then
        fail "$variable: the GUI started no helper"
    else
        [[ $(cat "/proc/$helper/comm") == kestrix-icmp-he ]] ||
            fail "$variable: the GUI's child is $(cat "/proc/$helper/comm")"
        # Its start-up (open the socket, drop every right, load the filter)
        # may still be under way.
        for i in $(seq 100); do
            grep -q '^Seccomp:.2$' "/proc/$helper/status" && break
            sleep 0.05
        done
        [[ $(capabilities "$helper") == "$no_caps" ]] ||
            fail "$variable: helper has $(capabilities "$helper")"
        grep -q '^Seccomp:.2$' "/proc/$helper/status" ||
            fail "$variable: helper runs without its system-call filter"
        [[ -z $(tr -d '\0' <"/proc/$helper/environ") ]] ||
            fail "$variable: the helper has an environment"
    fi
    if ! grep -q '^Name:.kestrix ' "$report" 2>/dev/null; then
        fail "$variable: the module reported nothing from the GUI"
    else
        local line
        while IFS= read -r line; do
            line=$(tr -s '\t' ' ' <<<"$line" | sed 's/ $//')
            echo "$variable: $line"
            [[ ${line#Name: * } == "$no_caps" ]] || fail "$variable: $line"
        done <"$report"
    fi

    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
}

check LD_PRELOAD
check GTK_MODULES

[[ $failures -eq 0 ]]
