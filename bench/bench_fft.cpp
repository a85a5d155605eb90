// The inverse transform at the lengths of long wind series, beside FFTW's single-precision
// transform (FFTW_ESTIMATE, planning outside the timing) and KissFFT, so that the ratios come
// out of one run (numpy's and pocketfft's transforms: bench/fft_numpy.py). BM_KeldranorBaseline
// runs our transform with the baseline kernels even where the processor has AVX2. Every iteration
// starts from the same random input, restored outside the timing; our transform includes its
// scaling by sqrt(1/N). On a shared machine compare the minima of interleaved repetitions:
//   bench_fft --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//             --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fft.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fft/fft_entry.hpp"
#include "fft/fft_factor.hpp"
#include "fft/fft_kernels.hpp"
#include "fft/fft_passes.hpp"

namespace {

using keldranor::FftData;

// Lengths from 1000 up: smooth ones of long wind series (4800 is the bundled Kaimal case's),
// powers of two, primes, lengths with a prime factor from 97 to 169 among many groups (the
// chirp-z pass inside a mixed-radix transform), 2 p, p q, and lengths drawn at random. 1031,
// 3001, 4099, 10007, 14401, 65537, 100003, 130003, 131101 and 170267 are prime (65537 and
// 131101 just above a power of two, which needs the longest convolution for their size: 2^18
// and 2^19 points); 1763 = 41 x 43, 13717 = 11 x 29 x 43 and 32568 = 2^3 3 23 59 run the
// general odd kernel with factors from 23 to 59; 2018 = 2 x 1009, 28802 = 2 x 14401, 54321 = 3
// x 19 x 953, 72001 = 89 x 809, 120002 = 2 x 29 x 2069, 131074 = 2 x 65537, 259186 = 2 x
// 129593, 259962 = 2 x 3 x 37 x 1171, 259998 = 2 x 3 x 17 x 2549. 9700 = 2^2 5^2 97, 125600 =
// 2^5 5^2 157, 127000 = 2^3 5^3 127, 128736 = 2^5 3^3 149, 133600 = 2^5 5^2 167 and 250200 =
// 2^3 3^2 5^2 139 have a prime from 97 to 169 among many groups, 138400 = 2^5 5^2 173 and
// 203776 = 1024 x 199 one just above.
constexpr std::int64_t LENGTHS[] = {
    1000,   1024,   1031,   1763,   1800,   2018,   2401,   3001,   4096,   4099,   4800,
    9700,   10007,  13717,  14400,  14401,  16384,  28800,  28802,  32568,  54321,  64800,
    65536,  65537,  72001,  86400,  100003, 114524, 120002, 125600, 127000, 128736, 129600,
    129685, 130000, 130003, 131072, 131074, 131101, 133600, 138400, 138758, 145261, 148553,
    170267, 203776, 250200, 259186, 259200, 259962, 259998};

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

void BM_Keldranor(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const auto input = random_input(n);
  auto x = input;
  const std::int32_t shape[] = {static_cast<std::int32_t>(n)};
  std::int32_t status = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(x.data(), input.data(), x.size() * sizeof(x[0]));
    state.ResumeTiming();
    keldranor::FFT_ENTRY(FftData{reinterpret_cast<char*>(x.data()), 8}, shape, std::nullopt, -1,
                         &status);
    benchmark::DoNotOptimize(x.data());
  }
  if (status != 0) state.SkipWithError("transform refused its work storage");
}

void BM_KeldranorBaseline(benchmark::State& state) {
  keldranor::testing::fft_force_path(keldranor::testing::FftPath::baseline);
  BM_Keldranor(state);
  keldranor::testing::fft_force_path(keldranor::testing::FftPath::automatic);
}

void BM_Fftw(benchmark::State& state) {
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

void BM_KissFft(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const auto input = random_input(n);
  std::vector<kiss_fft_cpx> in(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
  const kiss_fft_cfg cfg = kiss_fft_alloc(static_cast<int>(n), 1, nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(in.data(), input.data(), sizeof(kiss_fft_cpx) * n);
    state.ResumeTiming();
    kiss_fft(cfg, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  kiss_fft_free(cfg);
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// A prime factor p through the general odd kernel (method 0) or the chirp-z pass (method 1),
// in one group (n = p) and in 64 groups with rotations (n = 64 p): where the chirp-z pass
// becomes the faster is the threshold between them.
void BM_PrimeFactor(benchmark::State& state) {
  const auto p = static_cast<std::int32_t>(state.range(0));
  const bool chirp = state.range(1) != 0;
  const auto n = static_cast<std::int32_t>(p * state.range(2));
  const auto input = random_input(n);
  auto x = input;
  const std::int32_t shape[] = {n};
  std::int32_t status = 0;
  keldranor::testing::fft_chirp_from(chirp ? p : std::numeric_limits<std::int32_t>::max());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(x.data(), input.data(), x.size() * sizeof(x[0]));
    state.ResumeTiming();
    keldranor::FFT_ENTRY(FftData{reinterpret_cast<char*>(x.data()), 8}, shape, std::nullopt, -1,
                         &status);
    benchmark::DoNotOptimize(x.data());
  }
  keldranor::testing::fft_chirp_from(0);
  if (status != 0) state.SkipWithError("transform refused its work storage");
}

// Steps of the rotation recurrence that a one-dimensional transform of n points takes: L' - 1
// in each pass but the last, about L' / 2 in a radix-2 pass (the mirror rule).
std::int64_t recurrence_steps(std::int32_t n) {
  std::int32_t factors[32], count = 0, square = 0;
  keldranor::fft_detail::factor_length(n, factors, count, square);
  std::int64_t span = n, steps = 0;
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    span /= factors[i];
    steps += factors[i] == 2 ? span / 2 : span - 1;
  }
  return steps;
}

// Steps of the first pass alone: the longest chain, and the one no other pass can run beside
// without a table of rotations of order n.
std::int64_t first_pass_steps(std::int32_t n) {
  std::int32_t factors[32], count = 0, square = 0;
  keldranor::fft_detail::factor_length(n, factors, count, square);
  if (count < 2) return 0;
  const std::int64_t span = n / factors[0];
  return factors[0] == 2 ? span / 2 : span - 1;
}

// The recurrence alone, step after dependent step, for as many steps as the transform of n
// points takes (or its first pass, first_pass = 1): every rotation of a pass comes from the
// one before it, so the first pass's chain is a floor under the transform's time, and all
// passes' chains one after the other what they cost when run in turn.
void BM_RotationChain(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::int64_t steps = state.range(1) != 0 ? first_pass_steps(n) : recurrence_steps(n);
  const float x = -3.1415927f / static_cast<float>(n);
  const keldranor::fft_detail::RotationStep step{2.0f * std::sin(x) * std::sin(x),
                                                 std::sin(2.0f * x)};
  for (auto _ : state) {
    keldranor::fft_detail::RotationRecurrence rec(step, 1.0, 0.0);
    for (std::int64_t k = 0; k < steps; ++k) rec.advance();
    benchmark::DoNotOptimize(rec.c());
  }
  // A label, not a counter: the CSV report wants the same counters in every benchmark.
  state.SetLabel(std::to_string(steps) + " steps");
}

void prime_factors(benchmark::internal::Benchmark* b) {
  for (const std::int64_t groups : {1, 64, 1024}) {
    for (const std::int64_t p : {37, 71, 97, 127, 151, 163, 173, 181, 191, 199, 211, 227, 251, 307,
                                 401, 503, 701, 1009, 2003}) {
      for (const std::int64_t method : {0, 1}) b->Args({p, method, groups});
    }
  }
  b->ArgNames({"p", "chirp", "groups"});
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", minimum);
}

void lengths(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : LENGTHS) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", minimum);
}

void chain_lengths(benchmark::internal::Benchmark* b) {
  for (const std::int64_t first : {0, 1}) {
    for (const std::int64_t n : LENGTHS) b->Args({n, first});
  }
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", minimum);
}

} // namespace

// Largest prime factor of n.
std::int64_t largest_prime_factor(std::int64_t n) {
  std::int64_t largest = 1;
  for (std::int64_t d = 2; d * d <= n; ++d) {
    while (n % d == 0) {
      largest = d;
      n /= d;
    }
  }
  return n > 1 ? n : largest;
}

// KissFFT transforms a long prime factor directly, in order p^2: at the prime-heavy lengths one
// transform takes from a second to minutes, so those are timed once.
void kissfft_lengths(benchmark::internal::Benchmark* b, bool long_primes) {
  for (const std::int64_t n : LENGTHS) {
    if ((largest_prime_factor(n) > 1000) == long_primes) b->Arg(n);
  }
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", minimum);
  if (long_primes) b->Iterations(1)->Repetitions(1);
}

BENCHMARK(BM_Keldranor)->Apply(lengths);
BENCHMARK(BM_KeldranorBaseline)->Apply(lengths);
BENCHMARK(BM_Fftw)->Apply(lengths);
BENCHMARK(BM_KissFft)->Apply([](auto* b) { kissfft_lengths(b, false); });
BENCHMARK(BM_KissFft)->Apply([](auto* b) { kissfft_lengths(b, true); });
BENCHMARK(BM_PrimeFactor)->Apply(prime_factors);
BENCHMARK(BM_RotationChain)->Apply(chain_lengths);

BENCHMARK_MAIN();
