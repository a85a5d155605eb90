/*
 * Calls KAIMAL on grids of NT frequencies and checks the interleaved output, frequency at index 2k
 * and density at 2k + 1. A parameterised suite compares each pair with the reference formula
 * kaimal_density, and a separate test holds three densities worked by hand, so that the routine
 * does not rest on the reference alone. The other tests cover zero inputs, refused inputs and
 * empty grids. Buffers filled with a marker and chosen starting values of the status show what a
 * call wrote and what it left alone.
 */
#include "wind/kaimal.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "wind/wind_reference.hpp"

namespace keldranor {
namespace {

using test::kaimal_density;
using test::KaimalCase;

// About ten single-precision roundings from the inputs to S(f), plus the real power, whose
// exponent 5/3 enlarges the relative error of its base by that factor.
constexpr double kDensityRelTol = 16 * FLT_EPSILON;
// f = k DF + FMIN: two roundings of a value no larger than NT DF.
constexpr double kFrequencyRelTol = 2 * FLT_EPSILON;

// Negative, so it can be neither a frequency nor a density of these grids; an entry that was
// skipped cannot pass for a computed zero.
constexpr float kGarbage = -777.0f;

// The name becomes part of the test's name, so it must be unique in the suite and hold letters and
// digits only.
struct GridCase {
  const char* name;
  KaimalCase wind;
  float fmin;
  float df;
  std::int32_t nt;
};

class KaimalGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(KaimalGrid, DensityAndFrequencyMatchTheFormulaAtEveryGridPoint) {
  const GridCase& c = GetParam();
  // One pair more than the grid needs: 11 points take entries 0 to 21, and entries 22 and 23 stand
  // guard.
  std::vector<float> spectrum(2 * c.nt + 2, kGarbage);
  std::int32_t status = 7;
  KAIMAL(c.fmin, c.nt, c.df, static_cast<float>(c.wind.umean), static_cast<float>(c.wind.turb),
         static_cast<float>(c.wind.lambda), spectrum.data(), status);
  EXPECT_EQ(status, 7) << "success leaves the status as it was";
  for (std::int32_t k = 0; k < c.nt; ++k) {
    // The step is widened to double before the product, so the expected frequency carries
    // practically no rounding of its own.
    const double f = static_cast<double>(k) * c.df + c.fmin;
    const double s = kaimal_density(c.wind, f);
    // The tolerance is relative, so at f = 0 it vanishes and the frequency must be exactly zero.
    EXPECT_NEAR(spectrum[2 * k], f, kFrequencyRelTol * f) << "k = " << k;
    EXPECT_NEAR(spectrum[2 * k + 1], s, kDensityRelTol * s) << "k = " << k;
  }
  EXPECT_EQ(spectrum[2 * c.nt], kGarbage) << "pairs beyond NT are not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Kaimal, KaimalGrid,
    ::testing::Values(
        // 0, 0.1, ..., 1.0 Hz: S(0) ~ 597.83, S(0.1) ~ 3.621, S(1) ~ 0.0838 (m/s)^2/Hz.
        GridCase{"TenMetresPerSecond", {10.0, 0.16, 42.0}, 0.0f, 0.1f, 11},
        GridCase{"HourLongGridFromSmallFmin", {10.0, 0.16, 42.0}, 1.0e-6f, 0.5f / 3600.0f, 14401},
        GridCase{"StrongWindShortScale", {25.0, 0.12, 21.0}, 0.0f, 0.5f / 600.0f, 2401},
        GridCase{"SinglePairIsFminAndAmplitude", {10.0, 0.16, 42.0}, 1.0e-6f, 0.01f, 1},
        GridCase{"LightWindLongScale", {3.0, 0.3, 63.0}, 0.0f, 0.05f, 41}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Kaimal, ClosedFormToFourDigitsAtTenMetresPerSecond) {
  // The closed form worked by hand to four digits: L = 340.2 m, sigma = 2.096 m/s,
  // A ~ 597.83 (m/s)^2/Hz.
  const float fmin = 0.0f, df = 0.1f, umean = 10.0f, turb = 0.16f, lambda = 42.0f;
  const std::int32_t nt = 11;
  std::vector<float> spectrum(2 * nt);
  std::int32_t status = 0;
  KAIMAL(fmin, nt, df, umean, turb, lambda, spectrum.data(), status);
  // Each tolerance is half a unit of the last digit quoted.
  EXPECT_NEAR(spectrum[1], 597.83, 0.005);
  EXPECT_NEAR(spectrum[2 * 1 + 1], 3.621, 0.0005);
  EXPECT_NEAR(spectrum[2 * 10 + 1], 0.0838, 0.00005);
}

// Zero is accepted for both parameters: the status stays 0 and the frequencies are still written.
TEST(Kaimal, NoTurbulenceOrNoLengthScaleGivesZeroDensityOnTheFullGrid) {
  struct Case {
    float turb, lambda;
  };
  for (const Case c : {Case{0.0f, 42.0f}, Case{0.16f, 0.0f}}) {
    const std::int32_t nt = 50;
    const float fmin = 0.0f, df = 0.02f, umean = 12.0f;
    std::vector<float> spectrum(2 * nt, kGarbage);
    std::int32_t status = 0;
    KAIMAL(fmin, nt, df, umean, c.turb, c.lambda, spectrum.data(), status);
    EXPECT_EQ(status, 0);
    for (std::int32_t k = 0; k < nt; ++k) {
      EXPECT_NEAR(spectrum[2 * k], k * 0.02, kFrequencyRelTol * k * 0.02);
      EXPECT_EQ(spectrum[2 * k + 1], 0.0f) << "TURB " << c.turb << " LAMBDA " << c.lambda;
    }
  }
}

// A mean wind speed not above zero, and a negative length scale (rather than negative or
// undefined densities): refused with status -2, two console lines and a zero spectrum.
TEST(Kaimal, RefusedParametersGiveTwoConsoleLinesAndAZeroSpectrum) {
  const std::string first = " ERROR : Not possible to generate Kaimal spectrum \n";
  const std::string umean_line = "         when the mean wind speed is zero or negative. \n";
  const std::string lambda_line =
      "         when the turbulence scale parameter LAMBDA is negative. \n";
  struct Case {
    float umean, lambda;
    const std::string& second_line;
  };
  // NaN compares false with everything, so a plain test for LAMBDA < 0 would let it through; it
  // must end in the same refusal as a negative value.
  const Case cases[] = {{0.0f, 42.0f, umean_line},
                        {-3.0f, 42.0f, umean_line},
                        {10.0f, -42.0f, lambda_line},
                        {10.0f, -1.0e-3f, lambda_line},
                        {10.0f, std::numeric_limits<float>::quiet_NaN(), lambda_line}};
  for (const Case& c : cases) {
    SCOPED_TRACE("UMEAN " + std::to_string(c.umean) + " LAMBDA " + std::to_string(c.lambda));
    const std::int32_t nt = 20;
    const float fmin = 0.0f, df = 0.1f, turb = 0.16f;
    std::vector<float> spectrum(2 * nt, kGarbage);
    std::int32_t status = 0;
    ::testing::internal::CaptureStdout();
    KAIMAL(fmin, nt, df, c.umean, turb, c.lambda, spectrum.data(), status);
    // Googletest allows one stdout capture at a time, so this one must end before the next case
    // begins its own.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, -2);
    EXPECT_EQ(out, first + c.second_line);
    // The frequencies are zeroed too, not just the densities.
    for (const float v : spectrum) EXPECT_EQ(v, 0.0f);
  }
}

TEST(Kaimal, EmptyOrNegativeGridTouchesNothing) {
  for (const std::int32_t nt : {0, -5}) {
    // The size is fixed, because 2 * nt with nt = -5 would turn into an enormous unsigned size.
    std::vector<float> spectrum(4, kGarbage);
    std::int32_t status = 3;
    const float fmin = 0.0f, df = 0.1f, umean = 10.0f, turb = 0.16f, lambda = 42.0f;
    KAIMAL(fmin, nt, df, umean, turb, lambda, spectrum.data(), status);
    EXPECT_EQ(status, 3);
    for (const float v : spectrum) EXPECT_EQ(v, kGarbage);
  }
}

} // namespace
} // namespace keldranor
