// The wave-force file of a coupled run: time and six generalised forces, interpolated linearly.

#include "file_guard.hpp"
#include "platform_file.hpp"
#include "time_rows.hpp"

namespace keldranor::standin {
namespace {

// Column headings in file order, time first. The six after it stand in the order of the force
// index c from 0 to 5.
constexpr const char* WAVE_COLUMNS[7] = {"time", "FX", "FY", "FZ", "MX", "MY", "MZ"};

} // namespace

bool parse_wave_force_text(std::string_view text, const std::filesystem::path& path,
                           WaveForceTable& table, std::string& error) {
  // Resetting first keeps rows of an earlier parse out of the result, and setting the file before
  // parsing means that a table whose parse failed still names its path.
  table = WaveForceTable{};
  table.file = path;
  const TimeRowsLayout layout{WAVE_COLUMNS, "time in s; FX, FY, FZ in N; MX, MY, MZ in N m",
                              "a finite number", nullptr};
  return parse_time_rows(text, path, layout, table.time, table.force, error);
}

bool read_wave_force_file(const std::filesystem::path& path, WaveForceTable& table,
                          std::string& error) {
  std::string text;
  if (!read_regular_file(path, text, error)) {
    // An error that starts with "is " is the rest of a sentence, so the path goes before it. Any
    // other reason is replaced by the fixed text.
    error = error.rfind("is ", 0) == 0 ? "the wave-force file " + path.string() + " " + error
                                       : path.string() + ": cannot open the wave-force file";
    return false;
  }
  return parse_wave_force_text(text, path, table, error);
}

// Rows i and i + 1 are both read, so the table needs at least two rows. With w = 0.25 between 100
// and 200, the result is 125.
void wave_force_at(const WaveForceTable& table, double t, double (&f)[6]) {
  std::size_t i = 0;
  double w = 0.0;
  segment_at(table.time, t, i, w);
  for (std::size_t c = 0; c < 6; ++c) {
    f[c] = table.force[i][c] + w * (table.force[i + 1][c] - table.force[i][c]);
  }
}

} // namespace keldranor::standin
