// The generated wind must carry its target spectrum at the right frequencies: the averaged
// periodogram of many series against the Kaimal density (times the coherence factor when
// the spectrum is reduced over the rotor disc), and the mean square against the variance
// the grid carries.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "wind/kaimal.hpp"
#include "wind/spacoh.hpp"
#include "wind/timgen.hpp"
#include "wind/wind_reference.hpp"

namespace keldranor {
namespace {

using test::coherence_factor;
using test::kaimal_density;
using test::KaimalCase;
using test::kPi;

// One hour-scale case: 1000 s at 0.25 s, frequencies 0 to 2 Hz in steps of 0.5/1000 Hz.
constexpr double kTslen = 1000.0;   // s
constexpr double kFmax = 2.0;       // Hz
constexpr std::int32_t kSeeds = 12; // independent series per case
constexpr int kSegment = 512;       // Welch segment, 128 s: bins 1/128 Hz apart
constexpr int kHop = kSegment / 2;  // 50 % overlap
constexpr int kBandBins = 8;        // neighbouring bins averaged into one band
constexpr int kFirstBin = 16;       // 0.125 Hz: the window smooths the steep low end less than 2 %
constexpr int kLastBin = 232;       // 1.81 Hz: clear of the Nyquist edge

// Welch estimate with a periodic Hann window: one-sided density at bins 0 .. kSegment/2 - 1.
class Welch {
public:
  explicit Welch(double dt) : dt_(dt), window_(kSegment), twiddle_(kSegment) {
    for (int n = 0; n < kSegment; ++n) {
      window_[n] = 0.5 - 0.5 * std::cos(2.0 * kPi * n / kSegment);
      power_ += window_[n] * window_[n];
      twiddle_[n] = std::polar(1.0, -2.0 * kPi * n / kSegment);
    }
    sum_.assign(kSegment / 2, 0.0);
  }
  void add(const std::vector<float>& x) {
    for (std::size_t start = 0; start + kSegment <= x.size(); start += kHop) {
      for (int m = kFirstBin; m < kLastBin; ++m) {
        std::complex<double> s = 0.0;
        for (int n = 0; n < kSegment; ++n) {
          s += window_[n] * static_cast<double>(x[start + n]) * twiddle_[(m * n) % kSegment];
        }
        sum_[m] += 2.0 * dt_ * std::norm(s) / power_;
      }
      ++segments_;
    }
  }
  double density(int m) const { return sum_[m] / segments_; }
  int segments() const { return segments_; }

private:
  double dt_;
  std::vector<double> window_;
  std::vector<std::complex<double>> twiddle_;
  double power_ = 0.0;
  std::vector<double> sum_;
  int segments_ = 0;
};

// Relative standard error of one band of the estimate, from chi-square reasoning: each
// periodogram ordinate scatters like an exponential variable (relative standard deviation 1),
// so an average of K independent ones has 1/sqrt(K). Overlapping Hann segments share
// information (ordinate correlation ~1/6 at 50 % overlap: variance x (1 + 2/6)), and
// neighbouring Hann bins too (correlation 4/9 at one bin, 1/36 at two), so K is the count of
// ordinates divided by both factors.
double band_relative_error(int segments) {
  const double overlap_factor = 1.0 + 2.0 / 6.0;
  double bin_factor = 1.0;
  for (int d = 1; d < kBandBins; ++d) {
    const double rho = d == 1 ? 4.0 / 9.0 : d == 2 ? 1.0 / 36.0 : 0.0;
    bin_factor += 2.0 * (kBandBins - d) / kBandBins * rho;
  }
  const double k = static_cast<double>(segments) * kBandBins / (overlap_factor * bin_factor);
  return 1.0 / std::sqrt(k);
}

// Five standard errors: with some thirty bands a true spectrum fails about once in 10^5 runs,
// while a density moved to the wrong frequency is off by 40 % or more.
constexpr double kBandSigmas = 5.0;
constexpr double kVarianceSigmas = 5.0;

struct StatCase {
  const char* name;
  KaimalCase wind;
  bool coherence;
  float radius; // m
  std::int32_t nrint;
};

class GeneratedWindStatistics : public ::testing::TestWithParam<StatCase> {};

TEST_P(GeneratedWindStatistics, PeriodogramAndVarianceMatchTheTarget) {
  const StatCase& c = GetParam();
  const float df = static_cast<float>(0.5 / kTslen);
  const float fmin = 0.0f;
  const std::int32_t nt = static_cast<std::int32_t>(std::floor(kFmax / df + 0.5)) + 1;
  const double dt = kTslen / (nt - 1);
  const float umean = static_cast<float>(c.wind.umean), turb = static_cast<float>(c.wind.turb),
              lambda = static_cast<float>(c.wind.lambda);

  std::vector<float> spectrum(2 * nt);
  std::int32_t status = 0;
  KAIMAL(fmin, nt, df, umean, turb, lambda, spectrum.data(), status);
  ASSERT_EQ(status, 0);
  if (c.coherence) {
    std::vector<float> factor(nt);
    SPACOH(c.radius, c.nrint, nt, lambda, umean, spectrum.data(), factor.data(), status);
    ASSERT_EQ(status, 0);
    for (std::int32_t i = 0; i < nt; ++i) spectrum[2 * i + 1] *= factor[i];
  }
  auto target = [&](double f) {
    const double s = kaimal_density(c.wind, f);
    return c.coherence ? s * coherence_factor(c.radius, c.nrint, c.wind.lambda, c.wind.umean, f)
                       : s;
  };

  Welch welch(dt);
  double mean_square = 0.0;
  std::vector<float> u(nt);
  for (std::int32_t seed = 0; seed < kSeeds; ++seed) {
    TIMGEN(nt, seed * 7919 + 1, df, spectrum.data(), u.data(), status);
    ASSERT_EQ(status, 0);
    welch.add(u);
    double sq = 0.0;
    for (const float v : u) sq += static_cast<double>(v) * v;
    mean_square += sq / nt / kSeeds;
  }

  const double band_tol = kBandSigmas * band_relative_error(welch.segments());
  for (int m0 = kFirstBin; m0 + kBandBins <= kLastBin; m0 += kBandBins) {
    double estimate = 0.0, expected = 0.0;
    for (int m = m0; m < m0 + kBandBins; ++m) {
      estimate += welch.density(m);
      expected += target(m / (kSegment * dt));
    }
    EXPECT_NEAR(estimate / expected, 1.0, band_tol)
        << "band " << m0 / (kSegment * dt) << " to " << (m0 + kBandBins) / (kSegment * dt) << " Hz";
  }

  // The variance the grid carries, sum_{k>=1} S(k DF) DF (the lowest point carries none).
  // Each component's share scatters at most like an exponential variable, so the relative
  // standard error of the mean square over M series is at most sqrt(sum S^2)/(sum S)/sqrt(M).
  double sum_s = 0.0, sum_s2 = 0.0;
  for (std::int32_t k = 1; k < nt; ++k) {
    const double s = target(k * (0.5 / kTslen));
    sum_s += s;
    sum_s2 += s * s;
  }
  const double variance = sum_s * (0.5 / kTslen);
  const double variance_tol = kVarianceSigmas * std::sqrt(sum_s2) / sum_s / std::sqrt(kSeeds);
  EXPECT_NEAR(mean_square / variance, 1.0, variance_tol) << "target variance " << variance;
}

INSTANTIATE_TEST_SUITE_P(
    Synthesis, GeneratedWindStatistics,
    ::testing::Values(StatCase{"Kaimal", {10.0, 0.16, 42.0}, false, 0.0f, 1},
                      StatCase{"KaimalWithRotorCoherence", {10.0, 0.16, 42.0}, true, 50.0f, 10}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace keldranor
