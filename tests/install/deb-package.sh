#!/usr/bin/env bash
# Usage: deb-package.sh BUILD_DIR
# Builds the Debian package from BUILD_DIR and installs it with apt-get:
# once as usual, once more where setcap is refused, then gives the helper
# its capability with the command that installation printed. Pings
# 127.0.0.1 through the installed window as an unprivileged user, in private
# network and mount namespaces, then purges the package and checks that
# nothing of it is left. The package goes even on failure. Exits 77
# (skipped) without root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
helper=/usr/libexec/kestrix/kestrix-icmp-helper

case ${1:-} in
--as-user)
    work=$2
    exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
        env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home" \
        XDG_RUNTIME_DIR="$work/home/runtime" \
        dbus-run-session -- bash "$0" --session "$work"
    ;;
--session)
    work=$2
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    bus=$!
    /usr/bin/kestrix &
    app=$!
    trap 'kill $app $bus 2>/dev/null || true; wait $app $bus' EXIT
    /usr/bin/python3 "$work/atspi_driver.py" type 127.0.0.1 click Lookup \
        wait-enabled Ping 20 click Ping print-results Average 60 >"$work/home/results"
    exit
    ;;
esac

build=$1
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: needs root"
    exit 77
fi
for tool in cpack apt-get dpkg-shlibdeps file setpriv setcap getcap unshare ip \
    dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
# One run at a time on this machine, from whichever build folder. dpkg locks
# files inside its database folder, never the folder itself.
exec 9</var/lib/dpkg
if ! flock -w 300 9; then
    echo "FAILED: another run of this test held the lock for 300 s"
    exit 1
fi
status=$(dpkg-query -W -f='${db:Status-Status}' kestrix 2>/dev/null || true)
if [[ -n $status && $status != not-installed ]] || [[ -e /usr/bin/kestrix || -e $helper ]]; then
    echo "skipped: Kestrix is already installed here, and this test removes it"
    exit 77
fi

work=$(mktemp -d)
chmod 755 "$work"
installed=0
cleanup() {
    if ((installed)); then
        apt-get purge -y -qq kestrix >/dev/null 2>&1 || dpkg --purge kestrix >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
export DEBIAN_FRONTEND=noninteractive
apt_get() {
    apt-get -y -q -o DPkg::Lock::Timeout=120 "$@" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; echo "FAILED: apt-get $*"; exit 1; }
}
leftovers() {
    find /usr /etc /var/lib/dpkg -name '*kestrix*' 2>/dev/null | LC_ALL=C sort
}
before=$(leftovers)

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
debs=("$work"/package/kestrix_*.deb)
deb=${debs[0]}
[[ ${#debs[@]} -eq 1 && -f $deb ]] || { echo "FAILED: cpack wrote no package"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for package in libwxgtk3.2-1 libcap2-bin libseccomp2; do
    grep -qw "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done

installed=1
apt_get install "$deb"
[[ $(getcap "$helper") == "$helper cap_net_raw=p" ]] ||
    fail "after installation the helper has '$(getcap "$helper")'"
[[ -z $(getcap /usr/bin/kestrix) ]] || fail "the window has $(getcap /usr/bin/kestrix)"

# Without CAP_SETFCAP, as in some containers: the installation still
# succeeds and says what to run.
setpriv --bounding-set=-setfcap apt-get -y -q -o DPkg::Lock::Timeout=120 \
    install --reinstall "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "installation without CAP_SETFCAP"; }
# apt-get runs dpkg on a terminal of its own: its lines end in CR LF.
sed -i 's/\r$//' "$work/apt.log"
[[ -z $(getcap "$helper") ]] || fail "without CAP_SETFCAP the helper has $(getcap "$helper")"
grep -qF '"Socket error 1"' "$work/apt.log" || fail "no word of Socket error 1: $(cat "$work/apt.log")"
command=$(sed -n 's/^ *\(setcap .*\)$/\1/p' "$work/apt.log")
if [[ $command == "setcap cap_net_raw+p $helper" ]]; then
    $command
    [[ $(getcap "$helper") == "$helper cap_net_raw=p" ]] ||
        fail "after the command given the helper has '$(getcap "$helper")'"
else
    fail "the command given is '$command'"
fi

mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
# The user's steps run from copies: the checkout may be where that user
# cannot read, such as root's home.
cp "$0" "$work/deb-package.sh"
cp "$here/../gui/atspi_driver.py" "$work/atspi_driver.py"
chown -R 65534:65534 "$work/home"
if "$here/../netns/private-net.sh" "$here/../gui/run-under-xvfb.sh" \
    bash "$work/deb-package.sh" --as-user "$work" 9<&-; then
    cat "$work/home/results"
    grep -q 'Reply from 127.0.0.1' "$work/home/results" || fail "no reply in the window"
    ! grep -q 'Socket error' "$work/home/results" || fail "a socket error in the window"
else
    fail "could not ping through the installed window"
fi

files=$(dpkg -L kestrix)
apt_get purge kestrix
installed=0
! dpkg -L kestrix >/dev/null 2>&1 || fail "dpkg still lists files of kestrix"
while IFS= read -r path; do
    [[ -d $path || ! -e $path ]] || fail "$path is left"
done <<<"$files"
[[ ! -e /usr/libexec/kestrix ]] || fail "/usr/libexec/kestrix is left"
after=$(leftovers)
[[ $after == "$before" ]] || fail "left behind: $(diff <(echo "$before") <(echo "$after") || true)"

[[ $failures -eq 0 ]]
