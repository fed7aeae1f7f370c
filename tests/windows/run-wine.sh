#!/usr/bin/env bash
# Usage: run-wine.sh PROGRAM.exe [ARG...]
# Runs a program of the Windows build under Wine, in the Wine prefix that
# $WINEPREFIX names (the build folder's own, made on first use), and ends
# Wine's server before and after: Wine's server makes the program's
# sockets, so each program needs one started where it runs, in its own
# network namespace.
set -euo pipefail
if [[ $# -lt 1 || -z ${WINEPREFIX:-} ]]; then
    echo "usage: WINEPREFIX=FOLDER $0 PROGRAM.exe [ARG...]" >&2
    exit 2
fi
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [[ ! -x $wine ]]; then
    echo "skipped: wine64 is not installed"
    exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
# Neither .NET nor the HTML engine: no program needs them, and Wine would
# otherwise offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Wine takes only a prefix of the user who runs it; the test command gives
# the build folders back to the checkout's owner after each run.
if [[ -d $WINEPREFIX && ! -O $WINEPREFIX ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "$WINEPREFIX belongs to another user: remove it, or run as its owner" >&2
        exit 1
    fi
    chown -R 0:0 "$WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"

"$wineserver" -k 2>/dev/null || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
status=0
"$wine" "$@" || status=$?
exit "$status"
