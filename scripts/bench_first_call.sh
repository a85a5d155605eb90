#!/usr/bin/env bash
# The library's first call in a fresh process for the largest generated case (TSLEN 10800 s,
# FMAX 6 Hz, coherence over 10 rings of the 63 m rotor: NT 129601, a transform of 259200
# points) against numpy's float64 synthesis of the same series in process
# (bench/wind_init_numpy.py --whole). Each round starts one fresh process of
# bench/first_call.c (it loads the built library and times its first call: opening the files,
# both readers, the series, the first step) and then one numpy process, both pinned to the
# same core, so that the two see the same machine. Prints the minima and medians over the
# rounds of the call's time and page faults, numpy's time and the ratio, the kernel's share of
# the call's time over all rounds, and the cost of a first touch of fresh memory
# (bench_first_call --touch), from which docs/performance.md derives the page budget.
# Usage: scripts/bench_first_call.sh [BUILD_DIR] (default build-bench). BENCH_FIRST_CALL_RUNS
# sets the rounds (default 20); BENCH_CORE the core (default the last). numpy's column needs
# /usr/bin/python3 with python3-numpy and is left out without it. BENCH_REPORT_ONLY=1 prints
# the table of the last run again. The raw figures are kept in BUILD_DIR/bench-results.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${BENCH_FIRST_CALL_RUNS:-20}
core=${BENCH_CORE:-$(($(nproc 2>/dev/null || echo 1) - 1))}
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$core")
numpy=""
/usr/bin/python3 -c "import numpy" >/dev/null 2>&1 && numpy=/usr/bin/python3
out="$build/bench-results"
ours="$out/first_call.txt" theirs="$out/first_call_numpy.txt" touch="$out/first_touch.txt"

if [ -z "${BENCH_REPORT_ONLY:-}" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j 4 --target bench_first_call >/dev/null
  build_dir=$(cd "$build" && pwd)
  case_dir=$(mktemp -d "${TMPDIR:-/tmp}/keldranor-first-call.XXXXXX")
  trap 'rm -rf "$case_dir"' EXIT
  cp examples/kaimal/turbine.inp "$case_dir/turbine.inp"
  cat >"$case_dir/wind.inp" <<'EOF'
Generated wind: the largest case, coherence over the rotor disc
   -1    0
UMEAN [m/s], TURB, LAMBDA [m], TSLEN [s], FMIN [Hz], FMAX [Hz], ISEED
   11.4    0.16    42.0    10800.0    0.0    6.0    12345
ICOH, NRINT
   1    10
EOF
  mkdir -p "$out"
  : >"$ours"
  : >"$theirs"
  # One round first that is not counted: the first process after a build meets the library's
  # file fresh from the linker (here 15 to 40 ms, most of it in the kernel); a host's
  # installed library has long been on disk.
  for ((i = -1; i < runs; ++i)); do
    # A fresh folder each time: the result file and the traces are new files, as in a run.
    rm -f "$case_dir"/result.out "$case_dir"/fort.*
    (cd "$case_dir" && "${pin[@]}" "$build_dir/bench/bench_first_call" \
      "$build_dir/libkeldranor.so" wind.inp turbine.inp result.out 2>/dev/null) |
      tail -n 1 >>"$ours"
    [ "$i" -lt 0 ] && : >"$ours" && continue
    if [ -n "$numpy" ]; then
      "${pin[@]}" "$numpy" bench/wind_init_numpy.py --whole 10800 6 3 >>"$theirs"
    fi
  done
  for ((i = 0; i < 5; ++i)); do "${pin[@]}" "$build/bench/bench_first_call" --touch 8; done >"$touch"
fi

# min and median of column `col` of a file of numbers
stat_of() { # file column
  sort -g -k "$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR == 0) { print "- -"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print v[1], m }'
}
read -r t_min t_med < <(stat_of "$ours" 1)
read -r f_min f_med < <(stat_of "$ours" 2)
# getrusage counts user and system time by the scheduler's ticks, far coarser than one call:
# only their sums over all the rounds tell the kernel's share.
share=$(awk '{ u += $4; s += $5 } END { if (u + s > 0) printf "%.0f", 100 * s / (u + s); else print "-" }' "$ours")
n=$(wc -l <"$ours")
printf '  %-46s %10s %10s\n' "first call, largest case ($n fresh processes)" minimum median
printf '  %-46s %10.2f %10.2f\n' "ours, fresh process (ms)" "$t_min" "$t_med"
printf '  %-46s %10g %10g\n' "  its minor page faults" "$f_min" "$f_med"
printf '  %-46s %10s\n' "  kernel's share of its time, all rounds (%)" "$share"
if [ -s "$theirs" ]; then
  read -r n_min n_med < <(stat_of "$theirs" 1)
  printf '  %-46s %10.2f %10.2f\n' "numpy float64, in process (ms)" "$n_min" "$n_med"
  awk -v a="$n_min" -v b="$t_min" -v c="$n_med" -v d="$t_med" \
    'BEGIN { printf "  %-46s %10.2f %10.2f\n", "numpy float64 / ours", a / b, c / d }'
fi
if [ -s "$touch" ]; then
  read -r small _ < <(stat_of "$touch" 1)
  read -r huge _ < <(stat_of "$touch" 2)
  printf '  first touch of fresh memory (minimum of 5 x 8 MiB): %.2f us per 4 KiB page, %.1f us per 2 MiB page\n' \
    "$small" "$huge"
fi
