#!/usr/bin/env bash
# Installs what is missing, builds Kestrix and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
"$root/scripts/build.sh"
# As after an installation: the helper holds the raw-socket right, so Ping
# and Trace work for whoever starts build/bin/kestrix. Relinking drops it.
helper=$root/build/libexec/kestrix/kestrix-icmp-helper
if [[ $(id -u) -ne 0 ]]; then
    [[ -n $(/usr/sbin/getcap "$helper" 2>/dev/null) ]] ||
        echo "For Ping and Trace as this user, run as root: setcap cap_net_raw+p $helper"
elif ! setcap cap_net_raw+p "$helper"; then
    echo "The file system or container refuses the helper its capability: Ping and" \
        "Trace work only while Kestrix runs as root, as now; other users see \"Socket error 1\"." >&2
fi
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    echo "Kestrix is built ($root/build/bin/kestrix) but there is no display to show it on." >&2
    exit 1
fi
# Started through sudo: the window runs as the user who asked, as it would
# after an installation, never as root.
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
    exec runuser -u "$SUDO_USER" -- "$root/build/bin/kestrix"
fi
exec "$root/build/bin/kestrix"
