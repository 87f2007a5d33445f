#!/bin/sh
# Interoperability of the transform commands with the tools a user would
# otherwise pick: md5sum, sha1sum, sha256sum, gzip's CRC-32, base64, openssl (AES-256
# ECB and RC4) and xz's LZMA-alone coder. Random and text-like files of the
# sizes around every boundary that matters. Prints PASS/FAIL lines; exits 1
# on any failure, 77 when a tool is missing.
set -u
exe=$1
for tool in wine md5sum sha1sum sha256sum gzip base64 openssl xz od; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failed=1; }
check() {  # name expected actual
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1 (expected [$2], got [$3])"; fi
}
same() {  # name file1 file2
  if cmp -s "$2" "$3"; then pass "$1"; else fail "$1"; fi
}
bk() { wine "$exe" "$@" 2>/dev/null; }

# 32-bit little-endian and 64-bit little-endian numbers as raw bytes.
le32() { printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
le64() { le32 "$1"; le32 0; }
# The CRC-32 a gzip member stores, in the signed hexadecimal form of /crc32.
gzip_crc() {
  crc=$(gzip -c <"$1" | tail -c 8 | head -c 4 | od -An -tu4 | tr -d ' ')
  if [ "$crc" -ge 2147483648 ]; then printf 'FFFFFFFF%08X' "$crc"; else printf '%X' "$crc"; fi
}

sizes="0 1 15 16 17 57 58 524287 524288 524289 1048576 1048577 5000000"
for n in $sizes; do
  head -c "$n" /dev/urandom >"r$n"
  check "md5 $n" "$(md5sum <"r$n" | cut -c1-32)" "$(bk /md5 "r$n")"
  check "sha1 $n" "$(sha1sum <"r$n" | cut -c1-40)" "$(bk /sha1 "r$n")"
  check "sha256 $n" "$(sha256sum <"r$n" | cut -c1-64)" "$(bk /sha256 "r$n")"
  check "crc32 $n" "$(gzip_crc "r$n")" "$(bk /crc32 "r$n")"
  [ "$n" -eq 0 ] && continue
  # Base64: our lines are base64 -w 76 with CR LF; we read its LF lines and
  # unbroken text alike.
  base64 -w 76 "r$n" | sed 's/$/\r/' >"ref$n.b64"
  bk /base64encode "r$n" "t$n.b64"
  same "base64encode $n" "ref$n.b64" "t$n.b64"
  base64 -w 76 "r$n" >"lf$n.b64"
  bk /base64decode "lf$n.b64" "d$n"
  same "base64decode LF lines $n" "r$n" "d$n"
  base64 -w 0 "r$n" >"one$n.b64"
  bk /base64decode "one$n.b64" "o$n"
  same "base64decode one line $n" "r$n" "o$n"
  # RC4 with a 16-byte key text.
  openssl enc -rc4 -provider legacy -provider default -K "$(printf 0123456789abcdef | od -An -tx1 | tr -d ' \n')" \
    -in "r$n" -out "ref$n.rc4" 2>/dev/null
  bk /rc4 "r$n" "t$n.rc4" 0123456789abcdef
  same "rc4 $n" "ref$n.rc4" "t$n.rc4"
done

# AES-256 ECB on multiples of 16 bytes: the key is the MD5 hex text of the
# password.
key=$(printf 'pass word' | md5sum | cut -c1-32 | tr -d '\n' | od -An -tx1 | tr -d ' \n')
for n in 16 32 1048576 4999984; do
  head -c "$n" /dev/urandom >"a$n"
  openssl enc -aes-256-ecb -nopad -K "$key" -in "a$n" -out "ref$n.aes"
  bk /aesencode "a$n" "t$n.aes" "pass word"
  same "aesencode $n" "ref$n.aes" "t$n.aes"
  bk /aesdecode "ref$n.aes" "back$n" "pass word"
  same "aesdecode $n" "a$n" "back$n"
done

# LZMA: our packed file decodes with xz once the header is rewritten to the
# LZMA-alone layout (5 property bytes, 64-bit size, stream), and xz's
# LZMA-alone output restores through /unlzma once put into our layout.
i=0
while [ $i -lt 60000 ]; do echo "record $i: some text-like content $((i * 7 % 13))"; i=$((i + 1)); done >text
for n in 1 17 1048577 2000000; do
  head -c "$n" text >"x$n"
  bk /lzma "x$n" "x$n.pk"
  size=$(wc -c <"x$n.pk")
  { head -c 5 "x$n.pk"; le64 "$n"; head -c $((size - 4)) "x$n.pk" | tail -c +6; } >"x$n.lzma"
  xz --format=lzma -dc "x$n.lzma" >"x$n.xz" 2>/dev/null
  same "lzma -> xz -d $n" "x$n" "x$n.xz"
  check "lzma size field $n" "$n" "$(tail -c 4 "x$n.pk" | od -An -tu4 | tr -d ' ')"

  xz --format=lzma -5 -T1 -c "x$n" >"x$n.xzlzma"
  xsize=$(wc -c <"x$n.xzlzma")
  { head -c 5 "x$n.xzlzma"; tail -c +14 "x$n.xzlzma"; le32 "$n"; } >"x$n.frompk"
  bk /unlzma "x$n.frompk" "x$n.restored"
  same "xz --format=lzma -> unlzma $n" "x$n" "x$n.restored"
  # xz writes an end marker: a larger stored size gives the shorter file.
  { head -c 5 "x$n.xzlzma"; tail -c +14 "x$n.xzlzma"; le32 $((n + 1000)); } >"x$n.longer"
  bk /unlzma "x$n.longer" "x$n.short"
  same "end marker before the stored size $n" "x$n" "x$n.short"
  # Truncated stream: no output at all.
  { head -c 5 "x$n.xzlzma"; tail -c +14 "x$n.xzlzma" | head -c $(((xsize - 13) / 2)); le32 "$n"; } >"x$n.cut"
  bk /unlzma "x$n.cut" "x$n.cutout"
  if [ "$n" -gt 100 ]; then
    if [ -e "x$n.cutout" ]; then fail "truncated stream $n left a file"; else pass "truncated stream $n"; fi
  fi
done

# A file larger than the 16 MiB dictionary, text and random bytes mixed:
# xz restores it, and a second run packs it to the same bytes.
for k in 1 2 3 4 5 6 7; do cat text; head -c 300000 /dev/urandom; echo "block $k"; done >big
bk /lzma big big.pk
bk /lzma big big2.pk
bsize=$(wc -c <big.pk)
{ head -c 5 big.pk; le64 "$(wc -c <big)"; head -c $((bsize - 4)) big.pk | tail -c +6; } >big.lzma
xz --format=lzma -dc big.lzma >big.xz 2>/dev/null
same "lzma of $(wc -c <big) bytes -> xz -d" big big.xz
same "lzma packs the same bytes on every run" big.pk big2.pk

# A dictionary far smaller than the file: the decoder's window of recent
# output wraps round hundreds of times.
xz --format=lzma --lzma1=preset=5,dict=4KiB -T1 -c x2000000 >small.xzlzma
{ head -c 5 small.xzlzma; tail -c +14 small.xzlzma; le32 2000000; } >small.frompk
bk /unlzma small.frompk small.restored
same "xz with a 4 KiB dictionary -> unlzma" x2000000 small.restored

[ $failed -eq 0 ] && echo "ALL PASSED"
exit $failed
