// The hub wind spectrum check against a series built the way the library builds one: one
// cosine per grid line with the density of the target and a random phase.

#include "hub_spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace keldranor::standin;

namespace {

constexpr double PI = 3.14159265358979323846;

WindTargets generated_target() {
  WindTargets w;
  w.known = true;
  w.generated = true;
  w.umean = 11.4;
  w.turb = 0.14;
  w.lambda = 42.0;
  w.tslen = 1200.0;
  w.fmin = 0.0;
  w.fmax = 1.0;
  w.icoh = 1;
  w.nrint = 10;
  w.radius = 63.0;
  w.nt = grid_points(w);
  w.series_step = w.tslen / double(w.nt - 1);
  return w;
}

// u(t) = UMEAN + sum_k sqrt(2 S_k F_k DF) cos(2 pi f_k t + phi_k), at t = j dt.
std::vector<double> synthesised(const WindTargets& w, double dt, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * PI);
  const double df = 0.5 / w.tslen;
  std::vector<double> amplitude, omega, phi;
  for (std::int64_t k = 1; k < w.nt; ++k) {
    const double f = double(k) * df;
    amplitude.push_back(std::sqrt(2.0 * kaimal_density(w, f) * coherence_factor(w, f) * df));
    omega.push_back(2.0 * PI * f);
    phi.push_back(phase(rng));
  }
  std::vector<double> u(n, w.umean);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = 0; k < amplitude.size(); ++k) {
      u[j] += amplitude[k] * std::cos(omega[k] * double(j) * dt + phi[k]);
    }
  }
  return u;
}

TEST(HubSpectrum, SeriesBuiltOnTheTargetMeetsItInEveryWideBand) {
  const WindTargets w = generated_target();
  const double dt = w.series_step; // the run reads the samples themselves
  std::vector<double> sum_ratio;
  std::vector<double> band_low;
  // Four seeds, averaged band by band as a sweep over seeds averages them.
  constexpr int SEEDS = 4;
  for (unsigned seed = 1; seed <= SEEDS; ++seed) {
    HubSpectrum h;
    ASSERT_TRUE(hub_spectrum(w, synthesised(w, dt, std::size_t(w.nt), seed), dt, h));
    EXPECT_EQ(h.estimate.segment_length, 512u);
    EXPECT_DOUBLE_EQ(h.band_low, 1.0 / 1200.0);
    EXPECT_DOUBLE_EQ(h.band_high, 1.0);
    ASSERT_FALSE(h.bands.empty());
    if (sum_ratio.empty()) sum_ratio.assign(h.bands.size(), 0.0);
    for (std::size_t b = 0; b < h.bands.size(); ++b) {
      sum_ratio[b] += h.bands[b].realised / h.bands[b].target / SEEDS;
      if (seed == 1) band_low.push_back(h.bands[b].f_low);
    }
    for (double t : h.transfer) EXPECT_EQ(t, 1.0);
  }
  // Bands of 16 bins and more, over 4 x 8 segments: the ratio scatters by about 5 %; a
  // frequency axis off by a factor of 2 moves it by a factor of 3 on the Kaimal slope.
  constexpr double BAND_TOLERANCE = 0.2;
  const double bin = 1.0 / (512 * dt);
  for (std::size_t b = 0; b < sum_ratio.size(); ++b) {
    if (band_low[b] < 16 * bin) continue;
    EXPECT_NEAR(sum_ratio[b], 1.0, BAND_TOLERANCE) << "band from " << band_low[b] << " Hz";
  }
}

TEST(HubSpectrum, InterpolationTransferIsOneOnTheSamplesAndSincToTheFourthBetween) {
  EXPECT_EQ(interpolation_transfer(1.0, 0.25, 0.25), 1.0);
  EXPECT_EQ(interpolation_transfer(1.0, 0.25, 0.5), 1.0);
  const double sinc = std::sin(PI * 0.25) / (PI * 0.25);
  EXPECT_NEAR(interpolation_transfer(1.0, 0.25, 0.1), std::pow(sinc, 4), 1e-15);
  EXPECT_EQ(interpolation_transfer(0.0, 0.25, 0.1), 1.0);

  WindTargets series;
  series.known = true; // read from file: no target spectrum
  HubSpectrum h;
  EXPECT_FALSE(hub_spectrum(series, std::vector<double>(1000, 10.0), 0.1, h));
  EXPECT_FALSE(hub_spectrum(generated_target(), std::vector<double>(15, 10.0), 0.1, h));
}

} // namespace
