// The wind preparation of the first call for the largest generated case: 3600 s at 1/36 s
// (FMAX = 18 Hz, NT = 129601, a transform of 259200 points), with rotor coherence over ten
// rings. Reads the wind specification file, builds the Kaimal spectrum and the coherence
// factor, synthesises the series and echoes the wind specification to the result file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/records.hpp"
#include "platform/channels.hpp"
#include "support/scratch.hpp"
#include "wind/read_wind_input.hpp"

namespace {

using namespace keldranor;

struct Case {
  std::string dir;
  std::string wind_file;
  std::string result_file;
};

const Case& largest_generated_case() {
  static const Case c = [] {
    Case k{keldranor::test_support::make_scratch_dir("keldranor-bench-wind").string(), "", ""};
    if (k.dir.empty()) return k;
    k.wind_file = k.dir + "/wind.dat";
    k.result_file = k.dir + "/result.out";
    std::ofstream wind(k.wind_file);
    wind << "Generated wind, one hour, coherence over the rotor disc\n"
            "-1 0\n"
            "UMEAN TURB LAMBDA TSLEN FMIN FMAX ISEED\n"
            "11.4 0.16 42.0 3600.0 0.0 18.0 12345\n"
            "ICOH NRINT\n"
            "1 10\n";
    return k;
  }();
  return c;
}

void BM_GeneratedWindInitialisation(benchmark::State& state) {
  const Case& c = largest_generated_case();
  if (c.dir.empty()) {
    state.SkipWithError("cannot create a temporary directory");
    return;
  }
  ROTOR_DATA.RADIUS = 63.0f;
  std::int32_t status = 0;
  for (auto _ : state) {
    // The reader starts from the first line of the file: reopen both channels every time.
    state.PauseTiming();
    if (channel_open(UNIT_WIND_FILE, c.wind_file, OpenMode::must_exist) != 0 ||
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
  state.counters["NT"] = WIND_SERIES.NT;
}
BENCHMARK(BM_GeneratedWindInitialisation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string& dir = largest_generated_case().dir;
  if (!dir.empty()) keldranor::test_support::remove_tree(dir);
  return 0;
}
