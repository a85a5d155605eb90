// The lengths that go through the chirp-z pass (primes, and lengths with a prime factor from
// 97 up), our inverse transform beside FFTW's single-precision one planned with FFTW_ESTIMATE
// (planning outside the timing); pocketfft's times come from bench/fft_chirp_scipy.py. Every
// iteration starts from the same random input, restored outside the timing.
// BM_ChirpBaseline runs ours on the baseline kernels. Compare minima of interleaved repetitions:
//   bench_fft_chirp --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
//                   --benchmark_min_time=0.05 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "fft/fft_chirp_transform.hpp"
#include "fft/fft_entry.hpp"
#include "fft/fft_kernels.hpp"
#include "fft/fft_passes.hpp"

namespace {

// Primes (1031 ... 170267); a prime factor from 97 to 167 among many groups (9700 = 2^2 5^2 97,
// 125600 = 2^5 5^2 157, 127000 = 2^3 5^3 127, 128736 = 2^5 3^3 149, 133600 = 2^5 5^2 167,
// 250200 = 2^3 3^2 5^2 139); 2p (2018, 28802, 131074, 259186); pq (72001 = 89 x 809, 259962 =
// 2 3 37 1171); random ones (114524 = 4 x 28631, 129685 = 5 37 701, 138758 = 2 x 69379, 145261
// = 29 x 5009, 148553 = 149 x 997); and 54321, 120002, 203776, 259998 of bench_fft.
constexpr std::int64_t LENGTHS[] = {1031,   4099,   65537,  131101, 170267, 9700,   125600,
                                    127000, 128736, 133600, 250200, 2018,   28802,  131074,
                                    259186, 72001,  259962, 114524, 129685, 138758, 145261,
                                    148553, 54321,  120002, 203776, 259998};

std::vector<std::complex<float>> random_input(std::int64_t n) {
  std::mt19937 gen(static_cast<std::uint32_t>(n));
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<std::complex<float>> x(static_cast<std::size_t>(n));
  for (auto& v : x) {
    const float re = u(gen);
    v = {re, u(gen)};
  }
  return x;
}

void BM_Chirp(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const auto input = random_input(n);
  auto x = input;
  const std::int32_t shape[] = {static_cast<std::int32_t>(n)};
  std::int32_t status = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(x.data(), input.data(), x.size() * sizeof(x[0]));
    state.ResumeTiming();
    keldranor::FFT_ENTRY(keldranor::FftData{reinterpret_cast<char*>(x.data()), 8}, shape,
                         std::nullopt, -1, &status);
    benchmark::DoNotOptimize(x.data());
  }
  if (status != 0) state.SkipWithError("transform refused its work storage");
}

void BM_ChirpBaseline(benchmark::State& state) {
  keldranor::testing::fft_force_path(keldranor::testing::FftPath::baseline);
  BM_Chirp(state);
  keldranor::testing::fft_force_path(keldranor::testing::FftPath::automatic);
}

void BM_ChirpFftw(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const auto input = random_input(n);
  auto* x = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  const fftwf_plan plan =
      fftwf_plan_dft_1d(static_cast<int>(n), x, x, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(x, input.data(), sizeof(fftwf_complex) * n);
    state.ResumeTiming();
    fftwf_execute(plan);
    benchmark::DoNotOptimize(x);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(x);
}

// The pass's own transform of M points alone (forward, its twiddle tables built outside the
// timing), on the path the processor takes, beside FFTW's transform of the same M.
void BM_ChirpTransform(benchmark::State& state) {
  using namespace keldranor::fft_detail;
  const std::int64_t m = state.range(0);
  std::vector<float> tw(static_cast<std::size_t>(twiddle_size(m)));
  std::vector<double> angles(ExactAngles::storage_size(m / 4));
  build_twiddles(m, tw.data(), angles.data());
  const auto input = random_input(m);
  std::vector<float> re(static_cast<std::size_t>(m)), im(re.size());
  const bool wide = keldranor::testing::fft_wide_path_available();
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t k = 0; k < re.size(); ++k) re[k] = input[k].real(), im[k] = input[k].imag();
    state.ResumeTiming();
    (wide ? forward_transform_wide : forward_transform)(re.data(), im.data(), m, tw.data());
    benchmark::DoNotOptimize(re.data());
  }
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void lengths(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : LENGTHS) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", minimum);
}

void BM_ChirpFftwPower(benchmark::State& state) { BM_ChirpFftw(state); }

void powers(benchmark::internal::Benchmark* b) {
  for (const std::int64_t m : {4096, 16384, 262144, 524288}) b->Arg(m);
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", minimum);
}

} // namespace

BENCHMARK(BM_ChirpTransform)->Apply(powers);
BENCHMARK(BM_ChirpFftwPower)->Apply(powers);
BENCHMARK(BM_Chirp)->Apply(lengths);
BENCHMARK(BM_ChirpBaseline)->Apply(lengths);
BENCHMARK(BM_ChirpFftw)->Apply(lengths);

BENCHMARK_MAIN();
