#!/bin/sh
# batkit.exe must import only kernel32 and the C runtime at load time; every
# other system DLL is delay-loaded when a command first needs it.
set -eu
exe=$1
objdump=$(command -v i686-w64-mingw32-objdump || true)
[ -n "$objdump" ] || { echo "no i686-w64-mingw32-objdump"; exit 77; }
dump=$("$objdump" -p "$exe")
loadtime=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "load-time imports:"; printf '  %s\n' $loadtime
for dll in $loadtime; do
  case "$dll" in
    kernel32.dll|msvcrt.dll) ;;
    *) echo "FAIL: $dll is imported at load time"; exit 1 ;;
  esac
done
printf '%s\n' "$loadtime" | grep -qx kernel32.dll || { echo "FAIL: kernel32 missing"; exit 1; }
# The delay-loaded DLLs are named inside the program, not in its import table.
grep -qa "user32.dll" "$exe" || { echo "FAIL: no delay-loaded user32"; exit 1; }
echo "ok"
