/*
 * Builds turbine and wind input for end-to-end runs, and the echoes and console messages expected
 * from them. An echo function joins a layout string and passes it to render with the values in the
 * order of the layout's items; turbine_echo then strings the sections together. Most messages are
 * plain concatenation, with floats written by shortest. A sampled wind keeps both its file lines
 * and the floats read back from them, so wind_file and wind_echo describe the same series. The
 * functions keep no state between calls.
 */
#include "e2e/cases.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "e2e/layout.hpp"
#include "input/turbine_echo_labels.hpp"

namespace e2e {
namespace {

// A label of the turbine echo as a text item of a layout, and a layout from its pieces.
std::string text(std::string_view label) {
  std::string item = "\"";
  item += label;
  item += '"';
  return item;
}

// Nothing is put between the pieces, so they must bring their own commas and parentheses. The
// views may point into temporaries from text(), which live until the full expression with the call
// ends.
std::string layout(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view piece : pieces) s += piece;
  return s;
}

// Each text is padded to 20 characters, the width of the A20 item that prints it. Keep that length
// when changing one.
std::string select_text_imeth(std::int32_t v) {
  if (v == 0) return "Bruk vind direkte.  ";
  if (v == 1) return "Filtrering. TMEAN.  ";
  return "Feil input          ";
}

// These also fill A20 exactly, which is why the text for 1 stops in the middle of a word at its
// twentieth character.
std::string select_text_inotch(std::int32_t v) {
  if (v == 0) return "Notchfilter av.     ";
  if (v == 1) return "Notchfilter paa. Ori";
  return "Feil input          ";
}

double d(float v) { return static_cast<double>(v); }

} // namespace

std::string banner_echo() {
  return render(
      R"L((/, 2B, "------------------------------------------------", /, 2B, "------- Inputdata for KELDRANOR ----------------", /, 2B, "-------       Version 2.0       ----------------", /, 2B, "-------     September 2009      ----------------", /, 2B, "------------------------------------------------"))L");
}

std::string rotor_echo(const TurbineFile& t) {
  using namespace keldranor::turbine_echo;
  // Seven F items take seven values by position: the three of XAXIS share one line between the
  // radius and RPM. Adding an item means adding its value at the same place in the list.
  return render(layout({"(/, /, 2B, ", text(ROTOR), ", /, 2B, ", text(RADIUS), ", F6.2, /, 2B, ",
                        text(XAXIS), ", F5.1, F5.1, F5.1, /, 2B, ", text(RPM), ", F5.1, /, 2B, ",
                        text(INERTIA), ", F8.1, /, 2B, ", text(WINDDIR), ", F8.1)"}),
                {d(t.RADIUS), d(t.XAXIS[0]), d(t.XAXIS[1]), d(t.XAXIS[2]), d(t.RPM), d(t.INERTIA),
                 d(t.WINDDIR)});
}

std::string control_echo(const TurbineFile& t) {
  using namespace keldranor::turbine_echo;
  // IMETH is passed twice, as the number for I6 and as its text for A20. A value other than 0 or 1
  // still shows its number, next to the error text.
  return render(layout({"(/, /, 2B, ", text(CONTROL), ", /, 2B, ", text(IMETH),
                        ", I6, 2B, A20, /, 2B, ", text(TMEAN), ", F6.2)"}),
                {std::int64_t{t.IMETH}, select_text_imeth(t.IMETH), d(t.TMEAN)});
}

std::string notch_echo(const TurbineFile& t) {
  using namespace keldranor::turbine_echo;
  return render(
      layout({"(/, /, 2B, ", text(NOTCH), ", /, 2B, ", text(INOTCH), ", I6, 2B, A20, /, 2B, ",
              text(OMEGA0), ", F6.2, /, 2B, ", text(ZETAD), ", F6.2, /, 2B, ", text(ZETAN),
              ", F6.2, /, 2B, ", text(DT_NOTCH), ", F6.2)"}),
      {std::int64_t{t.INOTCH}, select_text_inotch(t.INOTCH), d(t.OMEGA0), d(t.ZETAD), d(t.ZETAN),
       d(t.DT_NOTCH)});
}

std::string tables_echo(const TurbineFile& t) {
  using namespace keldranor::turbine_echo;
  // Holds the closing parenthesis of the layout and starts with a comma, so it must be the last
  // piece, after a label.
  const std::string_view heading = ", /, 2B, \"    U          Ct\")";
  std::string s = render(layout({"(/, /, 2B, ", text(THRUST_TABLE), heading}));
  // Each row is rendered by itself, so the number of rows is free and an empty table leaves just
  // its heading.
  for (const TableRow& r : t.ct) s += render("(3B, F6.2, 5B, F6.2)", {d(r.U), d(r.C)});
  s += render(layout({"(/, /, 2B, ", text(POWER_TABLE), heading}));
  for (const TableRow& r : t.cp) s += render("(3B, F6.2, 5B, F6.2)", {d(r.U), d(r.C)});
  return s;
}

std::string turbine_echo(const TurbineFile& t) {
  return banner_echo() + rotor_echo(t) + control_echo(t) + notch_echo(t) + tables_echo(t);
}

// The series depends on the arguments alone, so it can be repeated exactly. The three amplitudes
// add up to 2.6, which keeps the speed between 7.4 and 12.6. Time is dt * i and not a running sum,
// so rounding does not build up.
SampledWind gusty_wind(int n, double dt, std::int32_t IPRINT) {
  SampledWind w;
  w.IPRINT = IPRINT;
  for (int i = 0; i < n; ++i) {
    const double t = dt * i;
    const double u =
        10.0 + 1.5 * std::sin(0.07 * t) + 0.8 * std::sin(0.31 * t + 1.0) + 0.3 * std::sin(1.7 * t);
    char tb[64];
    char ub[64];
    std::snprintf(tb, sizeof tb, "%.4f", t);
    std::snprintf(ub, sizeof ub, "%.5f", u);
    // The middle value is read and not used.
    w.lines.push_back(std::string(tb) + "  99.5  " + ub);
    // The floats come from the printed text, not from t and u, because a reader of the file sees
    // just the printed digits. With dt = 1/3 the second time is the float nearest 0.3333, not the
    // one nearest 1/3.
    w.time.push_back(std::strtof(tb, nullptr));
    w.speed.push_back(std::strtof(ub, nullptr));
  }
  return w;
}

std::string wind_file(const SampledWind& w) {
  std::string s = "Wind series measured at hub height, time  direction  speed\n";
  // The count is taken from time, but the rows below come from lines, so the two must have the
  // same length, as gusty_wind leaves them. In this place a positive number is the sample count,
  // where -1 would ask for a generated series.
  s += std::to_string(w.time.size()) + " " + std::to_string(w.IPRINT) + "\n";
  for (const std::string& line : w.lines) s += line + "\n";
  return s;
}

std::string series_table(const std::vector<float>& time, const std::vector<float>& speed) {
  std::string s = render(
      R"L((/, /, 2B, "        Wind time series. ", /, 2B, "         Time      Uwind", /, 2B, "          (s)      (m/s)", /, 2B, "        -----------------"))L");
  // The loop runs over time, so speed must hold at least as many entries.
  for (std::size_t i = 0; i < time.size(); ++i) {
    s += render("(2B, F12.2, 2B, F12.2)", {d(time[i]), d(speed[i])});
  }
  return s;
}

std::string wind_echo(const SampledWind& w) {
  const auto n = static_cast<std::int64_t>(w.time.size());
  std::string s = render(
      R"L((/, /, 2B, "Reading wind time series with ", I8, 2B, "timesteps from file."))L", {n});
  // The mean of the series as the reader forms it: a single-precision running sum.
  float sum = 0.0f;
  for (float u : w.speed) sum += u;
  // The division stays in single precision too, as a double mean could differ in the printed
  // digits. An empty series gives 0 / 0, which is NaN.
  const float mean = sum / static_cast<float>(n);
  s += render(R"L((/, /, 2B, "Mean wind speed on file : ", F10.2))L", {d(mean)});
  if (w.IPRINT == 1) s += series_table(w.time, w.speed);
  return s;
}

// Fields not set here keep the defaults of GeneratedWindFile. ICOH = 1 selects the coherence text
// in generated_wind_echo.
GeneratedWindFile coherent_generated_wind() {
  GeneratedWindFile g;
  g.spectrum_labels = "UMEAN TURB LAMBDA TSLEN FMIN FMAX ISEED";
  g.TSLEN = 60.0f;
  g.FMAX = 2.0f;
  g.ICOH = 1;
  g.IPRINT = 1;
  return g;
}

// NT is printed as given and not checked against g; generated_sample_count works it out from the
// same fields. IPRINT is not looked at, so a test that expects the series table must add
// series_table itself.
std::string generated_wind_echo(const GeneratedWindFile& g, std::int32_t NT) {
  std::string s = render(
      R"L((/, /, 2B, "Kaimal spectrum specification :", /, 2B, "UMEAN ......:", F10.2, /, 2B, "TURB .......:", F10.2, /, 2B, "LAMBDA .....:", F10.2, /, 2B, "TSLEN ......:", F10.2, /, 2B, "FMIN .......:", F10.2, /, 2B, "FMAX  ......:", F10.2))L",
      {d(g.UMEAN), d(g.TURB), d(g.LAMBDA), d(g.TSLEN), d(g.FMIN), d(g.FMAX)});
  const std::string coh_text =
      g.ICOH == 1 ? " - Spatial coherence accounted for." : " - No spatial coherence.";
  s += render(
      R"L((/, /, 2B, "Spatial coherence specification.", /, 2B, "ICOH .......:", I8, A50, /, 2B, "NRINT ......:", I8))L",
      {std::int64_t{g.ICOH}, coh_text, std::int64_t{g.NRINT}});
  s += render(
      R"L((/, /, 2B, "Generating wind time series with ", I8, 2B, "timesteps based on user defined wind spectrum."))L",
      {std::int64_t{NT}});
  return s;
}

// The same arithmetic as grid_points in standin/wind_targets.cpp, with DF in single precision and
// the quotient in double, but without its range checks: TSLEN must be positive and the count must
// fit. The 0.5 rounds to the nearest whole step. For TSLEN = 60, FMIN = 0 and FMAX = 2, DF is
// slightly above 1/120 and the quotient slightly below 240; plain floor would give 239, while this
// gives M = 240 and 241 samples.
std::int32_t generated_sample_count(const GeneratedWindFile& g) {
  const float DF = 0.5f / g.TSLEN;
  const double M = std::floor((d(g.FMAX) - d(g.FMIN)) / d(DF) + 0.5);
  return static_cast<std::int32_t>(M) + 1;
}

std::vector<std::string> open_console_lines(const FileNames& names) {
  return {" Open wind specification file : " + name_field(names.wind),    "- OK -",
          " Open wind turbine input file : " + name_field(names.turbine), "- OK -",
          " Open wind turbine result file : " + name_field(names.result), "- OK -"};
}

std::vector<std::string> initialisation_console(const FileNames& names) {
  std::vector<std::string> lines = open_console_lines(names);
  // The turbine file is read before the wind file, although the wind file is opened first.
  lines.insert(lines.end(), {READ_TURBINE_LINE, TURBINE_OK_LINE, READ_WIND_LINE, WIND_OK_LINE});
  return lines;
}

// Gives the fewest digits that read back as the same float: 0.1f becomes 0.1, where its value
// widened to double would show 0.10000000149. NaN and the infinities are handled first because
// to_chars spells them differently. The buffer is long enough for any float, so the error code
// needs no check.
std::string shortest(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string series_extrapolation_line(float TSIM, float first, float last) {
  return " WARNING : TSIM = " + shortest(TSIM) +
         " lies outside the wind series (TIME = " + shortest(first) + " to " + shortest(last) +
         " s): wind speed extrapolated from the end samples (reported once).";
}

// The flags are not checked against U_c; the caller must pick the table end that fits. Thrust with
// U_c = 27.5, a table from 4 to 25 and last_row true reads "27.5 m/s lies outside the thrust
// coefficient table (U = 4 to 25 m/s) beyond its last row: Ct extrapolated".
std::string table_extrapolation_line(bool thrust, float U_c, float first, float last,
                                     bool last_row) {
  return " WARNING : Controller wind speed " + shortest(U_c) + " m/s lies outside the " +
         (thrust ? "thrust" : "power") + " coefficient table (U = " + shortest(first) + " to " +
         shortest(last) + " m/s) beyond its " + (last_row ? "last" : "first") +
         " row: " + (thrust ? "Ct" : "Cp") + " extrapolated (reported once per table end).";
}

std::string empty_table_line(bool thrust, std::int32_t rows) {
  // One operand must be a std::string, since two character pointers cannot be added.
  return std::string(" ERROR : The ") + (thrust ? "thrust" : "power") +
         " coefficient table is empty (" + (thrust ? "NCT" : "NCP") + " = " + std::to_string(rows) +
         "); every call fails (reported once).";
}

std::string host_values_line(float TSIM, float DTSIM, float RHO) {
  return " ERROR : Time, time step or air density from TAVO is not a finite number; the call "
         "fails with zero loads (reported once): TSIM = " +
         shortest(TSIM) + " DTSIM = " + shortest(DTSIM) + " RHO = " + shortest(RHO);
}

// The component goes into FEXT( ) as given, with no shift from an array index: 3 prints FEXT(3).
std::string loads_not_finite_line(int component, float value, float TSIM) {
  return " ERROR : Rotor load is not a finite number; the call fails with zero loads (reported "
         "once): FEXT(" +
         std::to_string(component) + ") = " + shortest(value) + " at TSIM = " + shortest(TSIM);
}

// The entry is printed word for word, so it must carry any index of its own.
std::string motion_not_finite_line(const std::string& entry, float value, std::int32_t IBODY,
                                   float TSIM) {
  return " ERROR : Hub position or body motion from TAVO is not a finite number; the call fails "
         "with zero loads (reported once): " +
         entry + " = " + shortest(value) + " for IBODY = " + std::to_string(IBODY) +
         " at TSIM = " + shortest(TSIM);
}

std::string body_number_line(std::int32_t IBODY) {
  return " ERROR : Body number from TAVO is below 1; the call fails with zero loads (reported "
         "once): IBODY = " +
         std::to_string(IBODY);
}

std::string acceleration_index_line(std::int32_t accel_start) {
  return " ERROR : Acceleration index from TAVO is below 1; the call fails with zero loads "
         "(reported once): IWORK(718) = " +
         std::to_string(accel_start);
}

// The ratio is not worked out here. TMEAN = 600 with DTSIM = 0.05 needs 12000 samples and is too
// long, while DTSIM = 0.1 needs 6000 and fits.
std::string averaging_window_line(float TMEAN, float DTSIM) {
  return " ERROR : The averaging window TMEAN / DTSIM is longer than the 10000 samples the "
         "running mean holds; the call fails with zero loads (reported once): TMEAN = " +
         shortest(TMEAN) + " DTSIM = " + shortest(DTSIM);
}

std::string retried_start_line(bool turbine) {
  return std::string(" ERROR : The first start failed while reading the ") +
         (turbine ? "turbine input file" : "wind specification file") +
         "; a new start needs a new process, so this first-step call fails with zero loads "
         "(reported once).";
}

// Rendered, unlike the one-line messages above, because it spans several lines and prints ICOORD
// in a fixed-width field.
std::string coordinate_warning(std::int32_t ICOORD) {
  return render(
      R"L((/, /, 2B, " *** FEIL I DLL KELDRAN ***", /, 2B, " Ulovlig verdi for ICOORD.", /, 2B, " Denne skal alltid vaere lik 1.", /, 2B, " Her er den :", I8))L",
      {std::int64_t{ICOORD}});
}

// FEXT must point to at least six floats. The last column is a constant 0.
std::string entry_trace_line(float TSIM, const float* FEXT) {
  std::string s = render(
      "(2B, F18.5, 2B, F18.5, 2B, F18.5, 2B, F18.5, 2B, F18.5, 2B, F18.5, 2B, F18.5, 2B, I8)",
      {d(TSIM), d(FEXT[0]), d(FEXT[1]), d(FEXT[2]), d(FEXT[3]), d(FEXT[4]), d(FEXT[5]),
       std::int64_t{0}});
  s.pop_back(); // without its line end
  return s;
}

// The contents are filed under the names a new Scenario already has, so a test that changes a name
// afterwards must change the entry in files as well.
Scenario scenario_with(const std::string& turbine, const std::string& wind) {
  Scenario sc;
  sc.files = {{sc.names.turbine, turbine}, {sc.names.wind, wind}};
  return sc;
}

} // namespace e2e
