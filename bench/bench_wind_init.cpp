// The wind preparation of the first call for generated cases of growing size up to the largest:
// 600 s, 3600 s and 10800 s up to FMAX = 6 Hz (NT = 7201, 43201 and 129601; transforms of
// 14400, 86400 and 259200 points), with rotor coherence over ten rings, and the largest with
// FMAX = 5.999676 Hz (NT = 129594, a transform of 259186 = 2 x 129593 points, a long prime).
// Reads the wind specification file, builds the Kaimal spectrum and the coherence factor,
// synthesises the series and echoes the wind specification to the result file. The parts of
// the work are timed on their own beside it: spectrum, coherence, synthesis (phases,
// amplitudes and scaling around the transform) and the transform; the rest of the
// initialisation is the whole less these. For comparison, the same synthesis as a plain C++
// program would write it: the C library's float functions, one loop per step, and FFTW's
// single-precision transform planned with FFTW_ESTIMATE (planning included, as in a program
// that makes one series). Each benchmark reports the minimum of its repetitions too.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fft/fft_entry.hpp"
#include "model/records.hpp"
#include "platform/channels.hpp"
#include "wind/kaimal.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"
#include "support/wind_file.hpp"
#include "wind/read_wind_input.hpp"
#include "wind/spacoh.hpp"
#include "wind/timgen.hpp"

namespace {

using namespace keldranor;

constexpr float UMEAN = 11.4f, TURB = 0.16f, LAMBDA = 42.0f;
constexpr std::int32_t NRINT = 10;
constexpr float RADIUS = 63.0f;

// The benchmark argument is the index of the case; the texts are the file's.
struct Size {
  float tslen;
  const char* tslen_text;
  const char* fmax_text;
  float fmax;
};
constexpr Size SIZES[] = {{600.0f, "600", "6.0", 6.0f},
                          {3600.0f, "3600", "6.0", 6.0f},
                          {10800.0f, "10800", "6.0", 6.0f},
                          {10800.0f, "10800", "5.999676", 5.999676f}};
constexpr int NSIZES = 4;

struct Case {
  std::string dir;
  std::string wind_file[NSIZES];
  std::string result_file;
};

const Case& generated_cases() {
  static const Case c = [] {
    Case k{keldranor::test_support::make_scratch_dir("keldranor-bench-wind").string(), {}, ""};
    if (k.dir.empty()) return k;
    k.result_file = k.dir + "/result.out";
    for (int i = 0; i < NSIZES; ++i) {
      k.wind_file[i] = k.dir + "/wind" + std::to_string(i) + ".dat";
      test_support::GeneratedWindFile g;
      g.title = "Generated wind, coherence over the rotor disc";
      g.spectrum_labels = "UMEAN TURB LAMBDA TSLEN FMIN FMAX ISEED";
      g.spectrum_line = std::string("11.4 0.16 42.0 ") + SIZES[i].tslen_text + " 0.0 " +
                        SIZES[i].fmax_text + " 12345";
      g.ICOH = 1;
      g.NRINT = NRINT;
      test_support::write_file(k.wind_file[i], test_support::generated_wind_file(g));
    }
    return k;
  }();
  return c;
}

// NT and DF as the wind reader forms them.
std::int32_t sample_count(int which, float& DF) {
  DF = 0.5f / SIZES[which].tslen;
  return static_cast<std::int32_t>(std::floor(SIZES[which].fmax / DF + 0.5f)) + 1;
}

void BM_GeneratedWindInitialisation(benchmark::State& state) {
  const Case& c = generated_cases();
  const auto which = static_cast<int>(state.range(0));
  if (c.dir.empty()) {
    state.SkipWithError("cannot create a temporary directory");
    return;
  }
  ROTOR_DATA.RADIUS = RADIUS;
  std::int32_t status = 0;
  for (auto _ : state) {
    // The reader starts from the first line of the file: reopen both channels every time.
    state.PauseTiming();
    if (channel_open(UNIT_WIND_FILE, c.wind_file[which], OpenMode::must_exist) != 0 ||
        channel_open(UNIT_RESULT_FILE, c.result_file, OpenMode::replace) != 0) {
      state.SkipWithError("cannot open the case files");
      break;
    }
    state.ResumeTiming();
    READ_WIND_INPUT(WIND_SERIES.NT, WIND_SERIES.TIME, WIND_SERIES.UWIND, CONTROL_DATA, ROTOR_DATA,
                    UNIT_WIND_FILE, UNIT_RESULT_FILE, status);
    benchmark::DoNotOptimize(WIND_SERIES.UWIND[WIND_SERIES.NT - 1]);
    if (status != 0) {
      state.SkipWithError("READ_WIND_INPUT failed");
      break;
    }
  }
  channel_close(UNIT_WIND_FILE);
  channel_close(UNIT_RESULT_FILE);
}

void BM_KaimalSpectrum(benchmark::State& state) {
  float DF = 0;
  const std::int32_t NT = sample_count(static_cast<int>(state.range(0)), DF);
  std::vector<float> spectrum(2 * static_cast<std::size_t>(NT));
  std::int32_t status = 0;
  for (auto _ : state) {
    KAIMAL(0.0f, NT, DF, UMEAN, TURB, LAMBDA, spectrum.data(), status);
    benchmark::DoNotOptimize(spectrum.data());
  }
}

void BM_Coherence(benchmark::State& state) {
  float DF = 0;
  const std::int32_t NT = sample_count(static_cast<int>(state.range(0)), DF);
  std::vector<float> spectrum(2 * static_cast<std::size_t>(NT)), factor(NT);
  std::int32_t status = 0;
  KAIMAL(0.0f, NT, DF, UMEAN, TURB, LAMBDA, spectrum.data(), status);
  for (auto _ : state) {
    SPACOH(RADIUS, NRINT, NT, LAMBDA, UMEAN, spectrum.data(), factor.data(), status);
    benchmark::DoNotOptimize(factor.data());
  }
}

// TIMGEN as a whole: phases, amplitudes, the transform and the scaling.
void BM_Synthesis(benchmark::State& state) {
  float DF = 0;
  const std::int32_t NT = sample_count(static_cast<int>(state.range(0)), DF);
  std::vector<float> spectrum(2 * static_cast<std::size_t>(NT)), uwind(NT);
  std::int32_t status = 0;
  KAIMAL(0.0f, NT, DF, UMEAN, TURB, LAMBDA, spectrum.data(), status);
  for (auto _ : state) {
    TIMGEN(NT, 12345, DF, spectrum.data(), uwind.data(), status);
    benchmark::DoNotOptimize(uwind.data());
  }
}

// The transform of TIMGEN alone, 2 (NT - 1) points.
void BM_Transform(benchmark::State& state) {
  float DF = 0;
  const std::int32_t NT = sample_count(static_cast<int>(state.range(0)), DF);
  const std::int32_t shape[] = {2 * (NT - 1)};
  std::vector<std::complex<float>> x(static_cast<std::size_t>(shape[0]), {0.25f, -0.5f});
  std::int32_t status = 0;
  for (auto _ : state) {
    FFT_ENTRY({reinterpret_cast<char*>(x.data()), 8}, shape, std::nullopt, -1, &status);
    benchmark::DoNotOptimize(x.data());
  }
}

// The plain program: spectrum, coherence over the rings, phases, amplitudes, the transform of
// 2 (NT - 1) points, the scaling and the mean, into a series of NT samples.
void BM_PlainFftwSynthesis(benchmark::State& state) {
  float DF = 0;
  const std::int32_t NT = sample_count(static_cast<int>(state.range(0)), DF);
  const std::int32_t NF = 2 * (NT - 1);
  std::vector<float> uwind(NT);
  for (auto _ : state) {
    std::vector<float> f(NT), S(NT), factor(NT, 0.0f), phase(NT);
    const float L = 8.1f * LAMBDA, sigma = (0.75f * UMEAN + 5.6f) * TURB;
    const float A = 4.0f * sigma * sigma * L / UMEAN;
    for (std::int32_t k = 0; k < NT; ++k) {
      f[k] = static_cast<float>(k) * DF;
      S[k] = A / std::pow(1.0f + 6.0f * f[k] * L / UMEAN, 5.0f / 3.0f);
    }
    const float dR = RADIUS / NRINT;
    for (std::int32_t ring = 0; ring < NRINT; ++ring) {
      const float r = (static_cast<float>(ring) + 0.5f) * dR, y = 0.12f * r / L;
      for (std::int32_t k = 0; k < NT; ++k) {
        const float x = f[k] * r / UMEAN;
        factor[k] += std::sqrt(std::exp(-12.0f * std::sqrt(x * x + y * y))) * dR / RADIUS;
      }
    }
    std::mt19937 generator(12345);
    for (std::int32_t k = 1; k < NT; ++k) {
      phase[k] = static_cast<float>(generator() >> 8) * 0x1p-24f * 6.2831855f;
    }
    fftwf_complex* c = fftwf_alloc_complex(static_cast<std::size_t>(NF));
    fftwf_plan plan = fftwf_plan_dft_1d(NF, c, c, FFTW_BACKWARD, FFTW_ESTIMATE);
    std::fill(reinterpret_cast<float*>(c), reinterpret_cast<float*>(c + NF), 0.0f);
    for (std::int32_t k = 1; k < NT; ++k) {
      const float a = std::sqrt(2.0f * S[k] * factor[k]);
      c[k][0] = a * std::cos(phase[k]);
      c[k][1] = a * std::sin(phase[k]);
    }
    fftwf_execute(plan);
    const float g = std::sqrt(DF);
    for (std::int32_t j = 0; j < NT; ++j) uwind[j] = g * c[j][0] + UMEAN;
    fftwf_destroy_plan(plan);
    fftwf_free(c);
    benchmark::DoNotOptimize(uwind.data());
  }
}

void all_sizes(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < NSIZES; ++i) b->Arg(i);
  b->ArgName("size")->Unit(benchmark::kMillisecond)->UseRealTime();
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_GeneratedWindInitialisation)->Apply(all_sizes);
BENCHMARK(BM_KaimalSpectrum)->Apply(all_sizes);
BENCHMARK(BM_Coherence)->Apply(all_sizes);
BENCHMARK(BM_Synthesis)->Apply(all_sizes);
BENCHMARK(BM_Transform)->Apply(all_sizes);
BENCHMARK(BM_PlainFftwSynthesis)->Apply(all_sizes);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string& dir = generated_cases().dir;
  if (!dir.empty()) keldranor::test_support::remove_tree(dir);
  return 0;
}
