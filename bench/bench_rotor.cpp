// One rotor-load call per iteration, as the host makes it at every time step: a 63 m rotor on
// a body in harmonic surge, sway and pitch, in a turbulent wind.
//  - NotchPath: run mode 3 with the notch filter on, the channel-98 trace line written.
//  - Averaging10000: the running mean over a full 10000-sample window (100 s at 0.01 s),
//    trace line written.
//  - RepeatedCall: the same notch case with IREPEAT = 1 (no filter step, no trace line).
//  - BareTraceWrite: the floor under a call that writes its trace line: one write(2) of a
//    line of the trace line's length, on a file opened as the channel opens it.
// The trace goes to fort.98 in a scratch directory, emptied before every repetition.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "model/records.hpp"
#include "model/trace_fields.hpp"
#include "platform/channels.hpp"
#include "rotor/notch_filter.hpp"
#include "rotor/rotor_loads.hpp"
#include "support/rotor_call.hpp"
#include "support/scratch.hpp"

namespace {

using namespace keldranor;

// Enough calls for a stable figure while keeping each repetition's trace file small.
constexpr std::int64_t kCallsPerRepetition = 50000;

// The benchmark's turbine: a 63 m rotor with 6 degrees of shaft tilt, thrust and power tables
// of 30 rows, on a body with a small constant heel.
test_support::RotorCall make_turbine(std::int32_t IMETH, std::int32_t INOTCH, NotchState& notch) {
  test_support::RotorCall t = test_support::base_rotor_call();
  t.HUBPOS[0] = 0.5f;
  t.HUBPOS[2] = 90.0f;
  t.rotor.RADIUS = 63.0f;
  t.rotor.XAXIS[0] = 0.9945f;
  t.rotor.XAXIS[2] = 0.1045f; // 6 degrees of shaft tilt
  t.rotor.RPM = 12.1f;
  t.rotor.INERTIA = 3.9e7f;
  t.rotor.WINDDIR = 10.0f;
  t.rotor.TMEAN = 100.0f;
  t.rotor.DT_NOTCH = 0.01f;
  t.control.IMETH = IMETH;
  t.control.INOTCH = INOTCH;
  t.control.NCT = t.control.NCP = 30;
  for (int k = 0; k < 30; ++k) {
    const float U = 3.0f + float(k);
    t.CT.U[k] = t.CP.U[k] = U;
    t.CT.C[k] = 0.9f * std::exp(-0.08f * U);
    t.CP.C[k] = 0.48f * std::exp(-0.05f * U);
  }
  const float c = std::cos(0.05f), s = std::sin(0.05f); // a small constant heel
  const float Q[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  for (int k = 0; k < 9; ++k) t.TRANSF[k] = Q[k];
  NOTCH_INIT(notch, t.rotor.OMEGA0, t.rotor.ZETAN, t.rotor.ZETAD, t.rotor.DT_NOTCH);
  return t;
}

// The body's motion and the wind at step k of a 0.01 s simulation.
void move(test_support::RotorCall& t, std::int64_t k) {
  t.TSIM = 0.01f * float(k + 1);
  const float ph = 0.6f * t.TSIM;
  t.rotor.UCUR = 11.4f + 1.5f * std::sin(0.3f * t.TSIM) + 0.5f * std::sin(2.1f * t.TSIM);
  t.BODYMOT[6] = 0.8f * std::sin(ph);
  t.BODYMOT[7] = 0.2f * std::cos(ph);
  t.VELLOC[4] = 0.01f * std::cos(ph);
  t.ACCEL[0] = 0.48f * std::cos(ph);
  t.ACCEL[4] = -0.006f * std::sin(ph);
}

std::filesystem::path scratch_dir;
std::filesystem::path start_dir;

// Before each repetition: a fresh scratch directory as the working directory, so that the
// trace's default file starts empty there.
void enter_scratch(const benchmark::State&) {
  scratch_dir = keldranor::test_support::make_scratch_dir("keldranor-bench-rotor");
  if (scratch_dir.empty()) std::abort();
  start_dir = std::filesystem::current_path();
  std::filesystem::current_path(scratch_dir);
  keldranor::testing::channels_reset();
  keldranor::testing::rotor_loads_reset();
}

void leave_scratch(const benchmark::State&) {
  keldranor::testing::channels_reset();
  std::filesystem::current_path(start_dir);
  keldranor::test_support::remove_tree(scratch_dir);
}

void run_calls(benchmark::State& state, test_support::RotorCall& t, NotchState& notch,
               std::int32_t IREPEAT, float DTSIM, std::int64_t first_step) {
  float LOADS[6];
  std::int32_t status = 0;
  std::int64_t k = first_step;
  t.IFIRST = 0;
  t.MODE = 3;
  t.IREPEAT = IREPEAT;
  t.DTSIM = DTSIM;
  for (auto _ : state) {
    move(t, k++);
    test_support::call_rotor_loads(t, notch, LOADS, status);
    benchmark::DoNotOptimize(LOADS);
  }
  if (status != 0) state.SkipWithError("ROTOR_LOADS failed");
  state.SetItemsProcessed(state.iterations());
}

void BM_RotorLoads_NotchPath(benchmark::State& state) {
  NotchState notch{};
  test_support::RotorCall t = make_turbine(0, 1, notch);
  run_calls(state, t, notch, 0, 0.01f, 0);
}

void BM_RotorLoads_RepeatedCall(benchmark::State& state) {
  NotchState notch{};
  test_support::RotorCall t = make_turbine(0, 1, notch);
  run_calls(state, t, notch, 1, 0.01f, 0);
}

void BM_RotorLoads_Averaging10000(benchmark::State& state) {
  NotchState notch{};
  test_support::RotorCall t = make_turbine(1, 0, notch);
  // 100 s over 0.01 s (0.01 in single precision is just below 0.01): a 10000-sample window.
  t.DTSIM = 0.01f;
  t.MODE = 3;
  t.IREPEAT = 0;
  // Fill the window first, so that every timed call shifts the full buffer.
  float LOADS[6];
  std::int32_t status = 0;
  for (std::int64_t k = 0; k < MAX_MEAN_WINDOW + 10; ++k) {
    move(t, k);
    t.IFIRST = k == 0 ? 1 : 0;
    test_support::call_rotor_loads(t, notch, LOADS, status);
  }
  if (status != 0) {
    state.SkipWithError("the 10000-sample window was refused");
    return;
  }
  run_calls(state, t, notch, 0, t.DTSIM, MAX_MEAN_WINDOW + 10);
}

void BM_BareTraceWrite(benchmark::State& state) {
  const std::string line(
      static_cast<std::size_t>(TRACE98_FIELD_COUNT * (TRACE98_BLANKS + TRACE98_WIDTH)), ' ');
  const std::string text = line + "\n";
  const int fd = ::open("fort.98", O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    state.SkipWithError("cannot open fort.98");
    return;
  }
  for (auto _ : state) {
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      state.SkipWithError("short write");
      break;
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RotorLoads_NotchPath)
    ->Setup(enter_scratch)
    ->Teardown(leave_scratch)
    ->Iterations(kCallsPerRepetition)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RotorLoads_RepeatedCall)
    ->Setup(enter_scratch)
    ->Teardown(leave_scratch)
    ->Iterations(kCallsPerRepetition)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RotorLoads_Averaging10000)
    ->Setup(enter_scratch)
    ->Teardown(leave_scratch)
    ->Iterations(kCallsPerRepetition)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTraceWrite)
    ->Setup(enter_scratch)
    ->Teardown(leave_scratch)
    ->Iterations(kCallsPerRepetition)
    ->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
