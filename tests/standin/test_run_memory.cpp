// The stand-in's memory over a run's length: the peak resident size of two runs of the same
// case, one six times as long as the other, differs by little per step. What each step
// leaves behind (a table row, a cycle, a trace line) must go to its file, not stay in memory.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;
using namespace keldranor::test_support;

namespace {

const fs::path LIBRARY = KELDRANOR_LIBRARY_PATH;
const fs::path RUNNER = fs::path(KELDRANOR_LIBRARY_PATH).parent_path() / "keldranor-run";
const fs::path EXAMPLES = fs::path(KELDRANOR_SOURCE_DIR) / "examples";

// Peak resident size in bytes of a run of `steps` steps of 0.1 s; -1 when it failed.
long long peak_of_run(const fs::path& dir, long long steps) {
  const fs::path out = dir / ("run" + std::to_string(steps));
  const fs::path case_file = dir / ("case" + std::to_string(steps) + ".txt");
  write_file(case_file,
             "WIND = " + (dir / "wind.inp").string() +
                 "\nTURBINE = " + (EXAMPLES / "notch" / "turbine.inp").string() +
                 "\nRESULT = run.res\nDT = 0.1\nDURATION = " + std::to_string(steps / 10) +
                 "\nHUBPOS = 0 0 90\nSURGE = 2 37\nPITCH = 3 11\nYAW = 1 7\n");
  // Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MB before reuse,
  // which the peak would measure instead of the program: the child runs without it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(asan ? asan : "") + (asan ? ":" : "") + "quarantine_size_mb=0";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    const std::string r = RUNNER.string(), l = LIBRARY.string(), o = out.string(),
                      c = case_file.string();
    ::execl(r.c_str(), r.c_str(), "--library", l.c_str(), "-o", o.c_str(), c.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
  remove_tree(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<long long>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

TEST(StandinMemory, GrowsByLessThanSixteenBytesAStep) {
  ScratchDir dir("standin-memory");
  ASSERT_TRUE(dir.ok());
  // A wind series over the whole of the longer run, varying on several scales, so that the
  // loads turn often and the library holds the same series in both runs.
  const int samples = 30001;
  std::string wind = "Wind series for the memory test\n   " + std::to_string(samples) + "    1\n";
  for (int j = 0; j < samples; ++j) {
    const double t = 2.0 * j;
    const double u =
        11.0 + 1.5 * std::sin(t / 13.0) + 0.8 * std::sin(t / 3.1) + 0.5 * std::sin(t * 1.7);
    wind += std::to_string(t) + " 0.0 " + std::to_string(u) + "\n";
  }
  write_file(dir.path() / "wind.inp", wind);
  const long long short_steps = 100000, long_steps = 600000;
  const long long short_peak = peak_of_run(dir.path(), short_steps);
  const long long long_peak = peak_of_run(dir.path(), long_steps);
  ASSERT_GT(short_peak, 0) << "the shorter run failed";
  ASSERT_GT(long_peak, 0) << "the longer run failed";
  const double per_step = double(long_peak - short_peak) / double(long_steps - short_steps);
  EXPECT_LT(per_step, 16.0) << "peak " << short_peak << " bytes at " << short_steps << " steps, "
                            << long_peak << " at " << long_steps;
}

} // namespace

#endif // _WIN32
