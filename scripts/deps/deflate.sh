#!/usr/bin/env bash
# Fetches Debian's libdeflate source package at the version of the
# installed libdeflate-dev and unpacks it under build/deps/, where
# cmake/deps/libdeflate.cmake compiles its lib/ sources for the Windows
# build (the host builds link the installed library). Idempotent: does
# nothing when the unpacked tree is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache="$root/build/deps"
source "$(dirname "$0")/source_package.bash"

version=$(dpkg-query -W -f='${source:Version}\n' libdeflate-dev | head -n1)
dir="$cache/libdeflate-${version//:/_}"
[ -f "$dir/lib/deflate_decompress.c" ] && exit 0

mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
got=$(source_package_fetch libdeflate "$work" "$version") || {
  echo "deflate.sh: cannot fetch the libdeflate $version source package" >&2
  exit 1
}
[ "$got" = "$version" ] || echo "deflate.sh: libdeflate $version source unavailable, using $got (same upstream)" >&2
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libdeflate-*' | head -n1)
[ -n "$src" ] && [ -f "$src/lib/deflate_decompress.c" ] || { echo "deflate.sh: no lib/ in the libdeflate source" >&2; exit 1; }
rm -rf "$cache"/libdeflate-*
mv "$src" "$dir"
echo "deflate.sh: libdeflate sources of $got in $dir" >&2
