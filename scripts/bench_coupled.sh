#!/usr/bin/env bash
# A coupled run against the same run with prescribed motion: three hours at 20 Hz (216000
# steps) of the floating example's rotor in 11.4 m/s of generated wind, once on the platform of
# examples/floating/ (PLATFORM) and once moved harmonically in surge and pitch, in turn,
# BENCH_REPEATS times (default 5). Prints the minimum and median wall times and their ratio;
# nothing is asserted. Scratch folders go to ${BENCH_TMPDIR:-/tmp}/keldranor-bench-coupled.
# Usage: scripts/bench_coupled.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
run="$build/keldranor-run"
[ -x "$run" ] || { echo "scripts/bench_coupled.sh: build $run first" >&2; exit 2; }
. tools/find-python.sh
pin=()
core=${BENCH_CORE:-$(($(nproc 2>/dev/null || echo 1) - 1))}
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$core")
tmp=${BENCH_TMPDIR:-/tmp}/keldranor-bench-coupled
rm -rf "$tmp"
mkdir -p "$tmp"
src=$(pwd)/examples/floating
# Three hours of wind, 0 to 2 Hz: 43201 samples.
sed 's/^   11.4    0.14    42.0    600.0 /   11.4    0.14    42.0    10800.0 /' "$src/wind.inp" \
  >"$tmp/wind.inp"
grep -q '10800.0' "$tmp/wind.inp" || { echo "scripts/bench_coupled.sh: wind line not found" >&2; exit 2; }
common="WIND = $tmp/wind.inp
TURBINE = $src/turbine.inp
RESULT = run.res
DURATION = 10800
DT = 0.05
HUBPOS = 0 0 90
MODE = 3"
printf '%s\nPLATFORM = %s/platform.txt\n' "$common" "$src" >"$tmp/coupled.txt"
printf '%s\nSURGE = 2.0 100\nPITCH = 4.0 30\n' "$common" >"$tmp/prescribed.txt"
now() { date +%s.%N; }
span() { "$py" -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$@"; }
"$run" -o "$tmp/warm" "$tmp/prescribed.txt" >/dev/null # the wind's first synthesis, the caches
coupled=() prescribed=()
for _ in $(seq "${BENCH_REPEATS:-5}"); do
  t0=$(now)
  "${pin[@]}" "$run" -o "$tmp/prescribed" "$tmp/prescribed.txt" >/dev/null
  t1=$(now)
  "${pin[@]}" "$run" -o "$tmp/coupled" "$tmp/coupled.txt" >/dev/null
  t2=$(now)
  prescribed+=("$(span "$t0" "$t1")") coupled+=("$(span "$t1" "$t2")")
done
"$py" - "${prescribed[*]}" "${coupled[*]}" <<'PY'
import statistics, sys
p = [float(v) for v in sys.argv[1].split()]
c = [float(v) for v in sys.argv[2].split()]
print("3 h at 20 Hz (216000 steps), %d runs each, in turn:" % len(p))
print("  prescribed motion  min %.3f s  median %.3f s" % (min(p), statistics.median(p)))
print("  coupled platform   min %.3f s  median %.3f s" % (min(c), statistics.median(c)))
print("  coupled / prescribed: %.2f (minima), %.2f (medians)"
      % (min(c) / min(p), statistics.median(c) / statistics.median(p)))
PY
