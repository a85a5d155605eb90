#!/usr/bin/env bash
# How a sweep's time splits: the bundled 12-run sweep at -j 1 against its 12 runs done one by
# one, the stages of the sweep, and --collect of a synthetic sweep of 10000 finished runs.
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

tools/keldranor-sweep -j 1 --prepare -o "$tmp/plan" examples/kaimal/case.txt \
  examples/sweep/sweep.txt >/dev/null
t0=$(now)
for d in "$tmp"/plan/runs/*; do "$run" -o "$tmp/solo/$(basename "$d")" "$d/case.txt" >/dev/null; done
t1=$(now)
for d in "$tmp"/plan/runs/*; do "$run" --check "$d/case.txt" >/dev/null; done
t2=$(now)
echo "12 runs one by one (keldranor-run):          $(span "$t0" "$t1") s"
echo "12 checks one by one (keldranor-run --check): $(span "$t1" "$t2") s"
for i in 1 2 3; do
  t0=$(now)
  tools/keldranor-sweep -j 1 -o "$tmp/sweep$i" examples/kaimal/case.txt \
    examples/sweep/sweep.txt >/dev/null 2>&1
  t1=$(now)
  echo "the whole sweep, -j 1, try $i:                $(span "$t0" "$t1") s"
done
echo "its stages:"
"$py" bench/sweep_split.py "$run" examples/kaimal/case.txt examples/sweep/sweep.txt \
  "$tmp/split" 1 2>/dev/null | sed 's/^/  /'
"$py" bench/synthetic_sweep.py "$tmp/synthetic" "$count" >/dev/null
t0=$(now)
tools/keldranor-sweep --collect "$tmp/synthetic" >/dev/null 2>&1 || true
t1=$(now)
echo "--collect of $count synthetic runs (tables and figures): $(span "$t0" "$t1") s"
