#!/usr/bin/env bash
# Installs what is missing, builds Kestrix and starts it. Run it as the user
# who will use the window: it asks for root (as root, or through sudo) only
# to install packages and to give the helper its raw-socket right.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
"$root/scripts/build.sh"
# As after an installation: the helper holds the raw-socket right, so Ping
# and Trace work for whoever starts build/bin/kestrix. Relinking drops it.
helper=$root/build/libexec/kestrix/kestrix-icmp-helper
if [[ -z $(/usr/sbin/getcap "$helper" 2>/dev/null) ]] &&
    ! "$root/scripts/as-root.sh" "giving the helper its raw-socket right" \
        /usr/sbin/setcap cap_net_raw+p "$helper"; then
    echo "The helper has no raw-socket right: Ping and Trace show \"Socket error 1\"" \
        "unless Kestrix runs as root. As root: setcap cap_net_raw+p $helper" >&2
fi
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    echo "Kestrix is built ($root/build/bin/kestrix), but there is no display to show" \
        "it on. Run this command again, or that program, in a desktop session." >&2
    exit 1
fi
# Started through sudo: the window runs as the user who asked, as it would
# after an installation, never as root.
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
    exec runuser -u "$SUDO_USER" -- "$root/build/bin/kestrix"
fi
exec "$root/build/bin/kestrix"
