#!/usr/bin/env bash
# Usage: private-net.sh [--silent-dns] [--silent-peer] [--] COMMAND [ARG...]
#
# Runs COMMAND in network and mount namespaces of its own, which end with it:
# only a loopback, and resolver files of its own, so that nothing is sent
# beyond this machine and no name server is ever asked. hosts names
# localhost alone. Exits 77 (skipped) without root.
#
#   --silent-dns   names missing from hosts go to a name server on this
#                  loopback (2 s, one attempt): whoever runs COMMAND holds a
#                  silent socket there to make a Lookup block
#   --silent-peer  a veth pair whose far end has no address and drops all it
#                  gets: KX_SILENT_ADDR names an address that never answers
#
# KX_PRIVATE_NET is set inside.
set -euo pipefail
silent_dns=0
silent_peer=0
while [[ $# -gt 0 ]]; do
    case $1 in
    --silent-dns) silent_dns=1 ;;
    --silent-peer) silent_peer=1 ;;
    --) shift; break ;;
    *) break ;;
    esac
    shift
done

if [[ -z "${KX_PRIVATE_NET:-}" ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: needs root for its private network"
        exit 77
    fi
    for tool in unshare ip; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
    options=()
    ((silent_dns)) && options+=(--silent-dns)
    ((silent_peer)) && options+=(--silent-peer)
    export KX_PRIVATE_NET=1
    exec unshare --net --mount -- bash "$0" "${options[@]}" -- "$@"
fi

etc=$(mktemp -d)
trap 'rm -rf "$etc"' EXIT
printf '127.0.0.1 localhost\n' >"$etc/hosts"
if ((silent_dns)); then
    printf 'hosts: files dns\n' >"$etc/nsswitch.conf"
    printf 'nameserver 127.0.0.1\noptions timeout:2 attempts:1\n' >"$etc/resolv.conf"
else
    printf 'hosts: files\n' >"$etc/nsswitch.conf"
    printf 'nameserver 127.0.0.1\n' >"$etc/resolv.conf"
fi
for file in hosts nsswitch.conf resolv.conf; do
    mount --bind "$etc/$file" "/etc/$file"
done
ip link set lo up
if ((silent_peer)); then
    ip link add kx-out type veth peer name kx-drop
    ip addr add 10.200.0.1/24 dev kx-out
    ip link set kx-out up
    ip link set kx-drop up
    ip neigh add 10.200.0.2 lladdr 02:00:00:00:00:02 dev kx-out
    export KX_SILENT_ADDR=10.200.0.2
fi
"$@"
