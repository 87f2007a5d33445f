#!/bin/sh
# Real-client check: batch files run by Wine's cmd.exe capture batkit's
# results with for /f, as a user's script would, and compare them. Each
# script prints PASS or FAIL lines and "DONE" at its end.
set -u
exe=$1
dir=$(dirname "$0")
winexe=$(winepath -w "$exe" 2>/dev/null)
failed=0
# A folder of files whose names lie outside any ANSI code page, for the
# scripts that loop over a folder (wide_names.cmd).
wide=$(mktemp -d)
trap 'rm -rf "$wide"' EXIT
for n in 'файл.txt' '中文.txt' 'emoji_😀.txt' 'αβγ.txt' 'mixed_é€Ж.txt' 'plain.txt'; do
  printf 'same bytes' >"$wide/$n"
done
WIDE_DIR=$(winepath -w "$wide" 2>/dev/null)
export WIDE_DIR
for script in "$dir"/*.cmd; do
  name=$(basename "$script")
  out=$(BATKIT="$winexe" timeout 300 wine cmd.exe /c "$(winepath -w "$script")" 2>/dev/null | tr -d '\r')
  printf '%s\n' "$out" | sed "s/^/$name: /"
  if printf '%s\n' "$out" | grep -q '^FAIL' || ! printf '%s\n' "$out" | grep -q '^DONE$'; then
    failed=1
  fi
done
exit $failed
