#!/usr/bin/env bash
# Runs a command in private network and mount namespaces with only a
# loopback and a veth pair, and resolver files of its own: hosts names
# localhost alone, nothing is ever asked of a name server. Packets to
# KX_SILENT_ADDR go out one end of the pair and are dropped at the other,
# which has no address: no answer ever comes.
set -euo pipefail
if [[ -z "${KX_PRIVATE_NET_INSIDE:-}" ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: needs root for its private network"
        exit 77
    fi
    export KX_PRIVATE_NET_INSIDE=1
    exec unshare --net --mount "$0" "$@"
fi
etc=$(mktemp -d)
trap 'rm -rf "$etc"' EXIT
printf '127.0.0.1 localhost\n' >"$etc/hosts"
printf 'hosts: files\n' >"$etc/nsswitch.conf"
printf 'nameserver 127.0.0.1\n' >"$etc/resolv.conf"
for file in hosts nsswitch.conf resolv.conf; do
    mount --bind "$etc/$file" "/etc/$file"
done
ip link set lo up
ip link add kx-out type veth peer name kx-drop
ip addr add 10.200.0.1/24 dev kx-out
ip link set kx-out up
ip link set kx-drop up
ip neigh add 10.200.0.2 lladdr 02:00:00:00:00:02 dev kx-out
export KX_SILENT_ADDR=10.200.0.2
"$@"
