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

source "$(dirname "$0")/source_package.bash"
source_package_enable_deb_src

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
