// Generated wind through the built library: a Kaimal series with spatial coherence drives the
// rotor, and a zero mean wind speed fails in the spectrum.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/cases.hpp"
#include "e2e/checks.hpp"
#include "e2e/harness.hpp"
#include "e2e/layout.hpp"
#include "e2e/motion.hpp"
#include "e2e/reference_model.hpp"

namespace e2e {
namespace {

// F12.2 in the series table rounds to half a hundredth.
constexpr double TABLE_ROUNDING = 0.005 + 1e-6;
// F18.5 in the rotor trace rounds to half of 1e-5.
constexpr double TRACE_ROUNDING = 0.51e-5;
// Loads recomputed in double from the traced wind speed: single-precision chain (see the call
// cycle test) plus the trace's rounding of the wind speed, which enters the thrust squared.
constexpr double LOAD_REL_TOL = 2e-5;

TEST(GeneratedWind, KaimalSeriesWithCoherenceInitialisesEchoesAndDrivesTheRotor) {
  TurbineFile turbine;
  GeneratedWindFile g =
      coherent_generated_wind(); // 60 s, up to 2 Hz, coherence over 5 rings, table printed
  const std::int32_t NT = generated_sample_count(g);
  ASSERT_EQ(NT, 241) << "0.5/60 Hz steps up to 2 Hz";
  const double DT = double(g.TSLEN) / (NT - 1);

  Scenario sc = scenario_with(turbine_file(turbine), generated_wind_file(g));
  // Calls at every fourth sample time, body at rest with its rotor in the wind.
  for (int j = 0; j < NT; j += 4)
    sc.calls.push_back(calm_call(static_cast<float>(j * DT), j == 0 ? 1 : 0));
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  EXPECT_EQ(r.stdout_text, joined(initialisation_console(sc.names)));

  // The echoes, then the heading and exactly NT rows of (2B, F12.2, 2B, F12.2).
  const std::string echo = turbine_echo(turbine) + generated_wind_echo(g, NT);
  const std::string heading = series_table({}, {});
  const std::string result = r.file(sc.names.result);
  ASSERT_EQ(result.substr(0, echo.size() + heading.size()), echo + heading);
  const std::vector<std::string> rows = split_lines(result.substr(echo.size() + heading.size()));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(NT));
  std::vector<double> table_speed;
  double sum = 0.0;
  for (std::int32_t i = 0; i < NT; ++i) {
    const std::string& row = rows[static_cast<std::size_t>(i)];
    ASSERT_EQ(row.size(), 28u) << row;
    EXPECT_EQ(row.substr(0, 14), "  " + fixed_real(12, 2, i * DT)) << "time of sample " << i + 1;
    const double u = std::strtod(row.substr(16).c_str(), nullptr);
    EXPECT_EQ(row.substr(14), "  " + fixed_real(12, 2, u));
    table_speed.push_back(u);
    sum += u;
  }
  // Turbulence around the mean wind speed. The point spectrum's standard deviation is
  // TURB (0.75 UMEAN + 5.6); the rotor-disc coherence only lowers it, and the mean of a 60 s
  // record scatters by the low-frequency part of it.
  const double sigma = double(g.TURB) * (0.75 * double(g.UMEAN) + 5.6);
  const double mean = sum / NT;
  double var = 0.0;
  for (double u : table_speed) var += (u - mean) * (u - mean);
  const double sd = std::sqrt(var / NT);
  EXPECT_NEAR(mean, g.UMEAN, 3.0 * sigma);
  EXPECT_GT(sd, 0.1 * sigma) << "the series carries turbulence";
  EXPECT_LT(sd, sigma) << "coherence over the rotor disc reduces the fluctuation";

  // Each call reads the series at its time: the wind speed it traces is the table's sample,
  // and its loads are the load model's for that wind speed.
  const std::vector<std::string> trace = split_lines(r.file("fort.98"));
  ASSERT_EQ(trace.size(), sc.calls.size());
  for (std::size_t k = 0; k < sc.calls.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(r.calls[k].IERR, 0);
    std::array<double, TRACE_FIELDS> fields{};
    ASSERT_TRUE(parse_rotor_trace(trace[k], fields));
    const double U = fields[9];
    EXPECT_NEAR(U, table_speed[4 * k], TABLE_ROUNDING);
    ReferenceModel model(turbine, {0.0f, 1.0f}, {static_cast<float>(U), static_cast<float>(U)});
    const ReferenceStep ref = model.step(sc.calls[k]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r.calls[k].FEXT[i], ref.loads[static_cast<std::size_t>(i)],
                  LOAD_REL_TOL * ref.force_scale + TRACE_ROUNDING);
    }
    EXPECT_GT(r.calls[k].FEXT[0], 0.0f);
  }
}

TEST(GeneratedWind, ZeroMeanWindSpeedFailsInTheSpectrum) {
  TurbineFile turbine;
  GeneratedWindFile g = coherent_generated_wind();
  g.UMEAN = 0.0f;
  g.IPRINT = 0;
  const std::int32_t NT = generated_sample_count(g);
  Scenario sc = scenario_with(turbine_file(turbine), generated_wind_file(g));
  sc.calls = {calm_call(0.0f, 1)};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  EXPECT_EQ(r.calls[0].IERR, HOST_FAILURE);
  EXPECT_EQ(r.stdout_text,
            joined(concat(open_console_lines(sc.names),
                          std::vector<std::string>{
                              READ_TURBINE_LINE, TURBINE_OK_LINE, READ_WIND_LINE,
                              " ERROR : Not possible to generate Kaimal spectrum ",
                              "         when the mean wind speed is zero or negative. "})));
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + generated_wind_echo(g, NT) +
                                         " ERROR in READ_WIND_INPUT during call to KAIMAL.\n");
  EXPECT_FALSE(r.has_file("fort.98"));
  EXPECT_FALSE(r.has_file("fort.99"));
}

} // namespace
} // namespace e2e
