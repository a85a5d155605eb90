// The targets the summary sets beside the realised wind, read from the bundled examples and
// checked against the closed forms of the Kaimal spectrum.

#include "../../standin/wind_targets.hpp"
#include "elementary/double_functions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace keldranor::standin;
namespace fs = std::filesystem;

namespace {

const fs::path EXAMPLES = fs::path(KELDRANOR_SOURCE_DIR) / "examples";

TEST(WindTargets, GeneratedExampleGivesTheNormalTurbulenceSigma) {
  const WindTargets w =
      read_wind_targets(EXAMPLES / "kaimal" / "wind.inp", EXAMPLES / "kaimal" / "turbine.inp");
  ASSERT_TRUE(w.known) << w.why_unknown;
  EXPECT_TRUE(w.generated);
  EXPECT_EQ(w.umean, 11.4);
  EXPECT_EQ(w.fmax, 2.0);
  EXPECT_EQ(w.icoh, 1);
  EXPECT_EQ(w.radius, 63.0);
  EXPECT_NEAR(w.sigma_kaimal, 0.14 * (0.75 * 11.4 + 5.6), 1e-12);
  // Coherence over a 63 m rotor takes away a good part of the variance, never adds to it.
  EXPECT_GT(w.sigma_band, 0.5 * w.sigma_kaimal);
  EXPECT_LT(w.sigma_band, w.sigma_kaimal);
}

// The summary's sums work the grid's lines out a block of vectors at a time: they must be the
// sums, in the order of the lines, of what the density and the coherence factor give one
// frequency at a time, bit for bit; and the scatter over the record the run expects, worked
// out as the files are read, what mean_scatter gives for it.
TEST(WindTargets, SumsAreThoseOfTheLinesOfOneFrequencyAtATime) {
  const fs::path dir = fs::path(::testing::TempDir()) / "keldranor-grid-sums";
  fs::create_directories(dir);
  {
    std::ofstream wind(dir / "wind.inp");
    // Up to 6 Hz, where the outer rings' terms fall below what the inner ones' sum can show
    // and are left out of it.
    wind << "Kaimal, 11 rings (a partial block), a grid of NT - 1 = 7200 lines\n   -1    0\n"
            "UMEAN TURB LAMBDA TSLEN FMIN FMAX ISEED\n   11.4 0.14 42.0 600.0 0.0 6.0 1\n"
            "ICOH NRINT\n   1 11\n";
  }
  constexpr double TWO_PI = 6.283185307179586;
  for (const bool coherent : {true, false}) {
    WindTargets w = read_wind_targets(dir / "wind.inp", EXAMPLES / "kaimal" / "turbine.inp", 37.5);
    ASSERT_TRUE(w.known) << w.why_unknown;
    EXPECT_EQ(w.scatter_record, 37.5);
    if (!coherent) {
      w.icoh = 0;
      w.scatter_record = std::numeric_limits<double>::quiet_NaN();
    }
    const double df = double(0.5f / static_cast<float>(w.tslen));
    for (const double record : {37.5, 1.0, 1e-9}) {
      double variance = 0.0, scatter = 0.0;
      for (std::int64_t k = 1; k < w.nt; ++k) {
        const double f = w.fmin + double(k) * df;
        double v = kaimal_density(w, f);
        if (coherent) v *= coherence_factor(w, f);
        v *= df;
        variance += v;
        const double x = TWO_PI * f * record;
        scatter += x < 1e-4 ? v : 2.0 * v * (1.0 - keldranor::portable::cos(x)) / (x * x);
      }
      if (coherent) {
        EXPECT_EQ(w.sigma_band, std::sqrt(variance));
      }
      EXPECT_EQ(band_limited_sigma(w), std::sqrt(variance)) << coherent;
      EXPECT_EQ(mean_scatter(w, record), std::sqrt(scatter)) << coherent << " " << record;
      EXPECT_EQ(mean_scatter(w, record), std::sqrt(scatter)) << "asked again";
    }
  }
  fs::remove_all(dir);
}

TEST(WindTargets, BandLimitedSigmaApproachesTheIntegralOfTheSpectrum) {
  // Without coherence, the integral of S(f) from 0 to F is sigma^2 (1 - (1 + 6 F L/U)^(-2/3)).
  // On a fine grid the sum over f_k = k DF, k >= 1, misses about S(0) DF / 2 of it.
  WindTargets w;
  w.umean = 10.0;
  w.turb = 0.16;
  w.lambda = 42.0;
  w.tslen = 100000.0;
  w.fmin = 0.0;
  w.fmax = 0.5;
  w.icoh = 0;
  const double sigma = 0.16 * (0.75 * 10.0 + 5.6);
  const double L = 8.1 * 42.0;
  const double integral = sigma * sigma * (1.0 - std::pow(1.0 + 6.0 * 0.5 * L / 10.0, -2.0 / 3.0));
  const double df = 0.5 / 100000.0;
  const double missed = 0.5 * 4.0 * sigma * sigma * L / 10.0 * df;
  // The rest of the rectangle rule's error is of order S'(0) DF^2 F: 1e-5 of the variance.
  constexpr double RELATIVE_TOLERANCE = 1e-4;
  const double s = band_limited_sigma(w);
  EXPECT_NEAR(s * s, integral - missed, RELATIVE_TOLERANCE * integral);
}

TEST(WindTargets, SeriesFromFileGivesItsSampleMeanAndDeviation) {
  const fs::path dir = fs::path(::testing::TempDir()) / "standin_series_targets";
  fs::create_directories(dir);
  std::ofstream(dir / "wind.inp") << "three samples\n 3 0\n 0 0 8\n\n 1,0,10 ignored\n 2 0\n 12\n";
  const WindTargets w = read_wind_targets(dir / "wind.inp", dir / "none");
  ASSERT_TRUE(w.known) << w.why_unknown;
  EXPECT_FALSE(w.generated);
  EXPECT_EQ(w.samples, 3);
  EXPECT_DOUBLE_EQ(w.file_mean, 10.0);
  EXPECT_DOUBLE_EQ(w.file_std, std::sqrt(8.0 / 3.0));
  EXPECT_EQ(w.file_t1, 2.0);
  fs::remove_all(dir);
}

} // namespace

namespace {

TEST(WindTargets, MeanScatterVanishesOverWholeCyclesAndIsSigmaForAnInstant) {
  WindTargets w;
  w.umean = 11.4;
  w.turb = 0.14;
  w.lambda = 42.0;
  w.tslen = 600.0;
  w.fmax = 2.0;
  w.icoh = 1;
  w.nrint = 10;
  w.radius = 63.0;
  const double sigma = band_limited_sigma(w);
  ASSERT_GT(sigma, 0.0);
  // Over an instant the mean is the sample itself.
  EXPECT_NEAR(mean_scatter(w, 1e-9), sigma, 1e-9 * sigma);
  // Over 1 / DF every line of the grid completes whole cycles: the mean is UMEAN exactly,
  // up to the single-precision rounding of DF (a relative 1e-7 on each line's phase).
  const double period = 1.0 / double(0.5f / 600.0f);
  EXPECT_LT(mean_scatter(w, period), 1e-4 * sigma);
  // In between it falls with the record's length.
  EXPECT_GT(mean_scatter(w, 60.0), mean_scatter(w, 600.0));
  EXPECT_LT(mean_scatter(w, 600.0), sigma);
}

} // namespace

namespace {

TEST(WindTargets, DensityAndCoherenceFactorGiveTheirWorkedValues) {
  // U = 10 m/s, TURB 0.16, LAMBDA 42 m: S(0) = 597.83, S(0.1) = 3.621, S(1) = 0.0838;
  // with R = 50 m over 5 rings the factor is 0.9489, 0.3119 and 0.00998 at 0, 0.1 and 1 Hz.
  WindTargets w;
  w.umean = 10.0;
  w.turb = 0.16;
  w.lambda = 42.0;
  w.radius = 50.0;
  w.nrint = 5;
  struct Point {
    double f, density, factor;
  };
  for (const Point& p :
       {Point{0.0, 597.83, 0.9489}, Point{0.1, 3.621, 0.3119}, Point{1.0, 0.0838, 0.00998}}) {
    // The worked values carry four significant digits.
    EXPECT_NEAR(kaimal_density(w, p.f) / p.density, 1.0, 2e-4) << p.f;
    EXPECT_NEAR(coherence_factor(w, p.f) / p.factor, 1.0, 5e-4) << p.f;
  }
  w.nrint = 1; // the single radius R/2
  EXPECT_NEAR(coherence_factor(w, 0.1), 0.2229, 1e-4);
}

TEST(WindTargets, ThrustTableIsReadFromTheTurbineInput) {
  std::vector<double> wind, ct;
  ASSERT_TRUE(read_thrust_table(EXAMPLES / "kaimal" / "turbine.inp", wind, ct));
  ASSERT_EQ(wind.size(), 21u);
  EXPECT_EQ(wind.front(), 3.0);
  EXPECT_EQ(wind.back(), 25.0);
  EXPECT_EQ(ct.front(), 0.9);
  EXPECT_EQ(ct[9], 0.8); // 11.4 m/s, rated
  EXPECT_FALSE(read_thrust_table(EXAMPLES / "absent.inp", wind, ct));

  const WindTargets w =
      read_wind_targets(EXAMPLES / "kaimal" / "wind.inp", EXAMPLES / "kaimal" / "turbine.inp");
  EXPECT_EQ(w.iseed, 20090915);
  EXPECT_EQ(w.nt, 2401);          // 2 Hz in steps of 0.5 / 600 s
  EXPECT_EQ(w.series_step, 0.25); // 600 s over 2400 intervals
}

} // namespace
