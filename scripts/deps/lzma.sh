#!/usr/bin/env bash
# Fetches Debian's 7zip source package and unpacks it under build/deps/,
# where cmake/deps/lzma.cmake compiles the LZMA SDK's C sources of its C/
# folder (encoder with the multithreaded match finder, decoder). The
# version is pinned: the packed files' bytes depend on the encoder, and the
# same input must give the same bytes on every build. Idempotent: does
# nothing when the unpacked tree is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache="$root/build/deps"
source "$(dirname "$0")/source_package.bash"

version=22.01+really26.02+dfsg-0+deb12u1
dir="$cache/7zip-${version//:/_}"
[ -f "$dir/C/LzFindMt.c" ] && exit 0
# A release other than the pinned one, taken because the archive lacked it.
for other in "$cache"/7zip-*/.fallback; do [ -e "$other" ] && exit 0; done

mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The pinned release, or (on a system whose archive no longer has it) the
# newest one there, which packs files to valid but possibly other bytes.
if got=$(source_package_fetch 7zip "$work" "$version"); then
  [ "$got" = "$version" ] || echo "lzma.sh: 7zip $version source unavailable, using $got (same upstream)" >&2
elif got=$(source_package_fetch 7zip "$work"); then
  echo "lzma.sh: WARNING: 7zip ${version%-*} source unavailable, using $got: packed bytes may differ from other builds" >&2
else
  echo "lzma.sh: cannot fetch the 7zip source package" >&2
  exit 1
fi
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
[ -n "$src" ] && [ -f "$src/C/LzFindMt.c" ] || { echo "lzma.sh: no LZMA SDK in the 7zip source" >&2; exit 1; }
rm -rf "$cache"/7zip-*
if [ "${got%-*}" != "${version%-*}" ]; then
  dir="$cache/7zip-${got//:/_}"
  touch "$src/.fallback"
fi
mv "$src" "$dir"
echo "lzma.sh: LZMA SDK sources of 7zip $got in $dir" >&2
