// Fuzzes the stand-in's case-file reader and its motion-file reader on the same input. No
// input may crash or hang them, and every outcome must keep their promises: a refusal names
// the file, an accepted case has a sound number of steps and a motion table with increasing
// times. The target writes no file: the case sits in a folder that does not exist, so
// relative WIND, TURBINE and MOTION names are never found and nothing is created.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "case_file.hpp"
#include "motion_file.hpp"

namespace {

using namespace keldranor::standin;

const std::filesystem::path CASE_PATH = "/nonexistent-keldranor-fuzz/case.txt";
const std::filesystem::path MOTION_PATH = "/nonexistent-keldranor-fuzz/motion.csv";

void check(bool promise) {
  if (!promise) std::abort();
}

// An absolute name may reach files of the system; those below /proc, /sys and /dev can be
// endless or block, which says nothing about the reader.
bool names_special_files(std::string_view text) {
  for (const char* root : {"/proc", "/sys", "/dev"}) {
    if (text.find(root) != std::string_view::npos) return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (names_special_files(text)) return 0;

  CaseSettings settings;
  std::string error;
  if (parse_case_text(text, CASE_PATH, settings, error)) {
    check(settings.steps >= 1 && settings.steps <= MAX_STEPS);
    check(settings.dt > 0.0 && settings.duration > 0.0);
    check(settings.ibody >= 1 && settings.ibody <= settings.nbody);
    check(settings.result_file.size() <= 120);
  } else {
    check(error.rfind(CASE_PATH.string(), 0) == 0);
  }

  MotionTable table;
  if (parse_motion_text(text, MOTION_PATH, table, error)) {
    check(table.time.size() >= 2 && table.value.size() == table.time.size());
    check(table.rate.size() == table.time.size() && table.rate2.size() == table.time.size());
    for (std::size_t i = 1; i < table.time.size(); ++i) check(table.time[i] > table.time[i - 1]);
    double x[6], v[6], a[6];
    motion_at(table, table.time.front() - 1.0, x, v, a);
    motion_at(table, 0.5 * (table.time.front() + table.time.back()), x, v, a);
    for (int c = 3; c < 6; ++c) check(std::fabs(x[c]) < 1.5708);
  } else {
    check(error.rfind(MOTION_PATH.string(), 0) == 0);
  }
  return 0;
}
