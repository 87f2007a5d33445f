# Shared settings for the project's scripts (sourced, not run).
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN_BUILD="$ROOT/build/windows"
HOST_BUILD="$ROOT/build/host"
# The Wine environment the tests get too (cmake/wine.env).
while IFS= read -r wine_setting; do
  case $wine_setting in [A-Z]*=*) export "${wine_setting//@WIN_BUILD@/$WIN_BUILD}" ;; esac
done <"$ROOT/cmake/wine.env"
unset wine_setting

on_windows() {
  case "$(uname -s)" in MINGW*|MSYS*|CYGWIN*) return 0 ;; *) return 1 ;; esac
}

# Creates the private Wine prefix inside the build tree once.
wine_prefix_ready() {
  on_windows && return 0
  mkdir -p "$WIN_BUILD"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
}

# Makes sure every set-up step is done: the packages, the sources fetched
# into build/deps and the other scripts/deps/*.sh steps. scripts/setup
# checks each step cheaply (about half a second when all is in place) and
# does only what is missing, so every script runs it, once per script run.
setup_ready() {
  [ -n "${batkit_setup_checked:-}" ] && return 0
  "$ROOT/scripts/setup"
  batkit_setup_checked=1
}

configure_and_build() {  # preset [target]
  local preset=$1 target=${2:-}
  local dir="$ROOT/build/$preset"
  setup_ready
  mkdir -p "$ROOT/build"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake --preset "$preset" -S "$ROOT" >"$ROOT/build/configure-$preset.log" 2>&1 ||
      { cat "$ROOT/build/configure-$preset.log" >&2; return 1; }
  fi
  if [ -n "$target" ]; then
    cmake --build "$dir" --target "$target" >"$ROOT/build/build-$preset.log" 2>&1
  else
    cmake --build "$dir" >"$ROOT/build/build-$preset.log" 2>&1
  fi || { tail -n 60 "$ROOT/build/build-$preset.log" >&2; return 1; }
}

# Starts this run's Wine session: an Xvfb display when DISPLAY is unset, a
# fresh persistent wineserver on that display, and Wine's own services,
# started detached from the caller's output (a service started by a test
# would inherit the test's pipes and hold up whoever reads them). What it
# started is stopped by wine_session_stop, which callers put in their EXIT
# trap.
wine_session_started_xvfb=""
wine_session_started_server=""
wine_session_start() {
  if [ -z "${DISPLAY:-}" ] && ! on_windows; then
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
    wine_session_started_xvfb=$!
    for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    echo "$(basename "$0"): Xvfb on $DISPLAY" >&2
  fi
  on_windows && return 0
  # A wineserver left running by an earlier run belongs to another display
  # session; start this run's Wine session afresh on this run's display.
  wineserver -k 2>/dev/null || true
  wine_prefix_ready
  wineserver -p 2>/dev/null && wine_session_started_server=1 || true
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  # The desktop process is started once here, with no test's pipes (see
  # tests/tools/desktop_holder.cpp); wineserver -k ends it with the session.
  if [ -n "$wine_session_started_server" ] && [ -x "$WIN_BUILD/desktop_holder.exe" ]; then
    setsid wine "$WIN_BUILD/desktop_holder.exe" </dev/null >/dev/null 2>&1 &
  fi
}
wine_session_stop() {
  if [ -n "$wine_session_started_server" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$wine_session_started_xvfb" ]; then kill "$wine_session_started_xvfb" 2>/dev/null || true; fi
}

# Runs a Windows program of the build under a Wine session of its own in the
# build folder and passes its output through (safe to pipe: the program
# writes to a file that this follows, so no Wine process holds the caller's
# pipe); returns the program's exit code. On Windows it runs the program.
wine_run_followed() {  # program.exe [argument ...]
  if on_windows; then (cd "$WIN_BUILD" && "$@"); return; fi
  local log program status=0
  log=$(mktemp)
  trap 'wine_session_stop; rm -f "'"$log"'"' EXIT
  trap 'exit 130' INT TERM
  wine_session_start
  (cd "$WIN_BUILD" && exec wine "$@" </dev/null >"$log" 2>&1) &
  program=$!
  tail -n +1 -f --pid=$program "$log"
  wait $program || status=$?
  return $status
}
