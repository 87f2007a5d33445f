# What the benchmark scripts share (sourced; brings in scripts/lib.sh): a
# running Wine session on the build's prefix, and the clock and median that
# every figure is taken with.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

# The prefix made, a persistent wineserver and Wine's own services started,
# so that no measured run pays for them.
bench_wine_ready() {
  wine_prefix_ready
  wineserver -p 2>/dev/null || true
  wine cmd.exe /c exit >/dev/null 2>&1 || true
}

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
