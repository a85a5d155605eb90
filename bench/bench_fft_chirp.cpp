// The chirp-z pass's own power-of-two transform of M points alone (forward, its twiddle tables
// built outside the timing), on the path the processor takes, beside FFTW's single-precision
// transform of the same M planned with FFTW_ESTIMATE (planning outside the timing). The pass's
// lengths themselves, ours against FFTW and pocketfft, are rows of bench_fft's table. Compare
// minima of interleaved repetitions:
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
#include "fft/fft_passes.hpp"

namespace {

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

void BM_ChirpFftwPower(benchmark::State& state) {
  const std::int64_t m = state.range(0);
  const auto input = random_input(m);
  auto* x = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * m));
  const fftwf_plan plan =
      fftwf_plan_dft_1d(static_cast<int>(m), x, x, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(x, input.data(), sizeof(fftwf_complex) * m);
    state.ResumeTiming();
    fftwf_execute(plan);
    benchmark::DoNotOptimize(x);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(x);
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void powers(benchmark::internal::Benchmark* b) {
  for (const std::int64_t m : {4096, 16384, 262144, 524288}) b->Arg(m);
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", minimum);
}

} // namespace

BENCHMARK(BM_ChirpTransform)->Apply(powers);
BENCHMARK(BM_ChirpFftwPower)->Apply(powers);

BENCHMARK_MAIN();
