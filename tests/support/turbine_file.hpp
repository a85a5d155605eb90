// Turbine input files, for tests, benchmarks and fuzz targets: the values of a turbine, and the
// text around them (comment lines, separators), from which the file is written. The defaults
// are a floating turbine with a 120 m rotor, the wind used directly, the notch filter off and
// tables of ten rows, in a file with quoted comments and empty lines between its sections.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace keldranor::test_support {

// A row of the thrust or power coefficient table: wind speed and coefficient.
struct TableRow {
  float U;
  float C;
};

// The values a turbine input file holds, in the order it holds them.
struct TurbineFile {
  float RADIUS = 60.0f;
  std::array<float, 3> XAXIS{1.0f, 0.1f, 0.08f};
  float RPM = 12.1f;
  float INERTIA = 35000.0f;
  float WINDDIR = 20.0f;
  std::int32_t IMETH = 0;
  float TMEAN = 3.0f;
  std::int32_t INOTCH = 0;
  float OMEGA0 = 0.6f;
  float ZETAD = 0.7f;
  float ZETAN = 0.1f;
  float DT_NOTCH = 0.1f;
  std::vector<TableRow> ct = default_thrust_table();
  std::vector<TableRow> cp = default_power_table();
  std::int32_t NCT = -1, NCP = -1; // the row counts written; -1: the number of rows given
  std::string rotor_line;          // replaces the rotor line's text when not empty

  std::int32_t nct() const { return NCT == -1 ? static_cast<std::int32_t>(ct.size()) : NCT; }
  std::int32_t ncp() const { return NCP == -1 ? static_cast<std::int32_t>(cp.size()) : NCP; }

  static std::vector<TableRow> default_thrust_table();
  static std::vector<TableRow> default_power_table();
};

// The text around the values: the comment lines before each line of values (an empty string
// is an empty line), and what stands between the values of a line.
struct TurbineFileLayout {
  std::vector<std::string> before_rotor = {
      "'Turbine input for the end-to-end tests'",
      "'Floating turbine, 120 m rotor'",
      "Comment",
      "",
      "'Rotor: radius, axis x y z, rpm, inertia, wind direction'",
      "-----"};
  std::vector<std::string> before_method = {"'Control method'", "'IMETH TMEAN'"};
  std::vector<std::string> before_notch = {"", "'Notch filter'",
                                           "'INOTCH OMEGA0 ZETAD ZETAN DT_NOTCH'"};
  std::vector<std::string> before_thrust_count = {"'Thrust coefficients'", "'Number of rows'"};
  std::vector<std::string> before_thrust_rows = {"'U Ct'"};
  std::vector<std::string> before_power_count = {"", "'Power coefficients'", "'Number of rows'"};
  std::vector<std::string> before_power_rows = {"'U Cp'"};
  std::vector<std::string> after_tables; // lines the reader never reaches
  std::string separator = " ";           // between the values of every line but the rotor's
  // Between the seven values of the rotor line; a "\n" in one continues the line on the next.
  std::array<std::string, 6> rotor_separators{" ", ", ", " ", " ", " ", " "};
  std::string rotor_line_end; // text after the rotor line's last value
};

// The file's lines, without their line ends. Reals are written with nine significant digits,
// so that each reads back as the same float.
std::vector<std::string> turbine_file_lines(const TurbineFile& t,
                                            const TurbineFileLayout& layout = {});

// The whole file: its lines, each ended by '\n'.
std::string turbine_file(const TurbineFile& t, const TurbineFileLayout& layout = {});

} // namespace keldranor::test_support
