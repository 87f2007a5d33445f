# The HTTPS row of bench/download (sourced there, after the plain HTTP row;
# uses its $work, $size_mib, $runs, now, median and the server helpers of
# scripts/http_servers.sh).
# nginx serves the same file over TLS with a certificate from a CA made for
# this run; the CA is trusted only in the TLS tests' own Wine prefix, and
# curl is given it with --cacert.
configure_and_build windows rootstore
configure_and_build windows schannel_fetch
tls_prefix="$WIN_BUILD/wineprefix-tls"
tls_wine() { WINEPREFIX="$tls_prefix" wine "$@"; }
if [ ! -f "$tls_prefix/system.reg" ]; then
  WINEPREFIX="$tls_prefix" wineboot -i </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$tls_prefix" wineserver -w 2>/dev/null || true
fi
WINEPREFIX="$tls_prefix" wineserver -p 2>/dev/null || true
tls_wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

mkdir -p "$work/tls"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/tls/ca.key" -out "$work/tls/ca.pem" -days 2 \
  -subj "/CN=batkit bench CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1
openssl x509 -in "$work/tls/ca.pem" -outform DER -out "$work/tls/ca.der"
openssl req -newkey rsa:2048 -nodes -keyout "$work/tls/server.key" -out "$work/tls/server.csr" \
  -subj "/CN=localhost" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >"$work/tls/ext.cnf"
openssl x509 -req -in "$work/tls/server.csr" -CA "$work/tls/ca.pem" -CAkey "$work/tls/ca.key" \
  -CAcreateserial -days 1 -extfile "$work/tls/ext.cnf" -out "$work/tls/server.pem" >/dev/null 2>&1
tls_wine "$WIN_BUILD/rootstore.exe" add "Z:$work/tls/ca.der" </dev/null >/dev/null 2>&1

tls_port=$(start_nginx "$work" "$work/www" 3600 "$work/tls/server.pem" "$work/tls/server.key")
tls_url="https://localhost:$tls_port/big.bin"

declare -a t_tls_batkit t_tls_curl t_tls_minimal
for _ in $(seq "$runs"); do
  rm -f "$out"; a=$(now); printed=$(tls_wine "$exe" /download "$tls_url" "$winout"); b=$(now); t_tls_batkit+=($((b - a)))
  [ "$printed" = "$((size_mib * 1048576))" ] && cmp -s "$out" "$work/www/big.bin" || { echo "batkit https download wrong: $printed" >&2; exit 1; }
  rm -f "$out"; a=$(now); printed=$(tls_wine "$WIN_BUILD/schannel_fetch.exe" localhost "$tls_port" /big.bin "$winout"); b=$(now)
  t_tls_minimal+=($((b - a)))
  [ "$printed" = "$((size_mib * 1048576))" ] && cmp -s "$out" "$work/www/big.bin" || { echo "minimal client wrong: $printed" >&2; exit 1; }
  rm -f "$out"; a=$(now); curl -s --cacert "$work/tls/ca.pem" -o "$out" "$tls_url"; b=$(now); t_tls_curl+=($((b - a)))
done
tls_wine "$WIN_BUILD/rootstore.exe" remove "Z:$work/tls/ca.der" </dev/null >/dev/null 2>&1 || true
m_tb=$(median "${t_tls_batkit[@]}"); m_tc=$(median "${t_tls_curl[@]}"); m_tm=$(median "${t_tls_minimal[@]}")
awk -v b="$m_tb" -v c="$m_tc" -v m="$m_tm" -v mib="$size_mib" -v runs="$runs" 'BEGIN {
  printf "download of %d MiB from nginx over TLS on loopback, %d runs each (interleaved)\n", mib, runs
  printf "batkit /download  median %8.1f ms  %8.1f MiB/s\n", b / 1e6, mib / (b / 1e9)
  printf "schannel_fetch    median %8.1f ms  %8.1f MiB/s  (a minimal Schannel client, 1 MiB receives)\n", m / 1e6, mib / (m / 1e9)
  printf "curl -s -o        median %8.1f ms  %8.1f MiB/s\n", c / 1e6, mib / (c / 1e9)
  printf "throughput ratio batkit/minimal Schannel client %.2f (target >= 0.9), batkit/curl %.2f\n", m / b, c / b
}'
