#!/usr/bin/env bash
# How a sweep's time splits: the bundled 12-run sweep at -j 1 against its 12 runs done one by
# one (in turn, BENCH_REPEATS times, default 5), the stages of the sweep, the coupled DLC 1.2
# sweep of examples/floating at -j of the cores (its wave forces made first, with numpy),
# and --collect of a synthetic sweep of 10000 finished runs.
# Usage: scripts/bench_sweep.sh [BUILD_DIR] [RUNS]   (default build, 10000). Prints times;
# nothing is asserted. Scratch folders go to ${BENCH_TMPDIR:-/tmp}/keldranor-bench-sweep.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-10000}
run="$build/keldranor-run"
[ -x "$run" ] || { echo "scripts/bench_sweep.sh: build $run first" >&2; exit 2; }
. tools/find-python.sh
tmp=${BENCH_TMPDIR:-/tmp}/keldranor-bench-sweep
rm -rf "$tmp"
mkdir -p "$tmp"
now() { date +%s.%N; }
span() { "$py" -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$@"; }

tools/keldranor-sweep -j 1 --run "$run" --prepare -o "$tmp/plan" examples/kaimal/case.txt \
  examples/sweep/sweep.txt >/dev/null
for d in "$tmp"/plan/runs/*; do "$run" --check "$d/case.txt" >/dev/null; done # warm the caches
t0=$(now)
for d in "$tmp"/plan/runs/*; do "$run" --check "$d/case.txt" >/dev/null; done
t1=$(now)
echo "12 checks one by one (keldranor-run --check): $(span "$t0" "$t1") s"
# The sweep's modules compiled once, as Python keeps them beside the modules where it may
# write (tools/keldranor/__pycache__, which git ignores); where PYTHONDONTWRITEBYTECODE is set
# and no such cache is there, every start compiles them again: timed too, with the cache
# moved aside.
cache=tools/keldranor/__pycache__
"$py" -m compileall -q tools/keldranor
# The runs one by one and the whole sweep in turn, so that both see the same machine and run
# the same keldranor-run; the ratio is taken of the minima and of the medians.
solo=() whole=() compiling=()
for _ in $(seq "${BENCH_REPEATS:-5}"); do
  rm -rf "$tmp/solo"
  t0=$(now)
  for d in "$tmp"/plan/runs/*; do "$run" -o "$tmp/solo/$(basename "$d")" "$d/case.txt" >/dev/null; done
  t1=$(now)
  rm -rf "$tmp/sweep"
  tools/keldranor-sweep -j 1 --run "$run" -o "$tmp/sweep" examples/kaimal/case.txt \
    examples/sweep/sweep.txt >/dev/null 2>&1
  t2=$(now)
  rm -rf "$tmp/sweep" "$tmp/pycache"
  mv "$cache" "$tmp/pycache"
  PYTHONDONTWRITEBYTECODE=1 tools/keldranor-sweep -j 1 --run "$run" -o "$tmp/sweep" \
    examples/kaimal/case.txt examples/sweep/sweep.txt >/dev/null 2>&1
  t3=$(now)
  mv "$tmp/pycache" "$cache"
  solo+=("$(span "$t0" "$t1")") whole+=("$(span "$t1" "$t2")") compiling+=("$(span "$t2" "$t3")")
done
"$py" - "${#solo[@]}" "${solo[@]}" "${whole[@]}" "${compiling[@]}" <<'PY'
import statistics, sys
n = int(sys.argv[1])
solo, whole, compiling = ([float(v) for v in sys.argv[2 + k * n:2 + (k + 1) * n]]
                          for k in range(3))
print("12 runs one by one (keldranor-run), %d tries:   min %.2f s, median %.2f s"
      % (n, min(solo), statistics.median(solo)))
print("the whole sweep at -j 1, %d tries:              min %.2f s, median %.2f s"
      % (n, min(whole), statistics.median(whole)))
print("sweep / runs:                                  %.2f (minima), %.2f (medians)"
      % (min(whole) / min(solo), statistics.median(whole) / statistics.median(solo)))
print("the sweep compiling its modules at its start:  min %.2f s, median %.2f s; "
      "over the runs %.2f, %.2f" % (min(compiling), statistics.median(compiling),
                                    min(compiling) / min(solo),
                                    statistics.median(compiling) / statistics.median(solo)))
PY
echo "its stages:"
"$py" bench/sweep_split.py "$run" examples/kaimal/case.txt examples/sweep/sweep.txt \
  "$tmp/split" 1 2>/dev/null | sed 's/^/  /'
# The coupled DLC 1.2 sweep of examples/floating (66 ten-minute runs, each bin in its own sea
# state) at -j of the cores, from a copy with its wave forces made first; BENCH_REPEATS tries.
mkdir -p "$tmp/floating"
cp examples/floating/*.txt examples/floating/*.inp examples/floating/*.py "$tmp/floating/"
"$py" "$tmp/floating/make_waves.py" >/dev/null
cores=$(nproc 2>/dev/null || echo 1)
coupled=()
for _ in $(seq "${BENCH_REPEATS:-5}"); do
  rm -rf "$tmp/coupled"
  t0=$(now)
  tools/keldranor-sweep -j "$cores" --run "$run" -o "$tmp/coupled" "$tmp/floating/case.txt" \
    "$tmp/floating/dlc12.txt" >/dev/null 2>&1 || { echo "the coupled sweep failed" >&2; exit 1; }
  t1=$(now)
  coupled+=("$(span "$t0" "$t1")")
done
"$py" - "$cores" "${coupled[@]}" <<'PY'
import statistics, sys
cores, times = sys.argv[1], [float(v) for v in sys.argv[2:]]
print("coupled DLC 1.2 sweep of examples/floating, 66 runs of 600 s at -j %s, %d tries: "
      "min %.2f s, median %.2f s" % (cores, len(times), min(times), statistics.median(times)))
PY
"$py" bench/synthetic_sweep.py "$tmp/synthetic" "$count" >/dev/null
t0=$(now)
tools/keldranor-sweep --collect "$tmp/synthetic" >/dev/null 2>&1 || true
t1=$(now)
echo "--collect of $count synthetic runs (tables and figures): $(span "$t0" "$t1") s"
