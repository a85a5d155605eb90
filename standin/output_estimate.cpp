/*
 * Puts an upper figure on the size of a run's outputs and refuses the run when the disk lacks the
 * room. disk_space_refusal reads the free space first, then has estimate_outputs multiply the step
 * count by the row sizes below, and words its message with format_bytes.
 */
#include "output_estimate.hpp"

#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

namespace keldranor::standin {
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t TRACE98_LINE = 64 * 20 + 1; // 64 fields of 20 characters
constexpr std::uintmax_t TRACE99_LINE = 151;
constexpr std::uintmax_t WIDEST_REAL = 16; // "-1.17549435e-38" and a separator
constexpr std::uintmax_t CSV_ROW = 7 * WIDEST_REAL + 2 + 12 + 1;
// 18 bytes a column: a row of loads.out counts 360 bytes with 20 columns and 468 with the six
// rates.
constexpr std::uintmax_t OUT_COLUMN = WIDEST_REAL + 2;       // and ".0"
constexpr std::uintmax_t OUT_COLUMNS = 20, RATE_COLUMNS = 6; // a coupled run adds the rates
constexpr std::uintmax_t CYCLES_PER_STEP = 6 * 2 * 10;       // cycles.bin and its scratch file
constexpr std::uintmax_t FIXED = 1 << 20;                    // result file, summary.json

} // namespace

std::string format_bytes(std::uintmax_t bytes) {
  static const char* units[] = {"kB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  double value = double(bytes);
  // Starts at -1 because the first division, certain from 1000 bytes up, brings it to kB. 1281000
  // goes through 1281 to 1.281 and prints as "1.3 MB".
  int unit = -1;
  while (value >= 1000.0 && unit < 3) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

OutputEstimate estimate_outputs(const CaseSettings& settings) {
  // A negative count would wrap to a huge unsigned size, so it counts as 0.
  const std::uintmax_t steps = settings.steps > 0 ? std::uintmax_t(settings.steps) : 0;
  // loads.csv counts a row per call: with irepeat = 2 each step costs three.
  const std::uintmax_t calls = steps * std::uintmax_t(1 + settings.irepeat);
  const std::vector<std::pair<const char*, std::uintmax_t>> parts = {
      {"fort.98", steps * TRACE98_LINE},
      {"loads.out", steps * OUT_COLUMN * (OUT_COLUMNS + (settings.coupled ? RATE_COLUMNS : 0))},
      {"loads.csv", calls * CSV_ROW},
      {"fort.99", steps * TRACE99_LINE},
      {"cycles.bin", steps * CYCLES_PER_STEP}};
  OutputEstimate e;
  e.total = FIXED;
  for (const auto& [name, bytes] : parts) {
    e.total += bytes;
    e.detail += std::string(e.detail.empty() ? "" : ", ") + name + " " + format_bytes(bytes);
  }
  return e;
}

std::string disk_space_refusal(const CaseSettings& settings, const fs::path& run_dir) {
  // The folder may not exist yet: its nearest existing parent holds it.
  fs::path where = run_dir;
  std::error_code ec;
  // A root is its own parent, so the last test ends the climb there.
  while (!where.empty() && !fs::exists(where, ec) && where.has_parent_path() &&
         where.parent_path() != where) {
    where = where.parent_path();
  }
  const fs::space_info space = fs::space(where, ec);
  // Free space that cannot be read does not stop the run.
  if (ec) return "";
  const OutputEstimate e = estimate_outputs(settings);
  if (e.total <= space.available) return "";
  return "the outputs of " + std::to_string(settings.steps) + " steps can take up to " +
         format_bytes(e.total) + " (" + e.detail + ") and " + run_dir.string() + " has " +
         format_bytes(space.available) +
         " free: free some space, choose another output folder, or shorten the run";
}

} // namespace keldranor::standin
