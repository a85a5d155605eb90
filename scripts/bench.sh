#!/usr/bin/env bash
# Builds and runs the benchmarks, and prints the tables of docs/performance.md: the cost of one
# rotor-load call; the wind initialisation by size and its parts; the first call of the
# generated cases against numpy in process and against a plain C++ program with FFTW, and the
# largest one's in a fresh process (scripts/bench_first_call.sh); the transform by length
# against FFTW (ESTIMATE), KissFFT, numpy and pocketfft, and the chirp-z pass's lengths
# (scripts/bench_fft_chirp.sh); and how a sweep's time
# splits (scripts/bench_sweep.sh); a 3-hour coupled run against the same run with prescribed
# motion (scripts/bench_coupled.sh); the stand-in's summary in a one-second run of the largest
# case (scripts/bench_summary.sh). Installs the Debian packages it needs (libbenchmark-dev,
# libfftw3-dev, libkissfft-dev, python3-scipy). numpy's figures need /usr/bin/python3 with
# python3-numpy and are left out without it; pocketfft's also need python3-scipy.
# Usage: scripts/bench.sh [BUILD_DIR] (default build-bench). BENCH_REPETITIONS sets the
# repetitions of each benchmark (default 10); every figure is the minimum over them.
# BENCH_CORE (default: the last core) is the core that every timing is pinned to, with taskset
# where it exists. A full run takes about fifteen minutes, four of them KissFFT's single
# transforms of the prime-heavy lengths.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
reps=${BENCH_REPETITIONS:-10}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
core=${BENCH_CORE:-$(($(nproc 2>/dev/null || echo 1) - 1))}
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$core")
numpy=""
/usr/bin/python3 -c "import numpy" >/dev/null 2>&1 && numpy=/usr/bin/python3

out="$build/bench-results"
mkdir -p "$out"
flags=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
       --benchmark_report_aggregates_only=true)
run() { # program, csv name, extra flags...
  local program=$1 name=$2
  shift 2
  "${pin[@]}" "$build/bench/$program" "${flags[@]}" "$@" --benchmark_out="$out/$name.csv" \
    --benchmark_out_format=csv >"$out/$name.txt" 2>&1
}

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
# BENCH_REPORT_ONLY=1 prints the tables of the last run again without running anything.
if [ -z "${BENCH_REPORT_ONLY:-}" ]; then
  scripts/deps.sh bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_BENCH=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target bench_rotor bench_wind_init bench_fft \
    keldranor-run >/dev/null
  run bench_rotor rotor --benchmark_min_time=0.2
  run bench_wind_init wind
  run bench_fft fft --benchmark_filter='BM_(Keldranor|Fftw|KissFft|RotationChain)/' \
    --benchmark_min_time=0.1
  if [ -n "$numpy" ]; then
    "${pin[@]}" "$numpy" bench/wind_init_numpy.py "$reps" >"$out/wind_numpy.txt"
    "${pin[@]}" "$numpy" bench/fft_numpy.py "$reps" >"$out/fft_numpy.txt"
  else
    rm -f "$out/wind_numpy.txt" "$out/fft_numpy.txt"
  fi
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
echo "Wind initialisation by size, NRINT 10 (bench_wind_init), minimum, ms; phases = synthesis"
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
echo
echo "First call of the generated cases against numpy in process (bench/wind_init_numpy.py) and"
echo "a plain C++ program with FFTW (BM_PlainFftwSynthesis), minimum, ms:"
{
  minima "$out/wind.csv" | sed -n 's/^BM_\(GeneratedWindInitialisation\|PlainFftwSynthesis\)\/size:\([0-9]*\)[^ ]* /\1 \2 /p'
  [ -f "$out/wind_numpy.txt" ] && awk 'NR > 1 { print "numpy_" $1, NR <= 5 ? NR - 2 : NR - 6, $5 * 1000 }' \
    "$out/wind_numpy.txt"
} | awk '
  BEGIN { split("600 3600 10800 10800", tslen, " "); split("6 6 6 5.999676", fmax, " ") }
  { t[$1, $2 + 1] = $3 / 1000 }
  END {
    printf "  %6s %9s %8s %10s %10s %10s %10s %10s %10s\n", "TSLEN", "FMAX", "ours", "numpy64",
           "numpy32", "plain C++", "np64/ours", "np32/ours", "C++/ours"
    for (i = 1; i <= 4; ++i) {
      o = t["GeneratedWindInitialisation", i]; c = t["PlainFftwSynthesis", i]
      n64 = t["numpy_float64", i]; n32 = t["numpy_float32", i]
      if (n64 == "") printf "  %6s %9s %8.2f %10s %10s %10.2f %10s %10s %10.2f\n", tslen[i], fmax[i],
                             o, "-", "-", c, "-", "-", c / o
      else printf "  %6s %9s %8.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", tslen[i], fmax[i],
                  o, n64, n32, c, n64 / o, n32 / o, c / o }
  }'

echo
echo "The first call in a fresh process, largest case (scripts/bench_first_call.sh), pinned:"
scripts/bench_first_call.sh "$build"

echo
echo "Transform by length (bench_fft; numpy and pocketfft, scipy.fft with complex64 input and one"
echo "worker: bench/fft_numpy.py), minimum of $reps repetitions"
echo "(KissFFT's prime-heavy lengths: one transform), microseconds; chain: the rotation"
echo "recurrence alone for as many steps as the transform takes, pass 1: as many as its first"
echo "pass takes (BM_RotationChain):"
{
  minima "$out/fft.csv"
  [ -f "$out/fft_numpy.txt" ] && awk '$1 ~ /^[0-9]+$/ { print "numpy/" $1, $2
                                                          if ($3 != "-") print "pocketfft/" $1, $3 }' \
    "$out/fft_numpy.txt"
} | awk '
  { split($1, p, "/"); who = p[1]; n = p[2]
    if (who == "BM_RotationChain" && p[3] == "1") who = "first"
    t[who, n] = $2; if (who == "BM_Keldranor") lengths[n] = 1 }
  END {
    printf "  %8s %11s %11s %13s %11s %11s %9s %9s %11s %11s %9s %11s %9s %11s\n", "length",
           "ours", "FFTW", "KissFFT", "numpy", "pocketfft", "ours/FFTW", "ours/np", "ours/pocket",
           "Kiss/ours", "chain", "chain/FFTW", "pass 1", "pass1/FFTW"
    count = 0
    for (n in lengths) order[++count] = n + 0
    for (i = 2; i <= count; ++i) for (j = i; j > 1 && order[j - 1] > order[j]; --j) {
      s = order[j]; order[j] = order[j - 1]; order[j - 1] = s }
    for (i = 1; i <= count; ++i) {
      n = order[i]; o = t["BM_Keldranor", n]; f = t["BM_Fftw", n]; k = t["BM_KissFft", n]
      np = t["numpy", n]; pf = t["pocketfft", n]; c = t["BM_RotationChain", n]; c1 = t["first", n]
      nps = np == "" ? "-" : sprintf("%.1f", np); onp = np == "" ? "-" : sprintf("%.2f", o / np)
      pfs = pf == "" ? "-" : sprintf("%.1f", pf); opf = pf == "" ? "-" : sprintf("%.2f", o / pf)
      printf "  %8d %11.1f %11.1f %13.1f %11s %11s %9.2f %9s %11s %11.1f %9.1f %11.2f %9.1f %11.2f\n",
             n, o, f, k, nps, pfs, o / f, onp, opf, k / o, c, c / f, c1, c1 / f }
  }'
BENCH_REPETITIONS="$reps" BENCH_CORE="$core" scripts/bench_fft_chirp.sh "$build"
echo
echo "CSV files in $out"
if [ -z "${BENCH_REPORT_ONLY:-}" ]; then
  echo
  echo "How a sweep's time splits (scripts/bench_sweep.sh, not pinned: its figures are drawn side"
  echo "by side):"
  scripts/bench_sweep.sh "$build" | sed 's/^/  /'
  echo
  echo "A coupled run against the same run with prescribed motion (scripts/bench_coupled.sh,"
  echo "pinned, the two in turn):"
  scripts/bench_coupled.sh "$build" | sed 's/^/  /'
  echo
  echo "The stand-in's summary in a one-second run of the largest case (scripts/bench_summary.sh,"
  echo "pinned, plain runs and runs that report the summary's time in turn):"
  scripts/bench_summary.sh "$build" | sed 's/^/  /'
fi
