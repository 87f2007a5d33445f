#!/usr/bin/env bash
# /download against real HTTP servers on loopback: Python's http.server,
# a chunking Python server, nginx and busybox httpd, each serving files of
# several sizes; every download must be byte-exact and print its size, a
# missing file must print 0, and a folder named without its trailing slash
# (which each server answers with a redirect to the slashed name) must give
# the folder's index page.
# usage: interop.sh PATH_TO_BATKIT_EXE   (exit 77: a server program is missing)
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/http_servers.sh"
for tool in python3 nginx busybox wine; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool missing" >&2; exit 77; }
done

work=$(mktemp -d)
chmod 755 "$work"
cleanup() { stop_servers; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/www" "$work/out"
sizes="1 100 2047 2048 2049 65536 1000003 5242880"
for n in $sizes; do head -c "$n" /dev/urandom >"$work/www/f$n.bin"; done
mkdir -p "$work/www/sub dir"
printf '<html>index of sub dir</html>\n' >"$work/www/sub dir/index.html"
chmod -R a+rX "$work/www"

declare -A ports
ports[python]=$(start_python "$work/www" 240)
ports[chunked]=$(start_python_chunked "$work/www" 240)
ports[nginx]=$(start_nginx "$work" "$work/www" 240)
ports[busybox]=$(start_busybox "$work/www" 240)

winpath() { printf 'Z:%s' "${1//\//\\}"; }
failures=0
for server in python chunked nginx busybox; do
  port=${ports[$server]}
  for n in $sizes; do
    out="$work/out/$server-$n.bin"
    printed=$(timeout 120 wine "$exe" /download "http://127.0.0.1:$port/f$n.bin" "$(winpath "$out")" </dev/null 2>/dev/null || true)
    if [ "$printed" = "$n" ] && cmp -s "$out" "$work/www/f$n.bin"; then
      echo "PASS $server $n"
    else
      echo "FAIL $server $n: printed '$printed'"
      failures=$((failures + 1))
    fi
  done
  if [ "$server" != chunked ]; then
    out="$work/out/$server-redirect.html"
    printed=$(timeout 60 wine "$exe" /download "http://127.0.0.1:$port/sub dir" "$(winpath "$out")" </dev/null 2>/dev/null || true)
    if [ "$printed" = "$(stat -c %s "$work/www/sub dir/index.html")" ] && cmp -s "$out" "$work/www/sub dir/index.html"; then
      echo "PASS $server redirect"
    else
      echo "FAIL $server redirect: printed '$printed'"
      failures=$((failures + 1))
    fi
  fi
  printed=$(timeout 60 wine "$exe" /download "http://127.0.0.1:$port/missing.bin" "$(winpath "$work/out/$server-missing")" </dev/null 2>/dev/null || true)
  if [ "$printed" = "0" ] && [ ! -e "$work/out/$server-missing" ]; then
    echo "PASS $server missing"
  else
    echo "FAIL $server missing: printed '$printed'"
    failures=$((failures + 1))
  fi
done
echo "failures: $failures"
[ "$failures" -eq 0 ]
