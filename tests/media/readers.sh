#!/usr/bin/env bash
# Files written by batkit.exe read by other programs: the screenshot of a
# 1366-pixel-wide screen (rows of 4100 bytes) by ImageMagick and Python, a
# shortcut by lnkinfo, the manifest of a copied program by pefile.
# Usage: readers.sh BATKIT_EXE BUILD_DIR. Exit 77 when a reader is missing.
set -euo pipefail
exe=$1
# Debian's own Python, which has Debian's pefile package.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
for tool in Xvfb identify lnkinfo "$py" wine; do
  command -v "$tool" >/dev/null || { echo "skip: no $tool"; exit 77; }
done
"$py" -c 'import pefile' 2>/dev/null || { echo "skip: no python3-pefile"; exit 77; }

work=$(mktemp -d)
xvfb=""
# A Wine prefix of its own: the 1366-wide desktop below must not change the
# screen that the other suites' shared Wine session reports.
export WINEPREFIX="$2/wineprefix-media"
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { echo "Z:${1//\//\\}"; }
fail=0
check() {  # description, then the test command
  local what=$1; shift
  if "$@"; then echo "PASS $what"; else echo "FAIL $what"; fail=1; fi
}
# Output goes to files, never to a pipe: a Wine service started by a run
# would hold a pipe open.
bk() { wine "$exe" "$@" >"$work/out" 2>"$work/err" </dev/null; }

[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 </dev/null || true

# A screen 1366 pixels wide: a second Xvfb of that size, and a Wine
# desktop of that size on it (the running Wine session keeps the screen
# size it started with).
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$work/display")" wine explorer /desktop=batkit1366,1366x768 "$(winpath "$exe")" \
  /screenshot "$(winpath "$work/wide.bmp")" >"$work/out" 2>"$work/err" </dev/null
check "screenshot 1366x768 size" test "$(stat -c %s "$work/wide.bmp" 2>/dev/null)" = $((54 + 4100 * 768))
check "identify reads a 1366x768 24-bit BMP" \
  sh -c "identify -format '%m %w %h %[bit-depth] %[channels]' '$work/wide.bmp' 2>/dev/null | grep -q '^BMP3\? 1366 768 8 srgb'"
check "header fields and zero row padding" "$py" - "$work/wide.bmp" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
magic, size, r1, r2, off = struct.unpack_from("<2sIHHI", d, 0)
bi = struct.unpack_from("<IiiHHIIiiII", d, 14)
assert (magic, size, r1, r2, off) == (b"BM", len(d), 0, 0, 54), (magic, size, off)
assert bi == (40, 1366, 768, 1, 24, 0, 4100 * 768, 0, 0, 0, 0), bi
assert all(d[54 + r * 4100 + 4098:54 + (r + 1) * 4100] == b"\0\0" for r in range(768))
PY

# A shortcut with all five properties, and one with empty arg3 to arg5.
target='C:\windows\system32\notepad.exe'
bk /makeshortcut "$target" "$(winpath "$work/full.lnk")" "-a b" "A description" 'C:\windows'
bk /makeshortcut "$target" "$(winpath "$work/bare.lnk")" "" "" ""
lnkinfo "$work/full.lnk" >"$work/full.txt" 2>&1 || true
lnkinfo "$work/bare.lnk" >"$work/bare.txt" 2>&1 || true
field() { sed -n "s/^[[:space:]]*$2[[:space:]]*: //p" "$1" | head -n1; }
check "lnkinfo target" test "$(field "$work/full.txt" 'Local path')" = "$target"
check "lnkinfo arguments" test "$(field "$work/full.txt" 'Command line arguments')" = "-a b"
check "lnkinfo description" test "$(field "$work/full.txt" 'Description')" = "A description"
check "lnkinfo working directory" test "$(field "$work/full.txt" 'Working directory')" = 'C:\windows'
check "lnkinfo icon" test "$(field "$work/full.txt" 'Icon location')" = "$target"
check "lnkinfo bare target and icon" test "$(field "$work/bare.txt" 'Local path')|$(field "$work/bare.txt" 'Icon location')" = "$target|$target"
check "lnkinfo bare has empty arguments, description and directory" \
  test "$(field "$work/bare.txt" 'Command line arguments')|$(field "$work/bare.txt" 'Description')|$(field "$work/bare.txt" 'Working directory')" = "||"

# The manifest of the copies, read by pefile against the 16 elements.
bk /makeadmin "$(winpath "$exe")" "$(winpath "$work/keep.exe")" 0
check "makeadmin prints 1" test "$(cat "$work/out")" = 1
bk /makeadmin "$(winpath "$exe")" "$(winpath "$work/strip.exe")" 1
check "pefile manifest and resources" "$py" - "$exe" "$work/keep.exe" "$work/strip.exe" <<'PY'
import sys, pefile
items = [
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
    '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">',
    '<dependency>', '<dependentAssembly>',
    '<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" '
    'processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*" />',
    '</dependentAssembly>', '</dependency>',
    '<v3:trustInfo xmlns:v3="urn:schemas-microsoft-com:asm.v3">', '<v3:security>', '<v3:requestedPrivileges>',
    '<!-- level can be "asInvoker", "highestAvailable", or "requireAdministrator" -->',
    '<v3:requestedExecutionLevel level="highestAvailable" />',
    '</v3:requestedPrivileges>', '</v3:security>', '</v3:trustInfo>', '</assembly>',
]
expected = "".join(i + " " for i in items).encode("ascii")
assert len(expected) == 668

def resources(path):
    pe = pefile.PE(path)
    found = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                found[(t.id, n.id, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return found

original, keep, strip = (resources(p) for p in sys.argv[1:4])
assert keep[(24, 1, 0)] == expected, keep.get((24, 1, 0))
assert strip == {(24, 1, 0): expected}, sorted(strip)
others = lambda r: {(t, n) for (t, n, _) in r if t != 24}
assert others(keep) == others(original) and (16, 1) in others(keep), (others(keep), others(original))
PY
exit $fail
