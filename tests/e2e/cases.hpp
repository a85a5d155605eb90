// Input files of the end-to-end cases, and the texts the library must leave for them on the
// console and in the result file, built from the layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/harness.hpp"
#include "support/turbine_file.hpp"
#include "support/wind_file.hpp"

namespace e2e {

// The turbine input file: its defaults are the end-to-end cases' turbine and layout.
using keldranor::test_support::TableRow;
using keldranor::test_support::turbine_file;
using keldranor::test_support::TurbineFile;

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

using keldranor::test_support::generated_wind_file;
using keldranor::test_support::GeneratedWindFile;
// The generated wind of the end-to-end cases: 60 s up to 2 Hz, coherence over 5 rings, the
// series table printed.
GeneratedWindFile coherent_generated_wind();
// Kaimal echo, coherence echo and the generating line (without the series table).
std::string generated_wind_echo(const GeneratedWindFile& g, std::int32_t NT);
// Number of samples of the generated series: one per frequency of the grid of step 0.5/TSLEN.
std::int32_t generated_sample_count(const GeneratedWindFile& g);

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
