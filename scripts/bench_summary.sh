#!/usr/bin/env bash
# The stand-in's summary against the whole run: a one-second run of the largest generated case
# (TSLEN 10800 s, FMAX 6 Hz, 10 rings: 129600 lines; 20 steps of 0.05 s), the wall time of the
# whole keldranor-run process (start, the library's first call, outputs) and the time of the
# summary's sums over the grid (its lines, the standard deviation over the band and the scatter
# of the mean) that keldranor-run reports under KELDRANOR_SUMMARY_TIMING. Plain and reporting
# runs in turn, BENCH_REPEATS times each (default 15), all on one core (BENCH_CORE, default the
# last): the script pins itself, so that every run it starts stays there. Prints the minima,
# the medians and the summary's share; nothing is asserted. Scratch folders go to
# ${BENCH_TMPDIR:-/tmp}/keldranor-bench-summary.
# Usage: scripts/bench_summary.sh [BUILD_DIR]   (default build)
set -euo pipefail
export LC_ALL=C # a decimal point in EPOCHREALTIME
cd "$(dirname "$0")/.."
build=${1:-build}
run="$(pwd)/$build/keldranor-run"
[ -x "$run" ] || { echo "scripts/bench_summary.sh: build $run first" >&2; exit 2; }
. tools/find-python.sh
core=${BENCH_CORE:-$(($(nproc 2>/dev/null || echo 1) - 1))}
command -v taskset >/dev/null 2>&1 && taskset -cp "$core" $$ >/dev/null
tmp=${BENCH_TMPDIR:-/tmp}/keldranor-bench-summary
rm -rf "$tmp"
mkdir -p "$tmp"
src=$(pwd)/examples/kaimal
sed 's/^   11.4    0.14    42.0    600.0    0.0    2.0 /   11.4    0.14    42.0    10800.0    0.0    6.0 /' \
  "$src/wind.inp" >"$tmp/wind.inp"
grep -q '10800.0    0.0    6.0' "$tmp/wind.inp" ||
  { echo "scripts/bench_summary.sh: wind line not found" >&2; exit 2; }
printf 'WIND = %s\nTURBINE = %s\nRESULT = run.res\nDURATION = 1\nDT = 0.05\nHUBPOS = 0 0 90\nMODE = 3\n' \
  "$tmp/wind.inp" "$src/turbine.inp" >"$tmp/case.txt"
cd "$tmp"
"$run" -o warm case.txt >/dev/null # the caches, the files
plain=() timed=() sums=()
for _ in $(seq "${BENCH_REPEATS:-15}"); do
  t0=$EPOCHREALTIME
  "$run" -o plain case.txt >/dev/null
  t1=$EPOCHREALTIME
  KELDRANOR_SUMMARY_TIMING=1 "$run" -o timed case.txt >/dev/null 2>timed.err
  t2=$EPOCHREALTIME
  plain+=("$t0:$t1") timed+=("$t1:$t2")
  sums+=("$(sed -n 's/^keldranor-run: summary sums \([0-9.e+-]*\) ms$/\1/p' timed.err)")
done
"$py" - "${plain[*]}" "${timed[*]}" "${sums[*]}" "$core" <<'PY'
import statistics, sys
def spans(text):
    out = []
    for pair in text.split():
        a, b = pair.split(":")
        out.append((float(b) - float(a)) * 1e3)
    return out
plain, timed = spans(sys.argv[1]), spans(sys.argv[2])
sums = [float(v) for v in sys.argv[3].split()]
if len(sums) != len(timed):
    sys.exit("scripts/bench_summary.sh: a run did not report its summary's time")
print("Largest case, one second (129600 lines, 20 steps), %d runs of each kind in turn, core %s:"
      % (len(plain), sys.argv[4]))
for name, v in (("whole run, plain", plain), ("whole run, reporting", timed),
                ("summary's sums", sums)):
    print("  %-22s min %7.2f ms  median %7.2f ms" % (name, min(v), statistics.median(v)))
print("  summary's share        %.1f %% (minima), %.1f %% (medians) of the plain run"
      % (100 * min(sums) / min(plain), 100 * statistics.median(sums) / statistics.median(plain)))
PY
