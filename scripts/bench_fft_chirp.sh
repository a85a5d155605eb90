#!/usr/bin/env bash
# The lengths of the chirp-z pass: ours (AVX2 and baseline kernels) against FFTW_ESTIMATE and
# pocketfft (scipy.fft, complex64, one worker), minimum of interleaved repetitions, pinned to
# one core. Usage: scripts/bench_fft_chirp.sh [BUILD_DIR] (default build-bench);
# BENCH_REPETITIONS (default 10), BENCH_CORE (default the last core); BENCH_REPORT_ONLY=1
# prints the table of the last run again. Needs python3-scipy for pocketfft's column.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
reps=${BENCH_REPETITIONS:-10}
core=${BENCH_CORE:-$(($(nproc 2>/dev/null || echo 1) - 1))}
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$core")
out="$build/bench-results"
mkdir -p "$out"
if [ -z "${BENCH_REPORT_ONLY:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_BENCH=ON >/dev/null
  cmake --build "$build" -j 4 --target bench_fft_chirp >/dev/null
  "${pin[@]}" "$build/bench/bench_fft_chirp" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.05 --benchmark_out="$out/fft_chirp.csv" \
    --benchmark_out_format=csv >"$out/fft_chirp.txt" 2>&1
  if /usr/bin/python3 -c "import scipy.fft" >/dev/null 2>&1; then
    "${pin[@]}" /usr/bin/python3 bench/fft_chirp_scipy.py "$reps" >"$out/fft_chirp_scipy.txt"
  else
    rm -f "$out/fft_chirp_scipy.txt"
  fi
fi

echo
echo "The chirp-z pass's lengths (bench_fft_chirp, fft_chirp_scipy.py), minimum, us:"
printf "  %8s %10s %10s %10s %10s %8s %8s\n" length ours baseline FFTW-E pocketfft /FFTW /pocket
touch "$out/fft_chirp_scipy.txt"
awk -F, 'FNR == NR { pocket[$1] = $2; next }
  $1 ~ /_min"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_min$/, "", name)
    split(name, part, "/"); t[part[1], part[2]] = $3
    if (!(part[2] in seen)) { seen[part[2]] = 1; order[++count] = part[2] } }
  END {
    for (i = 1; i <= count; ++i) {
      n = order[i]; o = t["BM_Chirp", n]; f = t["BM_ChirpFftw", n]
      if (o == "") continue
      p = (n in pocket) ? pocket[n] : 0
      printf "  %8s %10.1f %10.1f %10.1f %10s %8.2f %8s\n", n, o, t["BM_ChirpBaseline", n], f,
        p ? sprintf("%.1f", p) : "-", o / f, p ? sprintf("%.2f", o / p) : "-" } }' \
  FS=" " "$out/fft_chirp_scipy.txt" FS=, "$out/fft_chirp.csv" | sort -n
echo "The pass's own transform of M points alone (BM_ChirpTransform) and FFTW_ESTIMATE's, us:"
awk -F, '$1 ~ /^"BM_Chirp(Transform|FftwPower)\/[0-9]+_min"$/ {
    name = $1; gsub(/"/, "", name); sub(/_min$/, "", name); split(name, part, "/")
    t[part[1], part[2]] = $3; m[part[2]] = 1 }
  END { for (n in m) printf "  %8s %10.1f %10.1f %8.2f\n", n, t["BM_ChirpTransform", n],
    t["BM_ChirpFftwPower", n], t["BM_ChirpTransform", n] / t["BM_ChirpFftwPower", n] }' \
  "$out/fft_chirp.csv" | sort -n
