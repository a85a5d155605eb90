#include "result_echo.hpp"
#include "path_text.hpp"
#include "file_guard.hpp"

#include <charconv>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace keldranor::standin {
namespace {

// The numbers of a text, from its start; stops at the first word that is not one.
std::vector<double> numbers_in(std::string_view text) {
  std::vector<double> v;
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    while (p < end && (*p == ' ' || *p == '\r' || *p == '\t')) ++p;
    if (p == end) break;
    double x = 0.0;
    const auto [q, ec] = std::from_chars(p, end, x);
    if (ec != std::errc()) break;
    v.push_back(x);
    p = q;
  }
  return v;
}

// The first number after the ':' of an echo line that starts with `label`.
bool echo_value(const std::string& line, std::string_view label, double& value) {
  const std::size_t at = line.find_first_not_of(' ');
  if (at == std::string::npos || line.compare(at, label.size(), label) != 0) return false;
  const std::size_t colon = line.find(':', at);
  if (colon == std::string::npos) return false;
  const std::vector<double> v = numbers_in(std::string_view(line).substr(colon + 1));
  if (v.empty()) return false;
  value = v[0];
  return true;
}

// The spectrum lines of a generated series and the count of its samples.
void wind_line(const std::string& line, WindTargets& w, int& found) {
  static constexpr std::pair<std::string_view, double WindTargets::*> REALS[] = {
      {"UMEAN .", &WindTargets::umean},   {"TURB .", &WindTargets::turb},
      {"LAMBDA .", &WindTargets::lambda}, {"TSLEN .", &WindTargets::tslen},
      {"FMIN .", &WindTargets::fmin},     {"FMAX ", &WindTargets::fmax}};
  for (const auto& [label, member] : REALS) {
    if (echo_value(line, label, w.*member)) ++found;
  }
  double v = 0.0;
  if (echo_value(line, "ICOH .", v)) w.icoh = std::int32_t(v);
  if (echo_value(line, "NRINT .", v)) w.nrint = std::int32_t(v);
  if (echo_value(line, "Radius [L]", v)) w.radius = v;
  const std::string generating = "Generating wind time series with ";
  if (const std::size_t at = line.find(generating); at != std::string::npos) {
    const std::vector<double> n = numbers_in(std::string_view(line).substr(at + generating.size()));
    if (!n.empty()) w.nt = std::int64_t(n[0]);
  }
}

} // namespace

ResultEcho read_result_echo(const std::filesystem::path& result_file) {
  ResultEcho echo;
  std::string text, error;
  if (!read_regular_file(result_file, text, error)) return echo;
  echo.readable = true;
  WindTargets& w = echo.wind;
  std::istringstream in(text);
  int found = 0;
  bool in_table = false, header_seen = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Thrustkoeffisienter") != std::string::npos) {
      in_table = true;
      continue;
    }
    if (in_table) {
      const std::vector<double> row = numbers_in(line);
      if (row.size() == 2) {
        echo.table_wind.push_back(row[0]);
        echo.table_ct.push_back(row[1]);
        header_seen = true;
      } else if (header_seen || (line.find_first_not_of(" \r") != std::string::npos &&
                                 line.find("Ct") == std::string::npos)) {
        in_table = false; // the rows end, or a line other than the heading comes first
      }
      continue;
    }
    wind_line(line, w, found);
  }
  // A generated series echoes all six values of its spectrum line.
  if (found == 6 && w.nt > 1) {
    w.known = w.generated = true;
    w.sigma_kaimal = w.turb * (0.75 * w.umean + 5.6);
    w.series_step = w.tslen / double(w.nt - 1);
    w.sigma_band = band_limited_sigma(w);
  } else {
    w.why_unknown = "the result file " + path_text(result_file.filename()) +
                    " echoes no generated wind (a series read from file is not echoed)";
  }
  return echo;
}

} // namespace keldranor::standin
