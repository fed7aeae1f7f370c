#!/usr/bin/env bash
# Measures Kestrix side by side with iputils ping, traceroute and an empty
# dialog of the same toolkit, all in one run, on a test network of its own
# (tests/netns/topology.sh), removed at the end even when a step fails.
# Prints the table of figures and ratios and writes BENCHMARKS.md at the
# repository root. Needs root; takes about four minutes.
#
#   bash bench/run.sh
#
# Traffic goes only to the namespaces it builds: replies of the delayed
# address held in r2, a silent address, a routing loop between r1 and r2,
# and a resolver that asks a silent server on the client's own loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
source "$root/tests/netns/topology.sh"
kx_require_root

bash "$root/scripts/install-deps.sh" build test bench
"$root/scripts/build.sh" "$build" -DKESTRIX_TESTS=ON -DKESTRIX_BENCH=ON -- kestrix \
    kx_nfq_delay kx_bench_engine kx_bench_capture kx_bench_dialog kx_bench_launch \
    kx_bench_empty_dialog >/dev/null

kestrix=$build/bin/kestrix
delay_tool=$build/tests/kx_nfq_delay
engine=$build/bench/kx_bench_engine
capture=$build/bench/kx_bench_capture
dialog=$build/bench/kx_bench_dialog
launch=$build/bench/kx_bench_launch
empty_dialog=$build/bench/kx_bench_empty_dialog
under_xvfb=$root/tests/gui/run-under-xvfb.sh

raw=$(mktemp -d)
finish() {
    kx_topology_down
    rm -rf "$raw"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
kx_topology_up

# The routing loop: r1 sends the looped network on to r2 by its default
# route, r2 sends it back. Without redirects, every hop up to the 30th
# answers at once with time-exceeded.
looped_addr=10.203.0.1
ip -n "$KX_R2_NS" route add 10.203.0.0/24 via 10.201.2.1
for ns in "$KX_R1_NS" "$KX_R2_NS"; do
    for conf in all default left right; do
        kx_in "$ns" sysctl -qw "net.ipv4.conf.$conf.send_redirects=0"
    done
done

in_client() {
    kx_in "$KX_CLIENT_NS" "$@"
}

# A program in the client namespace on a private X display, ended if it
# hangs on the display.
gui_in_client() {
    in_client timeout 180 "$under_xvfb" "$@"
}

# start_ready NS OUTPUT COMMAND...: COMMAND in the background in namespace NS,
# its output in OUTPUT, once it has said "ready"; its process id in $started.
start_ready() {
    local ns=$1 output=$2
    shift 2
    kx_in "$ns" "$@" >"$output" &
    started=$!
    for _ in $(seq 100); do
        grep -qx ready "$output" && return 0
        sleep 0.05
    done
    echo "$1 did not get ready" >&2
    return 1
}

step() {
    echo "== ${SECONDS}s: $*" >&2
}

# An ordinary user's Kestrix: a copy of the installed layout, its helper
# holding the raw-socket right as an installation gives it.
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
user_layout=$raw/user
mkdir -p "$user_layout/bin" "$user_layout/libexec/kestrix"
cp "$engine" "$user_layout/bin/"
cp "$build/libexec/kestrix/kestrix-icmp-helper" "$user_layout/libexec/kestrix/"
setcap cap_net_raw+p "$user_layout/libexec/kestrix/kestrix-icmp-helper"
chmod 755 "$raw" "$user_layout"
user_engine=$user_layout/bin/$(basename "$engine")

step "round-trip accuracy with delays added in r2"
for delay in 0 5 20 80; do
    for tool in ping kestrix ping-user kestrix-user; do
        start_ready "$KX_CLIENT_NS" "$raw/rtt-$tool-$delay.wire" \
            "$capture" --device eth0 --pairs 10 --run-ms 20000
        capturing=$started
        holding=
        if [[ $delay -gt 0 ]]; then
            start_ready "$KX_R2_NS" "$raw/rtt-$tool-$delay.hold" \
                "$delay_tool" --queue "$KX_DELAY_QUEUE" --hold-ms "$delay" --count 10 --run-ms 20000
            holding=$started
        fi
        case $tool in
            ping) in_client ping -n -c 10 -i 0.2 -s 24 "$KX_DELAYED_ADDR" ;;
            kestrix) in_client "$engine" ping "$KX_DELAYED_ADDR" ;;
            ping-user) in_client "${as_user[@]}" ping -n -c 10 -i 0.2 -s 24 "$KX_DELAYED_ADDR" ;;
            kestrix-user) in_client "${as_user[@]}" "$user_engine" ping "$KX_DELAYED_ADDR" ;;
        esac >"$raw/rtt-$tool-$delay.out"
        wait "$capturing"
        [[ -z $holding ]] || wait "$holding"
    done
done

step "stop latency through the dialog"
gui_in_client "$dialog" stop-latency "$KX_TARGET_ADDR" "$KX_SILENT_ADDR" 20 \
    >"$raw/stop"

step "GUI thread responsiveness"
gui_in_client "$dialog" responsiveness "$KX_TARGET_ADDR" "$looped_addr" >"$raw/stall"
# Only for the Lookup: names not in the hosts file go to the name server,
# which is the dialog bench's own silent socket on the client's loopback.
client_etc=/etc/netns/$KX_CLIENT_NS
echo "hosts: files dns" >"$client_etc/nsswitch.conf"
printf 'nameserver 127.0.0.1\noptions timeout:2 attempts:1\n' >"$client_etc/resolv.conf"
gui_in_client "$dialog" lookup-stall unlisted-host >>"$raw/stall"
echo "hosts: files" >"$client_etc/nsswitch.conf"

step "start-up time and peak memory"
gui_in_client bash -c '
    for run in $(seq 9); do
        "$1" --window 300 -- "$2" | sed "s/^/kestrix /"
        "$1" --window 300 -- "$3" | sed "s/^/empty /"
    done' _ "$launch" "$kestrix" "$empty_dialog" >"$raw/startup"

step "a Ping of 10 requests"
in_client "$launch" -- "$engine" ping "$KX_TARGET_ADDR" >"$raw/ping-kestrix"
in_client "$launch" -- ping -n -c 10 -i 1 -s 24 "$KX_TARGET_ADDR" >"$raw/ping-iputils"
gui_in_client "$dialog" ping-cpu "$KX_TARGET_ADDR" >"$raw/ping-dialog"

step "Trace to the 4-hop target"
trace_runs() {
    local label=$1
    for run in 1 2 3; do
        in_client "$launch" -- "$engine" trace "$KX_TARGET_ADDR" >>"$raw/trace-$label-kestrix"
        in_client "$launch" -- traceroute -I -q 3 "$KX_TARGET_ADDR" >>"$raw/trace-$label-traceroute"
    done
}
trace_runs normal
silence="OUTPUT -p icmp --icmp-type time-exceeded -j DROP"
kx_in "$KX_R2_NS" iptables -A $silence
trace_runs silent-r2
kx_in "$KX_R2_NS" iptables -D $silence

step "report"
python3 "$root/bench/report.py" "$raw" "$root/BENCHMARKS.md"
