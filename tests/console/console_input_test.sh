#!/usr/bin/env bash
# /input and /maskedinput in a real console: each case runs batkit.exe under
# Wine in a terminal of a private tmux server (Wine gives it a console on
# that terminal), types keys with send-keys, and compares the exact bytes
# written to standard output and standard error (both redirected to files).
# Usage: console_input_test.sh PATH/TO/batkit.exe   (exit 77: no tmux or wine)
set -uo pipefail
exe=$1
command -v tmux >/dev/null && command -v wine >/dev/null || exit 77

work=$(mktemp -d)
socket="batkit-console-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts "wine batkit.exe ARGS" in a fresh tmux session and waits until
# Wine's console owns the terminal (canonical mode off), so that every key
# goes to the console rather than to the terminal's own line editing. With
# CHCP set, batkit runs from Wine's cmd after "chcp $CHCP".
start() {  # name args...
  local name=$1; shift
  rm -f "$work/out" "$work/err" "$work/done"
  local run="wine '$exe' $*"
  if [ -n "${CHCP:-}" ]; then
    # Wine quotes an argument with quotes in it for cmd in a way cmd does
    # not read, so the program's path (without spaces) goes unquoted.
    run="BKEXE='$(winepath -w "$exe" 2>/dev/null)' wine cmd.exe /c 'chcp $CHCP >nul & %BKEXE% $*'"
  fi
  tmux -L "$socket" new-session -d -s "$name" -x 100 -y 20 \
    "$run >'$work/out' 2>'$work/err'; echo \$? >'$work/done'; sleep 30"
  local tty
  tty=$(tmux -L "$socket" display -p -t "$name" '#{pane_tty}')
  for _ in $(seq 300); do
    stty -F "$tty" -a 2>/dev/null | grep -q -- '-icanon' && { sleep 0.5; return 0; }
    sleep 0.1
  done
  fail "$name: the console never took the terminal"
  return 1
}

# Waits for the run to end, then ends its session.
finish() {  # name
  for _ in $(seq 200); do [ -e "$work/done" ] && break; sleep 0.1; done
  [ -e "$work/done" ] || fail "$1: still running"
  tmux -L "$socket" kill-session -t "$1" 2>/dev/null || true
}

# Compares a file with the bytes printf %b makes of the expected text.
expect_bytes() {  # name file expected...
  local name=$1 file=$2; shift 2
  local want
  for want in "$@"; do
    cmp -s "$file" <(printf '%b' "$want") && return 0
  done
  fail "$name: $(basename "$file") is [$(od -An -c "$file" | tr -s ' ')], expected [$(printf '%b' "$1" | od -An -c | tr -s ' ')]"
}

case_input() {  # name expected-out keys...
  local name=$1 want=$2; shift 2
  start "$name" /input || return
  tmux -L "$socket" send-keys -t "$name" "$@"
  finish "$name"
  expect_bytes "$name" "$work/out" "$want"
  expect_bytes "$name" "$work/err" ""
}

case_input input-typed-line 'abc def' 'abc def' Enter
case_input input-empty-line '' Enter
case_input input-line-editing 'abd' a b c BSpace d Enter
# Typed letters beyond ASCII come back in the console's code page (437
# here), a character it lacks as "?"; after chcp in that code page.
case_input input-beyond-ascii 'a\x81?b' a 'ü' 'Ж' b Enter
CHCP=65001 case_input input-utf8 'a\xc3\xbc\xd0\x96b' a 'ü' 'Ж' b Enter
CHCP=850 case_input input-850 '\x94\x81' 'ö' 'ü' Enter
# A line of only Ctrl+Z is the end-of-input byte 0x04; Wine's console hands
# such a line back without characters, so there it prints nothing.
start input-ctrl-z /input && {
  tmux -L "$socket" send-keys -t input-ctrl-z C-z Enter
  finish input-ctrl-z
  expect_bytes input-ctrl-z "$work/out" '\x04' ''
}
# Ctrl+C keeps its default effect: the run ends at once, printing nothing.
start input-ctrl-c /input && {
  tmux -L "$socket" send-keys -t input-ctrl-c a b C-c
  finish input-ctrl-c
  expect_bytes input-ctrl-c "$work/out" ''
}

case_masked() {  # name expected-out expected-err keys...
  local name=$1 want_out=$2 want_err=$3; shift 3
  start "$name" /maskedinput || return
  tmux -L "$socket" send-keys -t "$name" "$@"
  finish "$name"
  expect_bytes "$name" "$work/out" "$want_out"
  expect_bytes "$name" "$work/err" "$want_err"
}

case_masked masked-typing 'abd' '***\b \b*' a b c BSpace d Enter
case_masked masked-backspace-first '' '\b \b' BSpace Enter
case_masked masked-backspace-on-empty 'x' '\b \b*\b \b\b \b*' BSpace x BSpace BSpace x Enter
case_masked masked-ignored-keys 'ab' '**' a Tab Left F5 b Enter
case_masked masked-beyond-ascii 'a\x82\x81b' '****' a 'é' 'ü' b Enter
CHCP=65001 case_masked masked-utf8 '\xc3\xa9\xe4\xb8\xad' '**\b \b*' 'é' 'ü' BSpace '中' Enter
case_masked masked-space-and-symbols 'p w!~' '*****' p Space w '!' '~' Enter
# On a terminal a lone ESC byte starts an escape sequence; Wine's console
# turns a doubled one into the Escape key.
case_masked masked-escape '' '***' s e c Escape Escape

# Standard output left on the console: the text is written to it there.
start masked-to-console /maskedinput && {
  tmux -L "$socket" kill-session -t masked-to-console
  rm -f "$work/done"
  tmux -L "$socket" new-session -d -s masked-to-console -x 100 -y 20 \
    "printf 'key: '; wine '$exe' /maskedinput 2>'$work/err'; echo \$? >'$work/done'; sleep 30"
  tty=$(tmux -L "$socket" display -p -t masked-to-console '#{pane_tty}')
  for _ in $(seq 300); do stty -F "$tty" -a 2>/dev/null | grep -q -- '-icanon' && break; sleep 0.1; done
  sleep 0.5
  tmux -L "$socket" send-keys -t masked-to-console h i Enter
  for _ in $(seq 200); do [ -e "$work/done" ] && break; sleep 0.1; done
  screen=$(tmux -L "$socket" capture-pane -p -t masked-to-console)
  grep -q 'hi' <<<"$screen" || fail "masked-to-console: the screen shows [$screen]"
  expect_bytes masked-to-console "$work/err" '**'
  tmux -L "$socket" kill-session -t masked-to-console 2>/dev/null || true
}

# A failure line after a result on the same console starts on a line of
# its own instead of running into the result.
rm -f "$work/done"
tmux -L "$socket" new-session -d -s reason-after-result -x 200 -y 20 \
  "BATKIT_ERRORS=2 wine '$exe' /download ftp://x/y '$work/dl'; echo \$? >'$work/done'; sleep 30"
for _ in $(seq 300); do [ -e "$work/done" ] && break; sleep 0.1; done
screen=$(tmux -L "$socket" capture-pane -p -t reason-after-result)
grep -qx '0' <<<"$screen" && grep -q '^batkit /download: "ftp://x/y" is no http' <<<"$screen" &&
  [ "$(cat "$work/done" 2>/dev/null)" = 1 ] || fail "reason-after-result: the screen shows [$screen]"
tmux -L "$socket" kill-session -t reason-after-result 2>/dev/null || true

if [ "$failures" -ne 0 ]; then
  echo "console input: $failures failure(s)"
  exit 1
fi
echo "console input: all cases passed"
