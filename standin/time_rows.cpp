/*
 * Reads a table in one pass, line by line, and finds the segment for interpolating in it. Each row
 * is split, parsed and checked in full before it is appended, so time and value grow together.
 * Neither vector is cleared first, and rows taken before a refusal stay in them. The strictly
 * increasing times accepted here are what segment_at needs for its binary search and its division.
 */
#include "time_rows.hpp"
#include "text_fields.hpp"

#include <algorithm>
#include <sstream>

namespace keldranor::standin {

bool parse_time_rows(std::string_view text, const std::filesystem::path& path,
                     const TimeRowsLayout& layout, std::vector<double>& time,
                     std::vector<std::array<double, 6>>& value, std::string& error) {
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
    // With '\r' among the separators, a Windows line end adds no eighth field.
    const auto f = split_fields(text.substr(pos, eol - pos), " \t\r,;");
    pos = eol + 1;
    ++line;
    if (f.empty() || f[0].front() == '#') continue;
    if (header) { // the header row names the columns; its text is not read
      header = false;
      continue;
    }
    if (f.size() != 7) {
      return fail(line, std::string("expected 7 numbers (") + layout.units + "), found " +
                            std::to_string(f.size()) + (f.size() == 1 ? " value" : " values"));
    }
    double v[7];
    for (std::size_t c = 0; c < 7; ++c) {
      if (!parse_real(f[c], v[c])) {
        return fail(line, std::string(layout.columns[c]) + ": found \"" + std::string(f[c]) +
                              "\" where " + layout.number + " belongs");
      }
    }
    // Equal times are refused too, as they would give segment_at a zero divisor.
    if (!time.empty() && !(v[0] > time.back())) {
      std::ostringstream msg;
      msg << "time: " << f[0] << " s does not follow the " << time.back()
          << " s of the row before; times must increase";
      return fail(line, msg.str());
    }
    for (int c = 1; c < 7; ++c) {
      const std::string refused = layout.check ? layout.check(c, f[std::size_t(c)], v[c]) : "";
      if (!refused.empty()) return fail(line, refused);
    }
    time.push_back(v[0]);
    value.push_back({v[1], v[2], v[3], v[4], v[5], v[6]});
  }
  if (time.size() < 2) {
    return fail(line, "a header row and at least two rows of samples are needed, found " +
                          std::to_string(time.size()) + (time.size() == 1 ? " row" : " rows"));
  }
  return true;
}

void segment_at(const std::vector<double>& time, double t, std::size_t& i, double& w) {
  i = std::size_t(std::upper_bound(time.begin(), time.end(), t) - time.begin());
  // For times 0, 10, 20: t = 10 gives i = 1, w = 0; t = 20 finds 3, cut to i = 1 with w = 1; t =
  // -5 gives i = 0, its negative weight clamped to 0.
  i = i == 0 ? 0 : std::min(i - 1, time.size() - 2);
  w = std::clamp((t - time[i]) / (time[i + 1] - time[i]), 0.0, 1.0);
}

} // namespace keldranor::standin
