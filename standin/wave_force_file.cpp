// The wave-force file of a coupled run: time and six generalised forces, interpolated linearly.

#include "file_guard.hpp"
#include "platform_file.hpp"
#include "text_fields.hpp"

#include <algorithm>
#include <sstream>

namespace keldranor::standin {
namespace {

constexpr const char* WAVE_COLUMNS[7] = {"time", "FX", "FY", "FZ", "MX", "MY", "MZ"};

} // namespace

bool parse_wave_force_text(std::string_view text, const std::filesystem::path& path,
                           WaveForceTable& table, std::string& error) {
  table = WaveForceTable{};
  table.file = path;
  const auto fail = [&](int line, const std::string& what) {
    error = path.string() + ':' + std::to_string(line) + ": " + what;
    return false;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t pos = 0;
  int line = 0;
  bool header = true;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const auto f = split_fields(text.substr(pos, eol - pos), " \t\r,;");
    pos = eol + 1;
    ++line;
    if (f.empty() || f[0].front() == '#') continue;
    if (header) { // the header row names the columns; its text is not read
      header = false;
      continue;
    }
    if (f.size() != 7) {
      return fail(line, "expected 7 numbers (time in s; FX, FY, FZ in N; MX, MY, MZ in N m), "
                        "found " +
                            std::to_string(f.size()) + (f.size() == 1 ? " value" : " values"));
    }
    double v[7];
    for (int c = 0; c < 7; ++c) {
      if (!parse_real(f[std::size_t(c)], v[c])) {
        return fail(line, std::string(WAVE_COLUMNS[c]) + ": found \"" +
                              std::string(f[std::size_t(c)]) + "\" where a finite number belongs");
      }
    }
    if (!table.time.empty() && !(v[0] > table.time.back())) {
      std::ostringstream msg;
      msg << "time: " << f[0] << " s does not follow the " << table.time.back()
          << " s of the row before; times must increase";
      return fail(line, msg.str());
    }
    table.time.push_back(v[0]);
    table.force.push_back({v[1], v[2], v[3], v[4], v[5], v[6]});
  }
  if (table.time.size() < 2) {
    return fail(line, "a header row and at least two rows of samples are needed, found " +
                          std::to_string(table.time.size()) +
                          (table.time.size() == 1 ? " row" : " rows"));
  }
  return true;
}

bool read_wave_force_file(const std::filesystem::path& path, WaveForceTable& table,
                          std::string& error) {
  std::string text;
  if (!read_regular_file(path, text, error)) {
    error = error.rfind("is ", 0) == 0 ? "the wave-force file " + path.string() + " " + error
                                       : path.string() + ": cannot open the wave-force file";
    return false;
  }
  return parse_wave_force_text(text, path, table, error);
}

void wave_force_at(const WaveForceTable& table, double t, double (&f)[6]) {
  const std::vector<double>& time = table.time;
  std::size_t i = std::size_t(std::upper_bound(time.begin(), time.end(), t) - time.begin());
  i = i == 0 ? 0 : std::min(i - 1, time.size() - 2);
  const double w = std::clamp((t - time[i]) / (time[i + 1] - time[i]), 0.0, 1.0);
  for (std::size_t c = 0; c < 6; ++c) {
    f[c] = table.force[i][c] + w * (table.force[i + 1][c] - table.force[i][c]);
  }
}

} // namespace keldranor::standin
