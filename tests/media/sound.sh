#!/usr/bin/env bash
# /play against a real sound device: a PulseAudio server with a null sink on
# a private socket, which Wine's sound driver plays into in real time; the
# sound tests of the end-to-end program then must find a device and time
# the wait. Usage: sound.sh BATKIT_EXE BUILD_DIR. Exit 77 without PulseAudio.
set -euo pipefail
exe=$1
e2e="$2/batkit_e2e.exe"
command -v pulseaudio >/dev/null || { echo "skip: no pulseaudio"; exit 77; }
[ -f "$e2e" ] || { echo "skip: no $e2e"; exit 77; }
# The hidden window that the device is tied to needs a display.
[ -n "${DISPLAY:-}" ] || { echo "skip: no DISPLAY"; exit 77; }

work=$(mktemp -d)
pulse=""
cleanup() {
  [ -n "$pulse" ] && kill "$pulse" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
HOME="$work" XDG_RUNTIME_DIR="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disallow-module-loading --load="module-null-sink sink_name=batkit_null" \
  --load="module-native-protocol-unix socket=$work/native auth-anonymous=1" >"$work/pulse.log" 2>&1 &
pulse=$!
for _ in $(seq 100); do [ -S "$work/native" ] && break; sleep 0.1; done
[ -S "$work/native" ] || { echo "FAIL: the sound server did not start"; cat "$work/pulse.log"; exit 1; }

export PULSE_SERVER="unix:$work/native" BATKIT_EXPECT_SOUND=1
wine "$e2e" "$exe" --gtest_filter='Sound.*' >"$work/e2e.log" 2>&1 </dev/null && status=0 || status=$?
grep -v '^ALSA' "$work/e2e.log" || true
exit $status
