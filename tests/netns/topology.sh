# Builds and removes the test network, a chain of network namespaces:
#
#   client -- r1 -- r2 -- r3 -- target [-- kxtun]
#
# Sourced by run-in-net.sh. kx_topology_up exports the KX_* variables below;
# kx_topology_down removes everything it made, and is safe to call at any point.
#
#   KX_CLIENT_NS KX_R1_NS KX_R2_NS KX_R3_NS KX_TARGET_NS   namespace names
#   KX_CLIENT_ADDR    the client's address
#   KX_R1_ADDR KX_R2_ADDR KX_R3_ADDR
#                     each router's address on its client side, which is the
#                     source of the ICMP errors it sends to the client
#   KX_TARGET_ADDR    the target; its echo replies arrive with TTL 64 - 3
#   KX_MULTI_ADDRS    the two addresses of the name "multi", in hosts file order
#   KX_SILENT_ADDR    held by the target, which drops everything sent to it
#   KX_REJECT_ADDR    r3 answers traffic to it with host-unreachable
#   KX_DELAYED_ADDR   held by the target; r2 puts its echo replies on netfilter
#                     queue KX_DELAY_QUEUE, which lets them pass at once while
#                     no program is bound to it
#   KX_TUN_DEVICE     a TUN device in the target namespace, no program attached;
#   KX_TUN_ADDR       traffic to this address is routed into it
#
# The client resolves names from its own hosts file only:
#   target (alias target-alias), multi, r1 and r3 have names; r2 has none.
#
# Tests run as root in the client namespace and reach the others by name,
# e.g. to delay the replies of KX_DELAYED_ADDR or to answer in the TUN device:
#   ip netns exec "$KX_R2_NS" kx_nfq_delay --queue "$KX_DELAY_QUEUE" --hold-ms 300
#   ip netns exec "$KX_TARGET_NS" kx_tun_responder --device "$KX_TUN_DEVICE" --mode type42
# (both in tools/; each says "ready" once in place and ends by itself).

kx_prefix=kx$$
kx_namespaces=()

kx_require_root() {
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: needs root"
        exit 77
    fi
    local tool
    for tool in ip iptables sysctl; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
}

kx_in() {
    ip netns exec "$@"
}

kx_remove_namespace() {
    local ns=$1 pid
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "/etc/netns/$ns"
}

# A run killed outright cannot clean up after itself; the next run does,
# for every run whose process is gone.
kx_reap_dead_runs() {
    local ns owner
    for ns in $(ip netns list | awk '{print $1}') $(ls /etc/netns 2>/dev/null); do
        [[ $ns =~ ^kx([0-9]+)-(client|r1|r2|r3|target)$ ]] || continue
        owner=${BASH_REMATCH[1]}
        kill -0 "$owner" 2>/dev/null || kx_remove_namespace "$ns"
    done
}

kx_add_namespace() {
    local ns=$kx_prefix-$1
    kx_namespaces+=("$ns")
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    # No rate limit, or routers fall silent on time-exceeded in long runs.
    kx_in "$ns" sysctl -qw net.ipv4.icmp_ratelimit=0
    kx_in "$ns" sysctl -qw net.ipv4.icmp_msgs_per_sec=100000 net.ipv4.icmp_msgs_burst=100000 \
        2>/dev/null || echo "warning: cannot raise ICMP limits in $ns" >&2
    printf -v "$2" '%s' "$ns"
    export "${2?}"
}

# kx_link NS_A IF_A ADDR_A/LEN NS_B IF_B ADDR_B/LEN
kx_link() {
    ip -n "$1" link add "$2" type veth peer name "$5" netns "$4"
    ip -n "$1" addr add "$3" dev "$2"
    ip -n "$4" addr add "$6" dev "$5"
    ip -n "$1" link set "$2" up
    ip -n "$4" link set "$5" up
}

kx_topology_up() {
    kx_reap_dead_runs

    kx_add_namespace client KX_CLIENT_NS
    kx_add_namespace r1 KX_R1_NS
    kx_add_namespace r2 KX_R2_NS
    kx_add_namespace r3 KX_R3_NS
    kx_add_namespace target KX_TARGET_NS

    export KX_CLIENT_ADDR=10.201.1.2
    export KX_R1_ADDR=10.201.1.1
    export KX_R2_ADDR=10.201.2.2
    export KX_R3_ADDR=10.201.3.2
    export KX_TARGET_ADDR=10.201.4.2
    export KX_MULTI_ADDRS="10.201.4.3 10.201.4.4"
    export KX_SILENT_ADDR=10.201.4.9
    export KX_REJECT_ADDR=10.201.4.10
    export KX_DELAYED_ADDR=10.201.4.11
    export KX_DELAY_QUEUE=7
    export KX_TUN_DEVICE=kxtun
    export KX_TUN_ADDR=10.202.0.1

    kx_link "$KX_CLIENT_NS" eth0 $KX_CLIENT_ADDR/24 "$KX_R1_NS" left $KX_R1_ADDR/24
    kx_link "$KX_R1_NS" right 10.201.2.1/24 "$KX_R2_NS" left $KX_R2_ADDR/24
    kx_link "$KX_R2_NS" right 10.201.3.1/24 "$KX_R3_NS" left $KX_R3_ADDR/24
    kx_link "$KX_R3_NS" right 10.201.4.1/24 "$KX_TARGET_NS" eth0 $KX_TARGET_ADDR/24

    ip -n "$KX_CLIENT_NS" route add default via $KX_R1_ADDR
    ip -n "$KX_R1_NS" route add default via $KX_R2_ADDR
    ip -n "$KX_R2_NS" route add default via $KX_R3_ADDR
    ip -n "$KX_R2_NS" route add 10.201.1.0/24 via 10.201.2.1
    ip -n "$KX_R3_NS" route add default via $KX_TARGET_ADDR
    ip -n "$KX_R3_NS" route add 10.201.1.0/24 via 10.201.3.1
    ip -n "$KX_R3_NS" route add 10.201.2.0/24 via 10.201.3.1
    ip -n "$KX_TARGET_NS" route add 10.201.0.0/16 via 10.201.4.1

    local ns
    # The target forwards too: into the TUN device.
    for ns in "$KX_R1_NS" "$KX_R2_NS" "$KX_R3_NS" "$KX_TARGET_NS"; do
        kx_in "$ns" sysctl -qw net.ipv4.ip_forward=1
    done

    local address
    for address in $KX_MULTI_ADDRS $KX_SILENT_ADDR $KX_DELAYED_ADDR; do
        ip -n "$KX_TARGET_NS" addr add "$address/32" dev eth0
    done
    kx_in "$KX_TARGET_NS" iptables -A INPUT -d $KX_SILENT_ADDR -j DROP
    kx_in "$KX_R3_NS" iptables -A FORWARD -d $KX_REJECT_ADDR \
        -j REJECT --reject-with icmp-host-unreachable
    kx_in "$KX_R2_NS" iptables -A FORWARD -s $KX_DELAYED_ADDR -p icmp --icmp-type echo-reply \
        -j NFQUEUE --queue-num $KX_DELAY_QUEUE --queue-bypass

    ip -n "$KX_TARGET_NS" tuntap add dev $KX_TUN_DEVICE mode tun
    ip -n "$KX_TARGET_NS" link set $KX_TUN_DEVICE up
    ip -n "$KX_TARGET_NS" route add 10.202.0.0/24 dev $KX_TUN_DEVICE

    local etc=/etc/netns/$KX_CLIENT_NS multi1 multi2
    mkdir -p "$etc"
    echo "hosts: files" >"$etc/nsswitch.conf"
    echo "nameserver 127.0.0.1" >"$etc/resolv.conf"
    read -r multi1 multi2 <<<"$KX_MULTI_ADDRS"
    cat >"$etc/hosts" <<EOF
127.0.0.1 localhost
$KX_TARGET_ADDR target target-alias
$multi1 multi
$multi2 multi
$KX_R1_ADDR r1
$KX_R3_ADDR r3
EOF
}

kx_topology_down() {
    local ns
    for ns in "${kx_namespaces[@]}"; do
        kx_remove_namespace "$ns"
    done
    kx_namespaces=()
}
