#!/usr/bin/env bash
# Builds and runs the benchmarks, and prints the tables of docs/performance.md: the cost of one
# rotor-load call, the wind initialisation of the largest generated case and its parts, and
# the transform against FFTW (ESTIMATE) and KissFFT by length, with the ratios of one run.
# Installs the Debian packages it needs (libbenchmark-dev, libfftw3-dev, libkissfft-dev).
# Usage: scripts/bench.sh [BUILD_DIR] (default build-bench). BENCH_REPETITIONS sets the
# repetitions of each benchmark (default 10); every figure is the minimum over them.
# A full run takes about ten minutes, four of them KissFFT's single transforms of the
# prime-heavy lengths.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
reps=${BENCH_REPETITIONS:-10}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

out="$build/bench-results"
mkdir -p "$out"
flags=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
       --benchmark_report_aggregates_only=true)
run() { # program, csv name, extra flags...
  local program=$1 name=$2
  shift 2
  "$build/bench/$program" "${flags[@]}" "$@" --benchmark_out="$out/$name.csv" \
    --benchmark_out_format=csv >"$out/$name.txt" 2>&1
}

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
# BENCH_REPORT_ONLY=1 prints the tables of the last run again without running anything.
if [ -z "${BENCH_REPORT_ONLY:-}" ]; then
  scripts/deps.sh bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_BENCH=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target bench_rotor bench_wind_init bench_fft >/dev/null
  run bench_rotor rotor --benchmark_min_time=0.2
  run bench_wind_init wind
  run bench_fft fft --benchmark_filter='BM_(Keldranor|Fftw|KissFft)/' --benchmark_min_time=0.1
fi

# One figure per benchmark, in microseconds: "name value" - the minimum over the repetitions
# where the benchmark computes it, else the median, else the single run.
minima() {
  awk -F, '$1 ~ /^"?BM_/ && $1 !~ /_(mean|stddev|cv)"?$/ {
      name = $1; gsub(/"/, "", name)
      kind = "run"
      if (name ~ /_min$/) kind = "min"; else if (name ~ /_median$/) kind = "median"
      sub(/_(min|median)$/, "", name); sub(/\/iterations:[0-9]+(\/repeats:1)?/, "", name)
      t = $3; unit = $5; gsub(/"/, "", unit)
      if (unit == "ns") t /= 1000; else if (unit == "ms") t *= 1000; else if (unit == "s") t *= 1e6
      value[name, kind] = t; names[name] = 1 }
    END { for (n in names) {
      if ((n, "min") in value) print n, value[n, "min"]
      else if ((n, "median") in value) print n, value[n, "median"]
      else print n, value[n, "run"] } }' "$1" | sort
}

echo
echo "Per call (bench_rotor), median of $reps repetitions:"
minima "$out/rotor.csv" | awk '{ printf "  %-40s %10.3f us per call\n", $1, $2 }'

echo
echo "Wind initialisation by size, NRINT 10 (bench_wind_init), median, ms; phases = synthesis"
echo "less its transform, rest = whole less spectrum, coherence and synthesis:"
minima "$out/wind.csv" | awk '
  BEGIN { split("600 3600 10800 10800", tslen, " "); split("6 6 6 5.999676", fmax, " ")
          split("7201 43201 129601 129594", nt, " ")
          split("GeneratedWindInitialisation KaimalSpectrum Coherence Synthesis Transform", part, " ") }
  { split($1, p, "/"); sub(/^BM_/, "", p[1]); sub(/.*:/, "", p[2]); t[p[1], p[2] + 1] = $2 / 1000 }
  END {
    printf "  %6s %9s %7s %8s %9s %10s %10s %10s %8s\n", "TSLEN", "FMAX", "NT", "whole", "spectrum",
           "coherence", "phases", "transform", "rest"
    for (i = 1; i <= 4; ++i) {
      w = t[part[1], i]; k = t[part[2], i]; c = t[part[3], i]; s = t[part[4], i]; f = t[part[5], i]
      printf "  %6s %9s %7s %8.2f %9.2f %10.2f %10.2f %10.2f %8.2f\n", tslen[i], fmax[i], nt[i], w, k,
             c, s - f, f, w - k - c - s }
  }'

echo
echo "Transform by length (bench_fft), minimum of $reps repetitions (KissFFT's prime-heavy"
echo "lengths: one transform), microseconds:"
minima "$out/fft.csv" | awk '
  { split($1, p, "/"); who = p[1]; n = p[2]; t[who, n] = $2; lengths[n] = 1 }
  END {
    printf "  %8s %11s %11s %13s %9s %11s\n", "length", "ours", "FFTW", "KissFFT", "ours/FFTW", "Kiss/ours"
    count = 0
    for (n in lengths) order[++count] = n + 0
    for (i = 2; i <= count; ++i) for (j = i; j > 1 && order[j - 1] > order[j]; --j) {
      s = order[j]; order[j] = order[j - 1]; order[j - 1] = s }
    for (i = 1; i <= count; ++i) {
      n = order[i]; o = t["BM_Keldranor", n]; f = t["BM_Fftw", n]; k = t["BM_KissFft", n]
      printf "  %8d %11.1f %11.1f %13.1f %9.2f %11.1f\n", n, o, f, k, o / f, k / o }
  }'
echo
echo "CSV files in $out"
