#!/usr/bin/env bash
# TLS client tests against loopback servers (tests/tls/server.py). A test
# certificate authority is made here for every run and trusted only in a Wine
# prefix that belongs to this test (BUILD/wineprefix-tls), never on the host.
# Usage: run.sh BUILD_DIR. Prints PASS/FAIL lines; exit 1 on any failure,
# 77 when openssl or python3 is missing.
set -uo pipefail
# No proxy of the caller's: the route cases below set their own.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v openssl >/dev/null && command -v python3 >/dev/null || exit 77

work="$build/tls-test"
rm -rf "$work"
mkdir -p "$work/files" "$work/out" "$work/newcerts"
# The rest of the Wine environment comes from the test (cmake/wine.env).
export WINEPREFIX="$build/wineprefix-tls"

server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wine "$build/rootstore.exe" remove "Z:$work/ca.der" </dev/null >/dev/null 2>&1
  wineserver -k 2>/dev/null
}
trap cleanup EXIT

# --- certificates: one CA; leaves for localhost, another host, an expired
# one; a self-signed one nobody trusts.
cat >"$work/ca.cnf" <<EOF
[ca]
default_ca = test
[test]
database = $work/index.txt
new_certs_dir = $work/newcerts
serial = $work/serial
default_md = sha256
policy = anything
x509_extensions = leaf
unique_subject = no
[anything]
commonName = supplied
[leaf]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = \$ENV::EKU
subjectAltName = \$ENV::SAN
[intermediate]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
EOF
: >"$work/index.txt"
echo 1000 >"$work/serial"
gen() { openssl "$@" >>"$work/openssl.log" 2>&1 || { echo "FAIL: openssl $1"; exit 1; }; }
gen req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
  -subj "/CN=batkit TLS test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
gen x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
leaf() {  # name common-name san issuer dates...
  local name=$1 cn=$2 san=$3 issuer=$4; shift 4
  gen req -newkey rsa:2048 -nodes -keyout "$work/$name.key" -out "$work/$name.csr" -subj "/CN=$cn"
  SAN=$san EKU=${EKU:-serverAuth} gen ca -batch -notext -config "$work/ca.cnf" -cert "$work/$issuer.pem" -keyfile "$work/$issuer.key" \
    -in "$work/$name.csr" -out "$work/$name.pem" "$@"
}
leaf good localhost DNS:localhost ca -days 2
leaf otherhost other.invalid DNS:other.invalid ca -days 2
leaf expired localhost DNS:localhost ca -startdate 20200101000000Z -enddate 20200201000000Z
EKU=clientAuth leaf clientonly localhost DNS:localhost ca -days 2
# A leaf from an intermediate CA that only the server sends along.
leaf inter "batkit TLS test intermediate" DNS:unused ca -days 2 -extensions intermediate
leaf chained localhost DNS:localhost inter -days 2
cat "$work/inter.pem" >>"$work/chained.pem"
gen req -x509 -newkey rsa:2048 -nodes -keyout "$work/selfsigned.key" -out "$work/selfsigned.pem" -days 2 \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" -addext "extendedKeyUsage=serverAuth"

# --- files of several sizes around the 2048-byte block and the 16 KiB record
sizes="1 2047 2048 16384 16385 100000 3000000"
for n in $sizes; do head -c "$n" /dev/urandom >"$work/files/f$n"; done

# --- the prefix: made once, then a persistent server for this run
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >"$work/wineboot.log" 2>&1
  wineserver -w
fi
wineserver -p 2>/dev/null
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
wine "$build/rootstore.exe" add "Z:$work/ca.der" </dev/null >/dev/null 2>&1 || { echo "FAIL: CA import"; exit 1; }

python3 "$here/server.py" "$work" 240 </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -f "$work/ports" ] && break; sleep 0.1; done
[ -f "$work/ports" ] || { echo "FAIL: test server did not start"; exit 1; }
port() { awk -v k="$1" '$1 == k {print $2}' "$work/ports"; }

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# Body of a raw response (after the first empty line).
body_of() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=d.find(b"\r\n\r\n"); sys.stdout.buffer.write(d[i+4:] if i>=0 else b"")' "$1"; }

# --- the TLS layer alone (tlsfetch.exe)
fetch() {  # label host listener path -> prints tlsfetch's line
  wine "$build/tlsfetch.exe" "$2" "$(port "$3")" "$4" "Z:$work/out/$1" </dev/null 2>/dev/null | tr -d '\r'
}

# The silent server takes the whole handshake time-out: run it meanwhile.
fetch stall localhost stall x >"$work/stall.line" &
stall_job=$!

for n in $sizes; do
  line=$(fetch "close$n" localhost good "close/f$n")
  if [[ $line == ok* ]] && cmp -s <(body_of "$work/out/close$n") "$work/files/f$n"; then
    pass "layer: $n bytes byte for byte"
  else
    fail "layer: $n bytes ($line)"
  fi
done
line=$(fetch chained localhost chained "close/f2048")
if [[ $line == ok* ]] && cmp -s <(body_of "$work/out/chained") "$work/files/f2048"; then
  pass "layer: chain through an intermediate the server sends"
else
  fail "layer: chain through an intermediate ($line)"
fi

# Each must fail in the handshake, well before the 10-second bound.
while read -r label host listener; do
  line=$(fetch "$label" "$host" "$listener" "close/f1")
  ms=${line##* }
  if [[ $line == handshake-failed* ]] && [ "$ms" -lt 5000 ]; then
    pass "layer: $label refused"
  else
    fail "layer: $label ($line)"
  fi
done <<EOF
untrusted-selfsigned localhost selfsigned
other-host-name      localhost otherhost
ip-not-in-cert       127.0.0.1 good
expired              localhost expired
not-for-servers      localhost clientonly
not-tls              localhost plain
hangup-in-handshake  localhost hangup
EOF

wait "$stall_job"
line=$(cat "$work/stall.line")
ms=${line##* }
if [[ $line == handshake-failed* ]] && [ "$ms" -ge 9000 ] && [ "$ms" -lt 13000 ]; then
  pass "layer: silent server times out after 10 s ($ms ms)"
else
  fail "layer: silent server ($line)"
fi

# --- /download over https through batkit.exe
download() {  # url file -> prints what batkit printed, then the elapsed ms
  local start end out
  start=$(date +%s%N)
  out=$(wine "$build/batkit.exe" /download "$1" "Z:$2" </dev/null 2>/dev/null)
  end=$(date +%s%N)
  echo "$out $(((end - start) / 1000000))"
}
good="localhost:$(port good)"

download "https://localhost:$(port stall)/cl/f1" "$work/out/keep-stall" >"$work/stall.line" &
stall_job=$!

# Every size in every body mode, six runs at a time.
pids=()
batch() {  # url file
  download "$1" "$2" >"$2.line" &
  pids+=($!)
  if [ ${#pids[@]} -ge 6 ]; then wait "${pids[@]}"; pids=(); fi
}
for n in $sizes; do
  for mode in cl chunked close; do batch "https://$good/$mode/f$n" "$work/out/dl-$mode-$n"; done
done
batch "HTTPS://$good/cl/f2048" "$work/out/dl-upper"
printf 'keep' >"$work/out/dl-corrupt"
batch "https://$good/corrupt/f100000" "$work/out/dl-corrupt"
batch "https://$good/to-https/f2048" "$work/out/dl-redirect"
[ ${#pids[@]} -gt 0 ] && wait "${pids[@]}"

check_download() {  # label file expected-count expected-bytes-file
  local printed
  read -r printed _ <"$2.line"
  if [ "$printed" = "$3" ] && cmp -s "$2" "$4"; then pass "download: $1"; else fail "download: $1 (printed '$printed')"; fi
}
for n in $sizes; do
  for mode in cl chunked close; do
    check_download "$mode body of $n bytes" "$work/out/dl-$mode-$n" "$n" "$work/files/f$n"
  done
done
check_download "upper-case scheme" "$work/out/dl-upper" 2048 "$work/files/f2048"
check_download "redirect from https to https followed" "$work/out/dl-redirect" 2048 "$work/files/f2048"
# A record that fails to decrypt breaks the body: nothing is stored.
printf 'keep' >"$work/files/keep"
check_download "TLS error mid-body prints 0, old file kept" "$work/out/dl-corrupt" 0 "$work/files/keep"

# Refusals print "0" quickly and leave the existing file alone; asked for
# exit codes and reasons (BATKIT_ERRORS=2), each ends with code 4 and says
# why on standard error.
while read -r label url reason; do
  printf 'keep' >"$work/out/keep-$label"
  read -r printed ms < <(download "$url" "$work/out/keep-$label")
  if [ "$printed" = 0 ] && [ "$ms" -lt 5000 ] && [ "$(cat "$work/out/keep-$label")" = keep ]; then
    pass "download: $label prints 0"
  else
    fail "download: $label (printed '$printed' after $ms ms)"
  fi
  code=0
  BATKIT_ERRORS=2 wine "$build/batkit.exe" /download "$url" "Z:$work/out/keep-$label" </dev/null \
    >/dev/null 2>"$work/out/reason-$label" || code=$?
  line=$(grep -a '^batkit /download: ' "$work/out/reason-$label" | tr -d '\r')
  if [ "$code" = 4 ] && [ "${line#"batkit /download: $reason"}" != "$line" ]; then
    pass "download: $label exits 4 ($line)"
  else
    fail "download: $label with BATKIT_ERRORS=2 (exit $code, '$line')"
  fi
done <<EOF
untrusted-selfsigned https://localhost:$(port selfsigned)/cl/f1  the TLS handshake with localhost failed
other-host-name      https://localhost:$(port otherhost)/cl/f1   the TLS handshake with localhost failed
ip-not-in-cert       https://127.0.0.1:$(port good)/cl/f1        the TLS handshake with 127.0.0.1 failed
expired              https://localhost:$(port expired)/cl/f1     the TLS handshake with localhost failed
not-for-servers      https://localhost:$(port clientonly)/cl/f1  the TLS handshake with localhost failed
not-tls              https://localhost:$(port plain)/cl/f1       the TLS handshake with localhost failed
hangup-in-handshake  https://localhost:$(port hangup)/cl/f1      the TLS handshake with localhost failed
status-404           https://$good/status/404                    HTTP status 404 from https://
https-to-http        https://$good/to-http/f1                    refused the redirect from https to http
https-to-http-creds  https://alice:S3cret@$good/to-http/f1       refused the redirect from https to http
EOF
# A URL's password is never written into a reason.
if grep -l 'S3cret' "$work"/out/reason-* >/dev/null 2>&1; then
  fail "download: a reason holds the URL's password"
else
  pass "download: no reason holds the URL's password"
fi

wait "$stall_job"
read -r printed ms <"$work/stall.line"
if [ "$printed" = 0 ] && [ "$ms" -ge 9000 ] && [ "$ms" -lt 14000 ] && [ ! -e "$work/out/keep-stall" ]; then
  pass "download: silent server prints 0 at the 10 s handshake bound ($ms ms)"
else
  fail "download: silent server (printed '$printed' after $ms ms)"
fi

# --- routes: IPv6, proxies from the environment and from the system setting.
# Every case starts from a file holding "keep"; "0" must leave it so. The
# prefix starts with no system proxy setting.
settings_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
wine reg delete "$settings_key" /v DefaultConnectionSettings /f </dev/null >/dev/null 2>&1
route() {  # label expected-count expected-file url [VAR=value ...]
  local label=$1 count=$2 expected=$3 url=$4 out="$work/out/route-${1//[^A-Za-z0-9]/_}" printed
  shift 4
  printf 'keep' >"$out"
  printed=$(env "$@" wine "$build/batkit.exe" /download "$url" "Z:$out" </dev/null 2>/dev/null)
  if [ "$printed" = "$count" ] && cmp -s "$out" "$expected"; then pass "route: $label"; else fail "route: $label (printed '$printed')"; fi
}
logged() {  # listener text: the request log has a line of that listener with the text
  grep -F "$1: " "$work/requests.log" | grep -qF -- "$2"
}
http="127.0.0.1:$(port http)"
proxy="127.0.0.1:$(port proxy)"
f2048="$work/files/f2048"

route "IPv6 literal" 2048 "$f2048" "http://[::1]:$(port http6)/cl/f2048"
route "IPv6 literal, chunked" 100000 "$work/files/f100000" "http://[::1]:$(port http6)/chunked/f100000"
logged http6 "Host: [::1]:$(port http6)" && pass "route: Host header of an IPv6 literal" || fail "route: Host [::1]"
# Names only a hosts file of this test knows: one with ::1 alone, one with
# both families (only the IPv4 address listens there), through nss_wrapper.
nss=/usr/lib/i386-linux-gnu/libnss_wrapper.so
if [ -f "$nss" ]; then
  printf '::1 v6only.batkit.test\n::1 dual.batkit.test\n127.0.0.1 dual.batkit.test\n' >"$work/hosts"
  route "name with only an IPv6 address" 2048 "$f2048" "http://v6only.batkit.test:$(port http6)/cl/f2048" \
    LD_PRELOAD=$nss NSS_WRAPPER_HOSTS="$work/hosts"
  route "name with both families, one listening" 2048 "$f2048" "http://dual.batkit.test:$(port http)/cl/f2048" \
    LD_PRELOAD=$nss NSS_WRAPPER_HOSTS="$work/hosts"
else
  echo "SKIP: names resolving to ::1 ($nss is missing)"
fi

creds="Proxy-Authorization: Basic dXNlcjpwYUBzcw=="  # user:pa@ss
route "http through a proxy" 2048 "$f2048" "http://$http/cl/f2048?via=env" "http_proxy=http://user:pa%40ss@$proxy"
logged proxy "GET http://$http/cl/f2048?via=env HTTP/1.1\\r\\nAccept: */*\\r\\nHost: $http\\r\\n$creds" &&
  pass "route: absolute-form request with the proxy's credentials" || fail "route: absolute-form request"
route "https through a proxy's tunnel" 100000 "$work/files/f100000" "https://$good/cl/f100000?via=env" \
  "https_proxy=user:pa%40ss@$proxy"
logged proxy "CONNECT $good HTTP/1.1\\r\\nHost: $good\\r\\n$creds" &&
  pass "route: CONNECT with the proxy's credentials" || fail "route: CONNECT line"
logged good "GET /cl/f100000?via=env HTTP/1.1" && ! grep -F "good: " "$work/requests.log" | grep -qF "Proxy-" &&
  pass "route: the origin gets no credentials" || fail "route: request inside the tunnel"
route "interim replies before the tunnel's 200" 2048 "$f2048" "https://$good/cl/f2048?via=interim" \
  "https_proxy=127.0.0.1:$(port interim)"
route "redirect inside https through the proxy" 2048 "$f2048" "https://$good/to-https/f2048" "ALL_PROXY=$proxy"
route "https to http refused through the proxy" 0 "$work/files/keep" "https://$good/to-http/f1" "all_proxy=$proxy"
route "certificate checked against the origin" 0 "$work/files/keep" "https://localhost:$(port otherhost)/cl/f1" \
  "https_proxy=$proxy"
for refusing in refuse407 refuse502 tunnelclose; do
  route "https, proxy $refusing" 0 "$work/files/keep" "https://$good/cl/f1" "HTTPS_PROXY=127.0.0.1:$(port $refusing)"
done
route "http, proxy refuse407" 0 "$work/files/keep" "http://$http/cl/f1" "HTTP_PROXY=127.0.0.1:$(port refuse407)"
route "proxy of another scheme" 0 "$work/files/keep" "https://$good/cl/f1" "https_proxy=socks5://$proxy"
# The same refusals as a script that asks for exit codes and reasons sees them.
reason() {  # label expected-code expected-line-start url [VAR=value ...]
  local label=$1 want=$2 start=$3 url=$4 code=0 line
  shift 4
  env BATKIT_ERRORS=2 "$@" wine "$build/batkit.exe" /download "$url" "Z:$work/out/reason-route" </dev/null \
    >/dev/null 2>"$work/out/reason-route.err" || code=$?
  line=$(grep -a '^batkit /download: ' "$work/out/reason-route.err" | tr -d '\r')
  if [ "$code" = "$want" ] && [ "${line#"batkit /download: $start"}" != "$line" ]; then
    pass "route: $label exits $want ($line)"
  else
    fail "route: $label with BATKIT_ERRORS=2 (exit $code, '$line')"
  fi
}
reason "proxy of another scheme" 1 "https_proxy=\"socks5://bob:***@$proxy\" cannot be used: only an http:// proxy" \
  "https://$good/cl/f1" "https_proxy=socks5://bob:S3cret@$proxy"
reason "proxy that refuses with 407" 4 "the proxy 127.0.0.1:$(port refuse407) answered 407 (it asks for credentials) for http://" \
  "http://$http/cl/f1" "HTTP_PROXY=127.0.0.1:$(port refuse407)"
reason "tunnel the proxy refuses" 4 "the proxy 127.0.0.1:$(port refuse407) answered 407 to CONNECT $good" \
  "https://$good/cl/f1" "HTTPS_PROXY=127.0.0.1:$(port refuse407)"
reason "tunnel the proxy refuses with 502" 4 "the proxy 127.0.0.1:$(port refuse502) answered 502 to CONNECT $good" \
  "https://$good/cl/f1" "HTTPS_PROXY=127.0.0.1:$(port refuse502)"
route "no_proxy names the host" 2048 "$f2048" "https://$good/cl/f2048" "https_proxy=127.0.0.1:$(port refuse407)" \
  "no_proxy=example.com,localhost"
route "NO_PROXY of all hosts" 2048 "$f2048" "http://$http/cl/f2048" "http_proxy=127.0.0.1:$(port refuse407)" "NO_PROXY=*"
route "the http proxy is not used for https" 2048 "$f2048" "https://$good/cl/f2048" \
  "http_proxy=127.0.0.1:$(port refuse407)"

# A real proxy from Debian's packages, for both forms.
if command -v tinyproxy >/dev/null; then
  tport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nLogLevel Error\n' "$tport" >"$work/tinyproxy.conf"
  tinyproxy -d -c "$work/tinyproxy.conf" </dev/null >"$work/tinyproxy.log" 2>&1 &
  tinyproxy_pid=$!
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$tport") 2>/dev/null && break; sleep 0.1; done
  route "http through tinyproxy" 100000 "$work/files/f100000" "http://$http/chunked/f100000" "http_proxy=127.0.0.1:$tport"
  route "https through tinyproxy" 3000000 "$work/files/f3000000" "https://$good/cl/f3000000" "https_proxy=127.0.0.1:$tport"
  kill "$tinyproxy_pid" 2>/dev/null
else
  echo "SKIP: tinyproxy is missing"
fi

# The user's system setting, as WinHTTP reads it (this prefix only): used
# when no variable is set, with its bypass list.
system_proxy() {  # proxy bypass
  local blob
  blob=$(python3 -c 'import struct,sys; p=sys.argv[1].encode(); b=sys.argv[2].encode()
print((struct.pack("<4I",0x46,1,3,len(p))+p+struct.pack("<I",len(b))+b+bytes(36)).hex())' "$1" "$2")
  wine reg add "$settings_key" /v DefaultConnectionSettings /t REG_BINARY /d "$blob" /f </dev/null >/dev/null 2>&1
}
system_proxy "127.0.0.1:$(port refuse407)" "*.example"
before=$(grep -c "^refuse407: " "$work/requests.log")
route "system proxy is used" 0 "$work/files/keep" "https://$good/cl/f1"
[ "$(grep -c "^refuse407: " "$work/requests.log")" -gt "$before" ] &&
  pass "route: the system proxy got the CONNECT" || fail "route: system proxy unused"
system_proxy "127.0.0.1:$(port refuse407)" "<local>"
route "system bypass list" 2048 "$f2048" "https://$good/cl/f2048"
system_proxy "http=127.0.0.1:$(port refuse407);https=$proxy" "*.example"
route "system list by scheme" 2048 "$f2048" "https://$good/cl/f2048?via=system-https"
logged proxy "CONNECT $good" && logged good "via=system-https" && pass "route: the https entry" || fail "route: https entry"
route "variables before the system setting" 2048 "$f2048" "https://$good/cl/f2048" "https_proxy=$proxy"
wine reg delete "$settings_key" /v DefaultConnectionSettings /f </dev/null >/dev/null 2>&1

# --- versions: TLS 1.3 where the system's Schannel speaks it, else 1.2;
# a server that speaks only what the client does not is refused.
route "server with TLS 1.2 at most" 2048 "$f2048" "https://localhost:$(port tls12)/cl/f2048"
grep -qx "tls12 TLSv1.2" "$work/versions.log" && pass "versions: TLS 1.2 negotiated" || fail "versions: TLS 1.2"
printed=$(wine "$build/batkit.exe" /download "https://localhost:$(port tls13)/cl/f2048" "Z:$work/out/tls13" </dev/null 2>/dev/null)
if [ "$printed" = 2048 ] && cmp -s "$work/out/tls13" "$f2048"; then
  pass "versions: TLS 1.3-only server ($(grep -m1 '^tls13 ' "$work/versions.log"))"
elif [ "$printed" = 0 ] && [ "${BATKIT_TLS13_REQUIRED:-0}" = 0 ]; then
  echo "NOTE: this system's Schannel does not speak TLS 1.3: a TLS 1.3-only server prints 0"
else
  fail "versions: TLS 1.3-only server (printed '$printed')"
fi
grep -q "^good TLSv1.3" "$work/versions.log" && echo "NOTE: TLS 1.3 negotiated with a server that offers 1.2 and 1.3" ||
  echo "NOTE: TLS 1.2 negotiated with a server that offers 1.2 and 1.3"

echo "tls: $failures failure(s)"
[ "$failures" -eq 0 ]
