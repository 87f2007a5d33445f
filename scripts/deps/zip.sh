#!/usr/bin/env bash
# Fetches the zlib source package at the version of the installed zlib and
# unpacks it under build/deps/, where cmake/deps/minizip.cmake compiles the
# minizip sources of its contrib folder. Enables the deb-src form of the
# machine's own Debian sources first when none is enabled. Idempotent: does
# nothing when the unpacked tree is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache="$root/build/deps"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

version=$(dpkg-query -W -f='${source:Version}\n' zlib1g | head -n1)
dir="$cache/zlib-${version//:/_}"
[ -f "$dir/contrib/minizip/zip.c" ] && exit 0

has_deb_src() {
  grep -rqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -rqsiE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}

if ! has_deb_src; then
  echo "zip.sh: enabling deb-src entries derived from the existing apt sources" >&2
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    case "$f" in */batkit-src-*) continue ;; esac
    out="/etc/apt/sources.list.d/batkit-src-$(basename "$f")"
    # Each deb822 stanza of type deb, with its type turned into deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" |
      "${sudo_cmd[@]}" tee "$out" >/dev/null
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    case "$f" in */batkit-src-*) continue ;; esac
    lines=$(sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f")
    [ -n "$lines" ] || continue
    printf '%s\n' "$lines" | "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/batkit-src-$(basename "$f")" >/dev/null
  done
  "${sudo_cmd[@]}" apt-get update -qq -o DPkg::Lock::Timeout=300
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
fetch() {  # version
  (cd "$work" && rm -rf ./* && apt-get source -qq "zlib=$1" >/dev/null 2>&1)
}
# The exact installed version first; when the archive cannot deliver that
# source (a security update whose source is not mirrored), the newest other
# source of the same upstream version. Either way it is the zlib source
# package, unpacked with its Debian patches applied.
upstream=${version%-*}
candidates=$(apt-cache showsrc zlib 2>/dev/null | sed -n 's/^Version: //p' | sort -u |
  while read -r v; do [ "${v%-*}" = "$upstream" ] && [ "$v" != "$version" ] && echo "$v"; done |
  sort -r -V || true)
got=""
for v in "$version" $candidates; do
  if fetch "$v"; then got=$v; break; fi
done
if [ -z "$got" ]; then
  "${sudo_cmd[@]}" apt-get update -qq -o DPkg::Lock::Timeout=300
  fetch "$version" && got=$version
fi
[ -n "$got" ] || { echo "zip.sh: cannot fetch the zlib $version source package" >&2; exit 1; }
[ "$got" = "$version" ] || echo "zip.sh: zlib $version source unavailable, using $got (same upstream)" >&2
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'zlib-*' | head -n1)
[ -n "$src" ] && [ -f "$src/contrib/minizip/zip.c" ] || { echo "zip.sh: no minizip in the zlib source" >&2; exit 1; }
rm -rf "$cache"/zlib-*
mv "$src" "$dir"
echo "zip.sh: minizip sources of zlib $got in $dir" >&2
