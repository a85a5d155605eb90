// The wind reader's generating mode end to end: sample counts and time axis, the series
// against a direct sum of its cosines, the table, and the failures of the synthesis steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/heap.hpp"
#include "wind/test_read_wind_input_support.hpp"
#include "wind/wind_reference.hpp"

namespace keldranor {
namespace {

using test_support::GeneratedWindFile;

// One correct rounding to single precision: half a unit in the last place.
double half_ulp(double x) {
  const float f = static_cast<float>(x);
  return 0.5 * (static_cast<double>(
                    std::nextafter(std::fabs(f), std::numeric_limits<float>::infinity())) -
                std::fabs(static_cast<double>(f)));
}

class GenerateWindTest : public test::WindInputTest {
protected:
  void expect_fields_stored(const GeneratedWindFile& g) {
    EXPECT_EQ(rotor.UMEAN, g.UMEAN);
    EXPECT_EQ(rotor.TURB, g.TURB);
    EXPECT_EQ(rotor.LAMBDA, g.LAMBDA);
    EXPECT_EQ(rotor.TSLEN, g.TSLEN);
    EXPECT_EQ(rotor.FMIN, g.FMIN);
    EXPECT_EQ(rotor.FMAX, g.FMAX);
    EXPECT_EQ(control.ICOH, g.ICOH);
    EXPECT_EQ(control.NRINT, g.NRINT);
    EXPECT_EQ(control.IWTYP, -1);
  }
  std::string echoes(const GeneratedWindFile& g, std::int32_t nt) {
    return test::kaimal_echo(g) + test::coherence_echo(g) + test::generating_line(nt);
  }
};

TEST_F(GenerateWindTest, SampleCountAndTimeStepFollowFromLengthAndFrequencyRange) {
  struct Case {
    float TSLEN, FMAX;
    std::int32_t NT;
    double DT;
  };
  for (const Case c : {Case{600.0f, 2.0f, 2401, 0.25}, Case{600.0f, 0.5f, 601, 1.0},
                       Case{1000.0f, 1.0e-6f, 1, 0.0}}) {
    SCOPED_TRACE(::testing::Message() << "TSLEN " << c.TSLEN << " FMAX " << c.FMAX);
    restart();
    GeneratedWindFile g;
    g.TSLEN = c.TSLEN;
    g.FMAX = c.FMAX;
    EXPECT_EQ(run(test_support::generated_wind_file(g)), echoes(g, c.NT));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(series().NT, c.NT);
    EXPECT_EQ(series().TIME[0], 0.0f);
    if (c.NT > 1) {
      EXPECT_EQ(series().TIME[1], static_cast<float>(c.DT));
      EXPECT_EQ(series().TIME[c.NT - 1], c.TSLEN);
    } else {
      EXPECT_EQ(series().UWIND[0], g.UMEAN) << "a single sample carries the mean wind speed alone";
    }
    expect_fields_stored(g);
  }
}

// Every time is (i - 1) TSLEN / (NT - 1) to one rounding, so a series of 36 or 108 minutes
// ends exactly at its length instead of drifting by seconds.
TEST_F(GenerateWindTest, TheTimeAxisDoesNotDriftAtTheLargestLengths) {
  for (const float tslen : {3600.0f, 10800.0f}) {
    SCOPED_TRACE(tslen);
    restart();
    GeneratedWindFile g;
    g.TSLEN = tslen;
    g.FMAX = 129600.0f * 0.5f / tslen; // 129601 samples, a length with small factors only
    const float DF = 0.5f / g.TSLEN;
    const std::int32_t expected_nt =
        static_cast<std::int32_t>(std::floor(static_cast<double>(g.FMAX - g.FMIN) / DF + 0.5)) + 1;
    ASSERT_GT(expected_nt, 129000);
    EXPECT_EQ(run(test_support::generated_wind_file(g)), echoes(g, expected_nt));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(series().NT, expected_nt);
    const long double step = static_cast<long double>(tslen) / (expected_nt - 1);
    int off = 0;
    for (std::int32_t i = 0; i < expected_nt; ++i) {
      const double exact = static_cast<double>(step * i);
      if (std::fabs(series().TIME[i] - exact) > half_ulp(exact)) ++off;
    }
    EXPECT_EQ(off, 0) << "times further than one rounding from (i-1)*DT";
    EXPECT_EQ(series().TIME[expected_nt - 1], tslen);
  }
}

// UWIND(j) = UMEAN + sum over k = 1..NT-1 of sqrt(2 S_k c_k DF) cos(2 pi (j-1) k / (2(NT-1)) +
// phi_k), S_k the Kaimal density at k DF, c_k the coherence factor (1 without coherence), phi_k the
// documented phases: evaluated in double, independent of the transform.
TEST_F(GenerateWindTest, TheSeriesIsTheMeanPlusItsCosinesWithCoherenceScalingTheDensityOnce) {
  for (const std::int32_t icoh : {0, 1}) {
    SCOPED_TRACE(icoh);
    restart();
    GeneratedWindFile g;
    g.TSLEN = 10.0f;
    g.FMAX = 0.45f;  // DF = 0.05 Hz, 10 samples
    g.LAMBDA = 2.0f; // a short scale keeps the upper frequencies energetic
    g.ICOH = icoh;
    g.NRINT = 4;
    g.ISEED = 11;
    rotor.RADIUS = 30.0f;
    EXPECT_EQ(run(test_support::generated_wind_file(g)), echoes(g, 10));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(series().NT, 10);

    const std::int32_t nt = 10, nf = 2 * (nt - 1);
    const double df = static_cast<double>(0.5f / g.TSLEN);
    const test::KaimalCase kc{g.UMEAN, g.TURB, g.LAMBDA};
    const std::vector<float> phase = test::documented_phases(g.ISEED, nt - 1);
    double variance = 0.0;
    std::vector<double> amplitude(nt, 0.0);
    for (std::int32_t k = 1; k < nt; ++k) {
      const double f = k * df;
      const double c =
          icoh == 1 ? test::coherence_factor(rotor.RADIUS, g.NRINT, g.LAMBDA, g.UMEAN, f) : 1.0;
      amplitude[k] = std::sqrt(2.0 * test::kaimal_density(kc, f) * c * df);
      variance += 0.5 * amplitude[k] * amplitude[k];
    }
    // Single-precision spectrum, phases and transform: a few dozen roundings of 2^-24 each on
    // the fluctuation, one on the mean.
    const double tolerance = 64.0 * 0x1p-24 * (std::sqrt(variance) * nt + g.UMEAN);
    for (std::int32_t j = 0; j < nt; ++j) {
      double u = g.UMEAN;
      for (std::int32_t k = 1; k < nt; ++k)
        u += amplitude[k] *
             std::cos(2.0 * test::kPi * j * k / nf + static_cast<double>(phase[k - 1]));
      EXPECT_NEAR(series().UWIND[j], u, tolerance) << "sample " << j + 1;
    }
  }
}

TEST_F(GenerateWindTest, TheLargestNumberOfRadialIntegrationPointsIsAccepted) {
  GeneratedWindFile g;
  g.ICOH = 1;
  g.NRINT = 10000;
  rotor.RADIUS = 63.0f;
  EXPECT_EQ(run(test_support::generated_wind_file(g)), echoes(g, 601));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(control.NRINT, 10000);
}

TEST_F(GenerateWindTest, PrintSwitchOneAddsTheTableOfEverySample) {
  GeneratedWindFile g;
  g.IPRINT = 1;
  g.ICOH = 1;
  const std::string echo = run(test_support::generated_wind_file(g));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(series().NT, 601);
  const std::vector<float> time(series().TIME, series().TIME + 601),
      wind(series().UWIND, series().UWIND + 601);
  EXPECT_EQ(echo, echoes(g, 601) + test::series_table(time, wind));
  double mean = 0.0;
  for (float u : wind) mean += u / 601.0;
  EXPECT_NEAR(mean, g.UMEAN, 0.2 * g.UMEAN) << "the mean wind speed is added to the fluctuation";
}

TEST_F(GenerateWindTest, AFailedSynthesisGivesItsLineAndNoTable) {
  GeneratedWindFile g;
  g.IPRINT = 1;
  testing::heap_fail_request(3); // the first work array of the synthesis, after the reader's two
  ::testing::internal::CaptureStdout();
  const std::string echo = run(test_support::generated_wind_file(g));
  const std::string console = ::testing::internal::GetCapturedStdout();
  testing::heap_fail_request(0);
  EXPECT_EQ(echo, echoes(g, 601) + " ERROR in READ_WIND_INPUT during call to TIMGEN.\n");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(series().NT, 0);
  EXPECT_NE(console.find(" ERROR during allocation of array."), std::string::npos) << console;
}

// The synthesis releases work arrays of its own first; whichever release comes next is the
// spectrum's, then the coherence factors'. Each failing one gives the de-allocation line and
// no table.
TEST_F(GenerateWindTest, AFailedReleaseOfAWorkArrayGivesTheDeallocationLineAndNoTable) {
  GeneratedWindFile g;
  g.IPRINT = 1;
  g.ICOH = 1;
  const std::string refused =
      echoes(g, 601) + " ERROR in READ_WIND_INPUT during de-allocation of array.\n";
  std::vector<int> refusing;
  for (int k = 1; k <= 64 && refusing.size() < 2; ++k) {
    restart();
    testing::heap_fail_release(k);
    const std::string echo = run(test_support::generated_wind_file(g));
    testing::heap_fail_release(0);
    if (echo == refused) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(series().NT, 0);
      refusing.push_back(k);
    }
  }
  ASSERT_EQ(refusing.size(), 2u) << "the spectrum's and the coherence factors' releases";
  EXPECT_EQ(refusing[1], refusing[0] + 1) << "released one after the other, with nothing between";
}

} // namespace
} // namespace keldranor
