#!/usr/bin/env bash
# Usage: imports.sh OBJDUMP PROGRAM.exe
# Passes when the program imports only libraries that every Windows system
# has: no compiler runtime, toolkit or other DLL needs to travel with it.
set -euo pipefail
objdump=$1
program=$2
system_dlls=(advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll
    ole32.dll oleacc.dll oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll
    uxtheme.dll version.dll winmm.dll winspool.drv ws2_32.dll)
status=0
imports=$("$objdump" -p "$program" | awk '/DLL Name:/ { print tolower($3) }')
[[ -n $imports ]] || { echo "no imports read from $program" >&2; exit 1; }
for dll in $imports; do
    if [[ " ${system_dlls[*]} " != *" $dll "* ]]; then
        echo "imports $dll, which is not part of Windows"
        status=1
    fi
done
echo "imports:" $imports
exit $status
