#!/usr/bin/env bash
# The chirp-z pass: its lengths (primes from 7 up and lengths with a prime factor from 97 up) out
# of the transform table of scripts/bench.sh's run (bench_fft's fft.csv, bench/fft_numpy.py's
# fft_numpy.txt: ours against FFTW_ESTIMATE and pocketfft), and the pass's own power-of-two
# transform alone against FFTW's (bench_fft_chirp), minimum of interleaved repetitions, pinned to
# one core. Usage: scripts/bench_fft_chirp.sh [BUILD_DIR] (default build-bench), after
# scripts/bench.sh has timed the transform; BENCH_REPETITIONS (default 10), BENCH_CORE (default
# the last core); BENCH_REPORT_ONLY=1 prints the tables of the last run again.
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
fi

echo
echo "The chirp-z pass's lengths (rows of the transform table above), minimum, us:"
printf "  %8s %10s %10s %10s %8s %8s\n" length ours FFTW-E pocketfft /FFTW /pocket
if [ -f "$out/fft.csv" ]; then
  touch "$out/fft_numpy.txt"
  awk 'function largest_prime(n,   p, f) {
         f = 1
         for (p = 2; p * p <= n; ++p) while (n % p == 0) { f = p; n /= p }
         return n > 1 ? n : f }
    FNR == NR { if ($1 ~ /^[0-9]+$/ && $3 != "-") pocket[$1] = $3; next }
    $1 ~ /^"BM_(Keldranor|Fftw)\/[0-9]+[^"]*_min"$/ {
      name = $1; gsub(/"/, "", name); split(name, part, "/"); t[part[1], part[2] + 0] = $3
      if (part[1] == "BM_Keldranor") lengths[part[2] + 0] = 1 }
    END {
      for (key in lengths) {
        n = key + 0
        p = largest_prime(n)
        if (!(p >= 97 || (p == n && p >= 7))) continue
        o = t["BM_Keldranor", n]; f = t["BM_Fftw", n]; q = (n in pocket) ? pocket[n] : 0
        printf "  %8s %10.1f %10.1f %10s %8.2f %8s\n", n, o, f, q ? sprintf("%.1f", q) : "-",
          o / f, q ? sprintf("%.2f", o / q) : "-" } }' \
    "$out/fft_numpy.txt" FS=, "$out/fft.csv" | sort -n
else
  echo "  (no transform table in $out: run scripts/bench.sh)"
fi
echo "The pass's own transform of M points alone (BM_ChirpTransform) and FFTW_ESTIMATE's, us:"
awk -F, '$1 ~ /^"BM_Chirp(Transform|FftwPower)\/[0-9]+_min"$/ {
    name = $1; gsub(/"/, "", name); sub(/_min$/, "", name); split(name, part, "/")
    t[part[1], part[2]] = $3; m[part[2]] = 1 }
  END { for (n in m) printf "  %8s %10.1f %10.1f %8.2f\n", n, t["BM_ChirpTransform", n],
    t["BM_ChirpFftwPower", n], t["BM_ChirpTransform", n] / t["BM_ChirpFftwPower", n] }' \
  "$out/fft_chirp.csv" | sort -n
