#!/usr/bin/env bash
# Results in the console's code page: batkit.exe run by Wine's cmd.exe
# attached to a real console (cmd under `script`, so Wine gives it one on
# that terminal), after `chcp N` for 437, 850, 1252, 65001 and 932, and run
# without any console. Each case's result is taken twice: with standard
# output redirected to a file by cmd, and as part of cmd's own standard
# output, a pipe to this script. Both must be the exact bytes of the table.
# Usage: code_pages_test.sh PATH/TO/batkit.exe PATH/TO/confirm_dialogs.exe
# (exit 77: no wine or script)
set -uo pipefail
exe=$1
confirm=$2
command -v wine >/dev/null && command -v script >/dev/null && command -v winepath >/dev/null || exit 77

work=$(mktemp -d)
# A special folder of this user's is pointed into the work folder for the
# run (the templates folder, which no other test reads), and put back.
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
# The speech object is the stand-in that logs its request, and a voice
# token with a name beyond ASCII sorts first, for the run (after the
# speech suite's own tokens, so that one left behind by a killed run
# does not change the voice that suite finds first).
voice_server='HKLM\Software\Classes\CLSID\{96749377-3391-11D2-9EE3-00C04F797396}\InprocServer32'
voice_token='HKLM\SOFTWARE\Microsoft\Speech\Voices\Tokens\!Batkit Voice For Code Pages'
fake_voice="$(dirname "$exe")/fake_voice.dll"
# The values before the run are kept in a file beside the program until
# they are put back, so a run killed before it could put them back (a
# time-out) leaves them for the next run to restore, rather than handing
# its own stand-ins on as the originals.
saved="$(dirname "$exe")/code_pages_test.saved"
if [ -f "$saved" ]; then
  { IFS= read -r templates; IFS= read -r server; } <"$saved"
else
  templates=$(wine reg query "$shell_folders" /v Templates 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Templates *REG_[A-Z_]*SZ *//p')
  server=$(wine reg query "$voice_server" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_[A-Z_]*SZ *//p')
  printf '%s\n%s\n' "$templates" "$server" >"$saved"
fi
put_back() {
  if [ -n "$templates" ]; then
    wine reg add "$shell_folders" /v Templates /t REG_EXPAND_SZ /d "$templates" /f >/dev/null 2>&1
  else
    wine reg delete "$shell_folders" /v Templates /f >/dev/null 2>&1
  fi
  if [ -f "$fake_voice" ]; then
    wine reg delete "$voice_token" /f >/dev/null 2>&1
    if [ -n "$server" ]; then
      wine reg add "$voice_server" /ve /d "$server" /f >/dev/null 2>&1
    else
      wine reg delete "$voice_server" /f >/dev/null 2>&1
    fi
  fi
  rm -rf "$work" "$saved"
}
trap put_back EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The texts reach cmd through the environment, so the batch file itself is
# plain ASCII and no code page decides what its arguments are.
export LAT='Jürgen' CYR='Жук' GRK='ΣΓ' CJK='中文' ZH='中' EMO='😀' SJIS='表' KANJI_D='仕'  # 仕 is 8E 64 ("\x8ed") in 932
export ZO='ゾ'  # 83 5D in 932: its second byte is the byte of "]"
export BK; BK=$(winepath -w "$exe" 2>/dev/null)
export DATA; DATA=$(winepath -w "$work" 2>/dev/null)
printf 'city=K\xc3\xb6ln\r\nword=\xd0\x96\xd1\x83\xd0\xba\r\n' >"$work/u8.ini"   # UTF-8 without a mark
printf '\xff\xfee\0u\0r\0o\0=\x005\0 \0\xac\x20' >"$work/u16.ini"                 # UTF-16: euro=5 €
printf 'name=J\xfcrgen\r\n' >"$work/ansi.ini"                                     # Windows-1252
data_bytes=$(printf '%s' "$DATA" | sed 's/\\/\\\\/g')  # the work folder as printf %b reads it
mkdir "$work/$SJIS"  # the templates folder: its name's last byte in 932 is that of "\"
wine reg add "$shell_folders" /v Templates /t REG_EXPAND_SZ /d "$DATA\\$SJIS" /f >/dev/null 2>&1
if [ -f "$fake_voice" ]; then
  wine reg add "$voice_server" /ve /d "$(winepath -w "$fake_voice" 2>/dev/null)" /f >/dev/null 2>&1
  wine reg add "$voice_token\\Attributes" /v Name /d "Batkit $LAT" /f >/dev/null 2>&1
fi
printf '[\xe3\x82\xbe]\r\nk=v\r\n' >"$work/group.ini"                               # UTF-8: [ゾ] k=v
for cp in 437 850 1252 65001 932 ''; do printf '\xff\xfea\0=\x001\0' >"$work/w$cp.ini"; done  # UTF-16, one a run

# One case a line, fields separated by tabs: a name, the arguments after
# "batkit" (cmd expands %NAME% from the environment), and the exact result
# for code pages 437, 850, 1252, 65001 and 932 and for a run without a
# console, as printf %b reads them (@DATA@ standing for the work folder);
# "=" is the same as the field before,
# and A|B accepts either (Windows gives one "?" for a character outside the
# BMP, Wine one for each of its two halves).
cases=$(cat <<'TABLE'
left	/left "%CJK%abc" 1	?	=	=	\xe4\xb8\xad	\x92\x86	?
strlen	/strlen "%CYR%%CJK%"	5	=	=	=	=	=
uppercase	/uppercase "%LAT%"	J\x9aRGEN	=	J\xdcRGEN	J\xc3\x9cRGEN	J?RGEN	J\xdcRGEN
lowercase	/lowercase "%GRK%"	\xe5\xe2	??	??	\xcf\x83\xce\xb3	\x83\xd0\x83\xc1	??
strrev	/strrev "%CJK%x"	x??	=	=	x\xe6\x96\x87\xe4\xb8\xad	x\x95\xb6\x92\x86	x??
mid	/mid "%LAT%" 2	\x81rgen	=	\xfcrgen	\xc3\xbcrgen	?rgen	\xfcrgen
setleft	/setleft "%CJK%" 3 *	??*	=	=	\xe4\xb8\xad\xe6\x96\x87*	\x92\x86\x95\xb6*	??*
trim	/trim "%ZH%%ZH%x%ZH%" " %ZH% "	x	=	=	=	=	=
ascii	/ascii "%EMO%"	63	=	=	128512	63	63
char	/char 20013	-	=	=	\xe4\xb8\xad	-	-
now-second-byte	/now "%KANJI_D%d"	?d	=	=	\xe4\xbb\x95d	\x8edd	?d
strpos	/strpos "%SJIS%\" "\"	2	=	=	=	=	=
strcount	/strcount "%SJIS%%SJIS%" "\"	0	=	=	=	=	=
getfilename	/getfilename "C:\d\%CYR%.txt"	???.txt	=	=	\xd0\x96\xd1\x83\xd0\xba.txt	\x84\x47\x84\x85\x84\x7b.txt	???.txt
getfilename-second-byte	/getfilename "C:\d\%SJIS%"	?	=	=	\xe8\xa1\xa8	\x95\x5c	?
getextension	/getextension "%CJK%.%GRK%"	\xe4\xe2	??	??	\xce\xa3\xce\x93	\x83\xb0\x83\xa1	??
addextension	/addextension "%CYR%" ".%CJK%"	???.??	=	=	\xd0\x96\xd1\x83\xd0\xba.\xe4\xb8\xad\xe6\x96\x87	\x84\x47\x84\x85\x84\x7b.\x92\x86\x95\xb6	???.??
clipboard	/getclipboardtext	J\x81rgen ??? ??|J\x81rgen ??? ?	=	J\xfcrgen ??? ??|J\xfcrgen ??? ?	J\xc3\xbcrgen \xd0\x96\xd1\x83\xd0\xba \xf0\x9f\x98\x80	J?rgen \x84\x47\x84\x85\x84\x7b ??|J?rgen \x84\x47\x84\x85\x84\x7b ?	J\xfcrgen ??? ??|J\xfcrgen ??? ?
inputbox	/inputbox "batkit code pages" "Text:" "%LAT% %CJK%"	J\x81rgen ??	=	J\xfcrgen ??	J\xc3\xbcrgen \xe4\xb8\xad\xe6\x96\x87	J?rgen \x92\x86\x95\xb6	J\xfcrgen ??
utf8-file	/readpreferencevalue "%DATA%\u8.ini" city	K\x94ln	=	K\xf6ln	K\xc3\xb6ln	K?ln	K\xf6ln
utf8-file-cyrillic	/readpreferencevalue "%DATA%\u8.ini" word	???	=	=	\xd0\x96\xd1\x83\xd0\xba	\x84\x47\x84\x85\x84\x7b	???
utf16-file	/readpreferencevalue "%DATA%\u16.ini" euro	5 ?	=	5 \x80	5 \xe2\x82\xac	5 ?	5 \x80
ansi-file	/readpreferencevalue "%DATA%\ansi.ini" name	J\x81rgen	=	J\xfcrgen	J\xc3\xbcrgen	J?rgen	J\xfcrgen
group-second-byte	/readpreferencevalue "%DATA%\group.ini" k "%ZO%"	v	=	=	=	=	=
write-group-second-byte	/writepreferencevalue "%DATA%\w%CP%.ini" k v "%ZO%"	
read-written-group	/readpreferencevalue "%DATA%\w%CP%.ini" k "%ZO%"	v	=	=	=	=	=
special-folder-last-byte	/getspecialfolder templates	@DATA@\\?\\	=	=	@DATA@\\\xe8\xa1\xa8\\	@DATA@\\\x95\x5c\\	@DATA@\\?\\
TABLE
)

# The batch file of one run: the clipboard text first, then each case with
# its output to a file of its own, then each case again onto cmd's output,
# one byte 0x1E after each.
batch="$work/cases.cmd"
{
  printf '@echo off\r\n'
  printf 'if not "%%CP%%"=="" chcp %%CP%% >nul\r\n'
  printf '"%%BK%%" /setclipboardtext "%%LAT%% %%CYR%% %%EMO%%"\r\n'
  while IFS=$'\t' read -r name args _; do
    printf '"%%BK%%" %s >"%%DATA%%\\%s.file"\r\n' "$args" "$name"
  done <<<"$cases"
  while IFS=$'\t' read -r name args _; do
    printf '"%%BK%%" %s\r\n"%%BK%%" /char 30\r\n' "$args"
  done <<<"$cases"
  # A reason line names the code page it was written in.
  printf 'set BATKIT_ERRORS=2\r\n"%%BK%%" /getfilename "%%EMO%%" 2>"%%DATA%%\\reason.err"\r\n'
  # The value of a setting it quotes is in that code page too.
  printf 'set "BATKIT_TITLE_MATCH=%%LAT%%"\r\n"%%BK%%" /closewindow x 2>"%%DATA%%\\title.err"\r\n'
  printf 'set "http_proxy=%%LAT%%:1"\r\n"%%BK%%" /download http://x/ "%%DATA%%\\d" >nul 2>"%%DATA%%\\proxy.err"\r\n'
  # The voice named in a speech request (the stand-in logs it in the ANSI code page).
  printf 'set "BATKIT_FAKE_VOICE_LOG=%%DATA%%\\voice.log"\r\n"%%BK%%" /speak x\r\n'
} >"$batch"
winbatch=$(winepath -w "$batch" 2>/dev/null)
count=$(wc -l <<<"$cases")

# Compares a file with the expected bytes (any of the |-separated forms).
expect_bytes() {  # what file expected
  local what=$1 file=$2 want=$3 form forms
  want=${want//@DATA@/"$data_bytes"}
  IFS='|' read -ra forms <<<"$want"
  [ ${#forms[@]} -gt 0 ] || forms=("")
  for form in "${forms[@]}"; do
    cmp -s "$file" <(printf '%b' "$form") && return 0
  done
  fail "$what: [$(od -An -tx1 "$file" | tr -s ' \n' ' ')] expected [$(printf '%b' "${forms[0]}" | od -An -tx1 | tr -s ' \n' ' ')]"
}

column=2
for cp in 437 850 1252 65001 932 none; do
  column=$((column + 1))
  rm -f "$work"/*.file "$work"/*.err "$work/piped" "$work/voice.log"
  wine "$confirm" "batkit code pages" 2 </dev/null >/dev/null 2>&1 &
  answering=$!
  if [ "$cp" = none ]; then
    CP= wine cmd.exe /c "$winbatch" </dev/null 2>/dev/null >"$work/piped"
  else
    CP=$cp script -qc "wine cmd.exe /c '$winbatch' 2>/dev/null >'$work/piped'" /dev/null </dev/null >/dev/null
  fi
  wait "$answering" || fail "$cp: the dialogs were not both answered"
  # The piped results, cut at the separators.
  mkdir -p "$work/pieces"
  rm -f "$work"/pieces/*
  awk -v RS='\036' -v dir="$work/pieces" '{ printf "%s", $0 > (dir "/" NR) }' "$work/piped"
  k=0
  while IFS=$'\t' read -r name _ rest; do
    k=$((k + 1))
    IFS=$'\t' read -ra expected <<<"$rest"
    want=""
    for ((c = 0; c <= column - 3; ++c)); do [ "${expected[c]-}" = "=" ] || want=${expected[c]-}; done
    expect_bytes "$cp $name (file)" "$work/$name.file" "$want"
    touch "$work/pieces/$k"
    expect_bytes "$cp $name (pipe)" "$work/pieces/$k" "$want"
  done <<<"$cases"
  case $cp in
    65001) reason='' ;;
    1252 | none) reason='batkit /getfilename: argument 1 holds characters the ANSI code page lacks; they were read as ?\r\n' ;;
    *) reason="batkit /getfilename: argument 1 holds characters the console's code page $cp lacks; they were read as ?\\r\\n" ;;
  esac
  expect_bytes "$cp reason" "$work/reason.err" "$reason"
  case $cp in
    437 | 850) lat='J\x81rgen' ;;
    65001) lat='J\xc3\xbcrgen' ;;
    932) lat='J?rgen' ;;
    *) lat='J\xfcrgen' ;;
  esac
  expect_bytes "$cp setting in a reason" "$work/title.err" "batkit /closewindow: BATKIT_TITLE_MATCH=\"$lat\" cannot be used: it is none of exact, start and contains; no window was looked for\r\n"
  if [ -f "$fake_voice" ]; then
    expect_bytes "$cp voice" "$work/voice.log" 'volume=100 rate=0 flags=0 stream=no text=<voice required="Name=Batkit J\xfcrgen"/><pitch absmiddle="0"/>x\n'
  fi
  expect_bytes "$cp proxy in a reason" "$work/proxy.err" "batkit /download: http_proxy=\"$lat:1\" cannot be used: a proxy is host[:port] with the port 1 to 65535, with user:password@ and http:// in front where needed\r\n"
done

if [ "$failures" -ne 0 ]; then
  echo "code pages: $failures failure(s) in $count cases"
  exit 1
fi
echo "code pages: all $count cases passed in every code page"
