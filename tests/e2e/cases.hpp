// Input files of the end-to-end cases, and the texts the library must leave for them on the
// console and in the result file, built from the layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace e2e {

struct TableRow {
  float U;
  float C;
};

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
  std::string rotor_line; // replaces the rotor line's text when not empty

  static std::vector<TableRow> default_thrust_table();
  static std::vector<TableRow> default_power_table();
};

// The turbine input file: comment lines (some quoted, with empty lines between sections).
std::string turbine_file(const TurbineFile& t);

// Pieces of the turbine echo.
std::string banner_echo();
std::string rotor_echo(const TurbineFile& t);
std::string control_echo(const TurbineFile& t);
std::string notch_echo(const TurbineFile& t);
std::string tables_echo(const TurbineFile& t);
// The whole echo of a turbine file that is read without refusal.
std::string turbine_echo(const TurbineFile& t);

// A wind series read from file. time and speed hold exactly the single-precision values the
// file's texts stand for.
struct SampledWind {
  std::vector<float> time;
  std::vector<float> speed;
  std::int32_t IPRINT = 0;
  std::vector<std::string> lines; // the sample lines as written
};

// Samples t = 0, dt, ... of a smooth gusty wind around 10 m/s.
SampledWind gusty_wind(int n, double dt, std::int32_t IPRINT = 0);
std::string wind_file(const SampledWind& w);
// Reading line, mean line and (IPRINT = 1) the series table.
std::string wind_echo(const SampledWind& w);
std::string series_table(const std::vector<float>& time, const std::vector<float>& speed);

struct GeneratedWind {
  float UMEAN = 10.0f;
  float TURB = 0.16f;
  float LAMBDA = 42.0f;
  float TSLEN = 60.0f;
  float FMIN = 0.0f;
  float FMAX = 2.0f;
  std::int32_t ISEED = 7;
  std::int32_t ICOH = 1;
  std::int32_t NRINT = 5;
  std::int32_t IPRINT = 1;
};
std::string generated_wind_file(const GeneratedWind& g);
// Kaimal echo, coherence echo and the generating line (without the series table).
std::string generated_wind_echo(const GeneratedWind& g, std::int32_t NT);
// Number of samples of the generated series: one per frequency of the grid of step 0.5/TSLEN.
std::int32_t generated_sample_count(const GeneratedWind& g);

// Console lines of a successful file opening, and of the readers.
std::vector<std::string> open_console_lines(const FileNames& names);
using keldranor::test_support::name_field; // the 120-character field of a name
inline const std::string READ_TURBINE_LINE = " Read wind turbine input data.";
inline const std::string TURBINE_OK_LINE = "- OK -";
inline const std::string READ_WIND_LINE = " Read/generate wind time series.";
inline const std::string WIND_OK_LINE = " - OK -";
// The whole console of a successful initialisation.
std::vector<std::string> initialisation_console(const FileNames& names);

// Console lines said at most once per process. Numbers appear in their shortest form that
// reads back to the same single-precision value.
std::string shortest(float v);
std::string series_extrapolation_line(float TSIM, float first, float last);
std::string table_extrapolation_line(bool thrust, float U_c, float first, float last,
                                     bool last_row);
std::string empty_table_line(bool thrust, std::int32_t rows);
std::string host_values_line(float TSIM, float DTSIM, float RHO);
std::string loads_not_finite_line(int component, float value, float TSIM);
// `entry` names the host array and the 1-based entry, as "VELLOC(5)".
std::string motion_not_finite_line(const std::string& entry, float value, std::int32_t IBODY,
                                   float TSIM);
std::string body_number_line(std::int32_t IBODY);
std::string acceleration_index_line(std::int32_t accel_start);
std::string averaging_window_line(float TMEAN, float DTSIM);
std::string retried_start_line(bool turbine);
// The start of the unstable notch step warning (its numbers follow).
inline const std::string NOTCH_STEP_WARNING_START =
    " WARNING : Notch filter step beyond the forward Euler stability limit;";

// The warning block of a coordinate switch other than 1.
std::string coordinate_warning(std::int32_t ICOORD);

// The channel-99 trace line of a call.
std::string entry_trace_line(float TSIM, const float* FEXT);

// A scenario with the standard file names and the given inputs.
Scenario scenario_with(const std::string& turbine, const std::string& wind);

} // namespace e2e
