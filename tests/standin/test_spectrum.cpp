// The stand-in's transform against a direct DFT, and its Welch estimate against series whose
// spectrum is known in closed form.

#include "spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace keldranor::standin;

namespace {

constexpr double PI = 3.14159265358979323846;
// A radix-2 transform in double loses about log2(n) units of 2^-53 per value; 1e-13 of the
// RMS value holds to n = 2^20 and still catches any wrong twiddle or index.
constexpr double FFT_RELATIVE_RMS = 1e-13;

TEST(Spectrum, TransformMatchesADirectSumForEveryPowerOfTwo) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (std::size_t n = 1; n <= 1024; n *= 2) {
    std::vector<std::complex<double>> x(n);
    for (auto& v : x) v = {u(rng), u(rng)};
    std::vector<std::complex<double>> X = x;
    ASSERT_TRUE(fft_radix2(X));
    long double err = 0, ref = 0;
    for (std::size_t k = 0; k < n; ++k) {
      std::complex<long double> sum = 0;
      for (std::size_t j = 0; j < n; ++j) {
        const long double a =
            -2.0L * 3.141592653589793238462643L * (long double)((j * k) % n) / (long double)n;
        sum += std::complex<long double>(x[j].real(), x[j].imag()) *
               std::complex<long double>(std::cos(a), std::sin(a));
      }
      err += std::norm(std::complex<long double>(X[k].real(), X[k].imag()) - sum);
      ref += std::norm(sum);
    }
    EXPECT_LT(double(std::sqrt(err / ref)), FFT_RELATIVE_RMS) << "n = " << n;
  }
  for (std::size_t n : {0u, 3u, 12u, 1000u}) {
    std::vector<std::complex<double>> x(n, {1.0, 2.0});
    EXPECT_FALSE(fft_radix2(x)) << n;
    for (const auto& v : x) EXPECT_EQ(v, std::complex<double>(1.0, 2.0));
  }
}

TEST(Spectrum, SegmentLengthIsAPowerOfTwoHoldingSevenSegments) {
  EXPECT_EQ(welch_segment_length(6000), 1024u);
  EXPECT_EQ(welch_segment_length(216000), 8192u); // at most 8192
  EXPECT_EQ(welch_segment_length(40000), 8192u);
  EXPECT_EQ(welch_segment_length(4096), 1024u);
  EXPECT_EQ(welch_segment_length(40), 16u); // at least 16 ...
  EXPECT_EQ(welch_segment_length(10), 8u);  // ... but never more than the record
}

TEST(Spectrum, SineLandsInItsBinWithItsVariance) {
  // A sine on a bin centre: its power A^2 / 2 sits within the window's main lobe (two bins
  // either side for Hann), at the frequency it has; a constant offset carries no density.
  const double dt = 0.1, amplitude = 1.7;
  const std::size_t L = 256, bin = 37;
  const double f0 = double(bin) / (double(L) * dt);
  std::vector<double> x(L * 8);
  for (std::size_t j = 0; j < x.size(); ++j) {
    x[j] = 11.4 + amplitude * std::sin(2.0 * PI * f0 * double(j) * dt + 0.3);
  }
  WelchEstimate w;
  ASSERT_TRUE(welch(x, dt, L, w));
  EXPECT_EQ(w.segments, 15u);
  ASSERT_EQ(w.frequency.size(), L / 2 + 1);
  EXPECT_DOUBLE_EQ(w.frequency[bin], f0);
  const double df = w.frequency[1];
  double lobe = 0.0;
  for (std::size_t k = bin - 2; k <= bin + 2; ++k) lobe += w.density[k] * df;
  EXPECT_NEAR(lobe, amplitude * amplitude / 2.0, 1e-9);
  EXPECT_LT(w.density[0], 1e-20);
  EXPECT_LT(w.density[bin + 5], 1e-20);

  EXPECT_FALSE(welch(x, dt, 100, w)); // not a power of two
  EXPECT_FALSE(welch(x, 0.0, L, w));
  EXPECT_FALSE(welch(std::vector<double>(L - 1, 1.0), dt, L, w));
}

TEST(Spectrum, AutoregressiveSeriesGivesItsKnownSpectrum) {
  // x_j = a x_{j-1} + e_j, e white with variance s2, has the one-sided density
  // S(f) = 2 s2 dt / |1 - a exp(-2 pi i f dt)|^2, a red spectrum like the wind's.
  const double a = 0.9, s2 = 0.25, dt = 0.05;
  const std::size_t n = 1 << 18, L = 1024;
  std::mt19937 rng(20090915);
  std::normal_distribution<double> e(0.0, std::sqrt(s2));
  std::vector<double> x(n);
  double prev = 0.0;
  for (int j = 0; j < 1000; ++j) prev = a * prev + e(rng); // settle
  for (auto& v : x) v = prev = a * prev + e(rng);
  WelchEstimate w;
  ASSERT_TRUE(welch(x, dt, L, w));
  // Averaged over 511 segments and 16 neighbouring bins, the estimate scatters by about 1.5 %
  // (one standard deviation); 6 % would only be passed by chance once in a million bands,
  // and a factor in the scaling or the frequency axis fails it everywhere.
  constexpr double BAND_TOLERANCE = 0.06;
  for (std::size_t k0 = 16; k0 + 16 <= L / 2; k0 += 16) {
    double est = 0.0, exact = 0.0;
    for (std::size_t k = k0; k < k0 + 16; ++k) {
      const double c = 2.0 * PI * w.frequency[k] * dt;
      est += w.density[k];
      exact += 2.0 * s2 * dt / (1.0 - 2.0 * a * std::cos(c) + a * a);
    }
    EXPECT_NEAR(est / exact, 1.0, BAND_TOLERANCE) << "bins from " << k0;
  }
}

} // namespace
