#!/usr/bin/env bash
# Runs BINARY [ARGS...] in the client namespace of a test network of its own
# (see topology.sh for what the KX_* variables describe), then removes the
# network, also when the binary fails or this script is interrupted.
# Exits 77 (skipped) without root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/topology.sh"

if [[ $# -lt 1 ]]; then
    echo "usage: $0 BINARY [ARGS...]" >&2
    exit 2
fi
kx_require_root

trap kx_topology_down EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
kx_topology_up

# In the background, so that a signal reaches the traps without waiting for
# the binary; kx_topology_down ends it with the rest of the namespace.
ip netns exec "$KX_CLIENT_NS" "$@" &
status=0
wait $! || status=$?
exit "$status"
