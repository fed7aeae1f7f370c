#!/usr/bin/env bash
# Usage: fresh-check.sh [--as-user] [start] [test]
#
# Runs the README's two commands, exactly as the README writes them, on a
# brand-new minimal Debian 12 (mmdebstrap's minbase): the start command until
# it has built Kestrix and says there is no display, the test command to its
# end. Each command gets a system of its own, with a fresh clone of this
# checkout's committed HEAD in the home folder. By default they run as root
# with no sudo installed; with --as-user, as an ordinary user who has sudo.
# Prints each command's outcome and time; logs stay in the cache folder.
#
# Needs root on a machine that reaches Debian's package archive. The base
# system and the downloaded packages are cached in $KESTRIX_FRESH_CACHE
# (default /var/cache/kestrix-fresh-check); delete it for a cold run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# --enter SYSTEM ARCHIVES COMMAND: runs COMMAND (a bash text) as root inside
# SYSTEM, with ARCHIVES as its package cache, in mount and process namespaces
# of its own, so that nothing it mounts or starts outlives it.
if [[ ${1:-} == --enter ]]; then
    system=$2
    exec unshare --mount --pid --fork --propagation private -- bash -c '
        set -e
        # A root that is a mount point, as on a real system: "ip netns exec"
        # changes its propagation.
        mount --bind "$1" "$1"
        mount -t proc proc "$1/proc"
        mount --rbind /sys "$1/sys"
        mount --rbind /dev "$1/dev"
        mount -t tmpfs -o mode=755 tmpfs "$1/run"
        mount -t tmpfs -o mode=1777 tmpfs "$1/tmp"
        mount --bind "$2" "$1/var/cache/apt/archives"
        exec chroot "$1" /bin/bash -c "$3"
    ' enter "$system" "$3" "$4"
fi

as_user=0
steps=()
for arg in "$@"; do
    case $arg in
    --as-user) as_user=1 ;;
    start | test) steps+=("$arg") ;;
    *) echo "usage: $0 [--as-user] [start] [test]" >&2; exit 2 ;;
    esac
done
[[ ${#steps[@]} -gt 0 ]] || steps=(start test)
if [[ $(id -u) -ne 0 ]]; then
    echo "fresh-check bootstraps and enters a new root file system: run it as root" >&2
    exit 1
fi
"$root/scripts/install-deps.sh" fresh

cache=${KESTRIX_FRESH_CACHE:-/var/cache/kestrix-fresh-check}
base=$cache/bookworm-minbase.tar
mkdir -p "$cache/archives/partial" "$cache/logs"
if [[ ! -s $base ]]; then
    echo "bootstrapping a minimal Debian 12 into $base"
    mmdebstrap --quiet --variant=minbase --mode=root --format=tar bookworm "$base.part"
    mv "$base.part" "$base"
fi

# The two lines of the README's first code block, as written there.
mapfile -t commands < <(awk '/^```/ { block++; next } block == 1' "$root/README.md")
if [[ ${#commands[@]} -ne 2 ]]; then
    echo "the README's first code block should hold exactly two commands" >&2
    exit 1
fi
declare -A command_of=([start]=${commands[0]} [test]=${commands[1]})

if ((as_user)); then
    who=user
    home=/home/dev
    run_prefix="runuser -u dev -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=$home LANG=C.UTF-8"
else
    who=root
    home=/root
    run_prefix="env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=$home LANG=C.UTF-8"
fi

system=""
cleanup() {
    [[ -z $system ]] || rm -rf --one-file-system "$system"
}
trap cleanup EXIT

added_size='dpkg-query -W -f="\${binary:Package}=\${Version}\n" | sort |
    comm -13 /var/lib/kestrix-base-packages - | xargs -r apt-cache show --no-all-versions |
    awk "/^Package:/ { n++ } /^Size:/ { sum += \$2 } END { printf \"%d packages, %.0f MB\", n, sum / 1e6 }"'

failures=0
for step in "${steps[@]}"; do
    command=${command_of[$step]}
    log=$cache/logs/$step-$who.log
    : >"$log"
    system=$(mktemp -d /var/tmp/kestrix-fresh.XXXXXX)
    tar -C "$system" -xf "$base"
    cp /etc/resolv.conf "$system/etc/resolv.conf"
    # As an installer writes it; sudo looks the machine's name up.
    printf '127.0.1.1\t%s\n' "$(hostname)" >>"$system/etc/hosts"
    chroot "$system" dpkg-query -W -f='${binary:Package}=${Version}\n' |
        sort >"$system/var/lib/kestrix-base-packages"
    if ((as_user)); then
        bash "$0" --enter "$system" "$cache/archives" 'apt-get update -qq && apt-get install -y -qq sudo >/dev/null &&
            useradd -m -s /bin/bash -G sudo dev &&
            echo "dev ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/dev' >"$log" 2>&1
    fi
    git clone -q --no-hardlinks "$root" "$system$home/kestrix"
    ((as_user)) && chown -R --reference="$system$home" "$system$home/kestrix"

    echo "$step command as $who: $command"
    started=$(date +%s)
    outcome=0
    timeout 150m bash "$0" --enter "$system" "$cache/archives" \
        "cd $home/kestrix && $run_prefix bash -c $(printf %q "$command")" \
        >>"$log" 2>&1 </dev/null || outcome=$?
    seconds=$(($(date +%s) - started))
    # What the command had apt download: the packages it added to the base.
    fetched=$(bash "$0" --enter "$system" "$cache/archives" "$added_size" 2>/dev/null || echo unknown)

    verdict=passed
    if [[ $step == start ]]; then
        # Without a display, a successful start ends by saying so.
        [[ -x $system$home/kestrix/build/bin/kestrix ]] && grep -q 'no display' "$log" ||
            verdict="FAILED (exit $outcome)"
    elif [[ $outcome -ne 0 ]]; then
        verdict="FAILED (exit $outcome)"
    fi
    echo "  $verdict in ${seconds} s; installed packages: $fetched; log: $log"
    if [[ $verdict != passed ]]; then
        failures=$((failures + 1))
        tail -n 30 "$log" | sed 's/^/  | /'
    fi
    rm -rf --one-file-system "$system"
    system=""
done
[[ $failures -eq 0 ]]
