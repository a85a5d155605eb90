// A reader for tests of the tab-separated tables with title lines, a row of channel names
// starting with Time and a row of units in parentheses, written to that layout alone.
#pragma once

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace keldranor::test {

struct OutTable {
  std::vector<std::string> title, names, units;
  std::vector<std::vector<double>> rows;
};

inline std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream s(line);
  for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
  return fields;
}

// Reads the table; an empty string, or what is wrong with it.
inline std::string read_out_table(const std::filesystem::path& path, OutTable& table) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Time\t", 0) == 0) break;
    if (line.find('\t') != std::string::npos) return "a tab in title line: " + line;
    table.title.push_back(line);
  }
  table.names = split_tabs(line);
  if (table.names.empty() || table.names[0] != "Time") return "no row of names";
  if (!std::getline(in, line)) return "no row of units";
  table.units = split_tabs(line);
  if (table.units.size() != table.names.size()) return "units and names differ in number";
  for (const std::string& u : table.units) {
    if (u.size() < 3 || u.front() != '(' || u.back() != ')' || u.find(' ') != std::string::npos) {
      return "unit not in parentheses or with a blank: " + u;
    }
  }
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = split_tabs(line);
    if (fields.size() != table.names.size()) return "row of another width: " + line;
    std::vector<double> row;
    for (const std::string& f : fields) {
      double v = 0.0;
      if (f == "NaN") {
        v = NAN;
      } else {
        const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
        if (ec != std::errc() || end != f.data() + f.size()) return "not a number: " + f;
      }
      row.push_back(v);
    }
    table.rows.push_back(row);
  }
  return "";
}

} // namespace keldranor::test
