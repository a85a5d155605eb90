/*
 * Builds the text of a turbine input file by appending to one string in the order of the file:
 * rotor line, method line, notch line, then the thrust and power tables, with the layout's comment
 * lines put in before each part. Splitting into lines works on that finished text, so both forms
 * hold the same content. Reals are written by real_text, which the wind file builder uses too.
 */
#include "support/turbine_file.hpp"

#include "support/wind_file.hpp"

namespace keldranor::test_support {

std::vector<TableRow> TurbineFile::default_thrust_table() {
  return {{0.0f, 0.0f},   {3.0f, 0.85f},  {5.0f, 0.84f}, {7.0f, 0.82f},  {9.0f, 0.8f},
          {11.0f, 0.75f}, {13.0f, 0.55f}, {15.0f, 0.4f}, {20.0f, 0.22f}, {25.0f, 0.12f}};
}

std::vector<TableRow> TurbineFile::default_power_table() {
  return {{0.0f, 0.0f},   {3.0f, 0.2f},   {5.0f, 0.38f},  {7.0f, 0.45f},  {9.0f, 0.47f},
          {11.0f, 0.46f}, {13.0f, 0.35f}, {15.0f, 0.25f}, {20.0f, 0.12f}, {25.0f, 0.06f}};
}

namespace {

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

} // namespace

std::string turbine_file(const TurbineFile& t, const TurbineFileLayout& layout) {
  const std::string& sep = layout.separator;
  const auto& rs = layout.rotor_separators;
  std::string s;
  const auto comments = [&s](const std::vector<std::string>& lines) { s += joined_lines(lines); };
  // The count is passed apart from the rows and written as given, so a file can declare more or
  // fewer rows than follow. With NCT left at -1 the default thrust table declares its ten rows.
  const auto table = [&](const std::vector<std::string>& before_count, std::int32_t count,
                         const std::vector<std::string>& before_rows,
                         const std::vector<TableRow>& rows) {
    comments(before_count);
    s += std::to_string(count) + "\n";
    comments(before_rows);
    for (const TableRow& r : rows) s += real_text(r.U) + sep + real_text(r.C) + "\n";
  };
  comments(layout.before_rotor);
  // A given rotor_line replaces the seven values together with rotor_separators and
  // rotor_line_end; the comment lines before it are still written.
  if (!t.rotor_line.empty()) {
    s += t.rotor_line + "\n";
  } else {
    s += real_text(t.RADIUS) + rs[0] + real_text(t.XAXIS[0]) + rs[1] + real_text(t.XAXIS[1]) +
         rs[2] + real_text(t.XAXIS[2]) + rs[3] + real_text(t.RPM) + rs[4] + real_text(t.INERTIA) +
         rs[5] + real_text(t.WINDDIR) + layout.rotor_line_end + "\n";
  }
  comments(layout.before_method);
  s += std::to_string(t.IMETH) + sep + real_text(t.TMEAN) + "\n";
  comments(layout.before_notch);
  s += std::to_string(t.INOTCH) + sep + real_text(t.OMEGA0) + sep + real_text(t.ZETAD) + sep +
       real_text(t.ZETAN) + sep + real_text(t.DT_NOTCH) + "\n";
  table(layout.before_thrust_count, t.nct(), layout.before_thrust_rows, t.ct);
  table(layout.before_power_count, t.ncp(), layout.before_power_rows, t.cp);
  comments(layout.after_tables);
  return s;
}

std::vector<std::string> turbine_file_lines(const TurbineFile& t, const TurbineFileLayout& layout) {
  const std::string text = turbine_file(t, layout);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Relies on the text ending in '\n': without it find would give npos, and npos + 1 wraps to 0,
  // which starts the loop again. Empty lines are kept, so "a\n\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

} // namespace keldranor::test_support
