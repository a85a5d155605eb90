#include "wind/timgen.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "fft/fft_work.hpp"
#include "platform/heap.hpp"
#include "wind/wind_reference.hpp"

namespace keldranor {
namespace {

using test::kaimal_density;
using test::KaimalCase;
using test::kPi;

constexpr float kGarbage = -777.0f;

// The series passes through a single-precision transform of length NF = 2(NT-1): each of its
// log2(NF) stages adds about one ulp of the series' standard deviation, the peak over all
// samples is about twice that, and the amplitudes, cosines and scale factors add a few ulp.
double series_tolerance(std::int32_t nt, double rms) {
  const double nf = nt > 1 ? 2.0 * (nt - 1) : 1.0;
  return (2.0 * std::log2(nf) + 8.0) * FLT_EPSILON * rms;
}

// NT pairs (k DF, S(k DF)) of a Kaimal spectrum, the densities rounded to single precision.
std::vector<float> kaimal_pairs(const KaimalCase& wind, std::int32_t nt, float df) {
  std::vector<float> spectrum(2 * static_cast<std::size_t>(nt > 0 ? nt : 0));
  for (std::int32_t k = 0; k < nt; ++k) {
    spectrum[2 * k] = static_cast<float>(k) * df;
    spectrum[2 * k + 1] = static_cast<float>(kaimal_density(wind, static_cast<double>(k) * df));
  }
  return spectrum;
}

// u(t_j) = sum_{k=1}^{NT-1} sqrt(2 S_k DF) cos(2 pi k DF t_j + phi_k), t_j = j TSLEN/(NT-1),
// DF = 0.5/TSLEN, summed cosine by cosine in double.
std::vector<double> direct_series(const std::vector<float>& spectrum, std::int32_t nt,
                                  std::int32_t iseed, double tslen) {
  const std::vector<float> phase = test::documented_phases(iseed, nt - 1);
  const double df = 0.5 / tslen;
  std::vector<double> u(nt, 0.0);
  for (std::int32_t j = 0; j < nt && nt > 1; ++j) {
    const double t = j * tslen / (nt - 1);
    for (std::int32_t k = 1; k < nt; ++k) {
      u[j] += std::sqrt(2.0 * spectrum[2 * k + 1] * df) *
              std::cos(2.0 * kPi * k * df * t + phase[k - 1]);
    }
  }
  return u;
}

double target_rms(const std::vector<float>& spectrum, std::int32_t nt, double df) {
  double var = 0.0;
  for (std::int32_t k = 1; k < nt; ++k) var += spectrum[2 * k + 1] * df;
  return std::sqrt(var);
}

struct SeriesCase {
  const char* name;
  std::int32_t nt;
  std::int32_t iseed;
  double tslen; // s
  KaimalCase wind;
};

class SeriesAgainstCosineSum : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesAgainstCosineSum, EverySampleMatchesTheDirectSum) {
  const SeriesCase& c = GetParam();
  const float df = static_cast<float>(0.5 / c.tslen);
  const std::vector<float> spectrum = kaimal_pairs(c.wind, c.nt, df);
  std::vector<float> uwind(c.nt + 1, kGarbage);
  std::int32_t status = 9;
  TIMGEN(c.nt, c.iseed, df, spectrum.data(), uwind.data(), status);
  ASSERT_EQ(status, 0);

  const std::vector<double> expected = direct_series(spectrum, c.nt, c.iseed, c.tslen);
  const double rms = target_rms(spectrum, c.nt, df);
  const double tol = series_tolerance(c.nt, rms);
  for (std::int32_t j = 0; j < c.nt; ++j) {
    EXPECT_NEAR(uwind[j], expected[j], tol) << "sample " << j + 1 << " of " << c.nt;
  }
  EXPECT_EQ(uwind[c.nt], kGarbage) << "samples beyond NT are not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Timgen, SeriesAgainstCosineSum,
    ::testing::Values(SeriesCase{"OneSample", 1, 3, 1000.0, {10.0, 0.16, 42.0}},
                      SeriesCase{"TwoSamples", 2, 11, 600.0, {10.0, 0.16, 42.0}},
                      SeriesCase{"ThreeSamples", 3, 0, 600.0, {10.0, 0.16, 42.0}},
                      SeriesCase{"TenSamples", 10, 7, 60.0, {12.0, 0.14, 42.0}},
                      SeriesCase{"PrimeCount", 97, 123456, 600.0, {10.0, 0.16, 42.0}},
                      SeriesCase{"SixHundredSeedZero", 600, 0, 600.0, {25.0, 0.12, 21.0}},
                      SeriesCase{"SixHundredShortRecord", 600, 2024, 150.0, {8.0, 0.2, 42.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Timgen, TwoSamplesAreOneCosineAndItsNegative) {
  const std::int32_t nt = 2, iseed = 11;
  const double tslen = 600.0;
  const float df = static_cast<float>(0.5 / tslen);
  const std::vector<float> spectrum = kaimal_pairs({10.0, 0.16, 42.0}, nt, df);
  std::vector<float> uwind(nt);
  std::int32_t status = 0;
  TIMGEN(nt, iseed, df, spectrum.data(), uwind.data(), status);
  ASSERT_EQ(status, 0);
  const double a = std::sqrt(2.0 * spectrum[3] * df);
  const double phi = test::documented_phases(iseed, 1)[0];
  const double tol = series_tolerance(nt, a);
  EXPECT_NEAR(uwind[0], a * std::cos(phi), tol);
  EXPECT_NEAR(uwind[1], -a * std::cos(phi), tol);
}

TEST(Timgen, SameSeedSameSeriesDifferentSeedsDifferentSeries) {
  const std::int32_t nt = 600;
  const float df = 0.5f / 600.0f;
  const std::vector<float> spectrum = kaimal_pairs({10.0, 0.16, 42.0}, nt, df);
  const double rms = target_rms(spectrum, nt, df);
  auto series = [&](std::int32_t iseed) {
    std::vector<float> u(nt);
    std::int32_t status = 0;
    TIMGEN(nt, iseed, df, spectrum.data(), u.data(), status);
    EXPECT_EQ(status, 0);
    return u;
  };
  const std::vector<float> first = series(4);
  EXPECT_EQ(series(4), first) << "a seed reproduces its series exactly";
  for (const std::int32_t other : {0, 5, 40000}) {
    const std::vector<float> u = series(other);
    double diff2 = 0.0;
    for (std::int32_t j = 0; j < nt; ++j) diff2 += (u[j] - first[j]) * (u[j] - first[j]);
    // Independent phases make the difference of two series about sqrt(2) rms; a shared or
    // shifted phase set would leave it far smaller.
    EXPECT_GT(std::sqrt(diff2 / nt), 0.5 * rms) << "seed " << other;
  }
}

TEST(Timgen, ZeroSpectrumGivesZeroAtEverySample) {
  for (const std::int32_t nt : {2, 97, 600}) {
    std::vector<float> spectrum(2 * nt, 0.0f);
    for (std::int32_t k = 0; k < nt; ++k) spectrum[2 * k] = 0.001f * k;
    std::vector<float> uwind(nt, kGarbage);
    std::int32_t status = 0;
    const std::int32_t iseed = 1;
    const float df = 0.001f;
    TIMGEN(nt, iseed, df, spectrum.data(), uwind.data(), status);
    EXPECT_EQ(status, 0);
    for (const float u : uwind) EXPECT_EQ(u, 0.0f) << "NT " << nt;
  }
}

// Every work array (the record, the phases, the seed) is requested in that order; a refusal
// of any of them fails the synthesis with the allocation line and leaves the series alone.
TEST(Timgen, RefusedWorkArrayFailsWithTheAllocationLine) {
  const std::int32_t nt = 97, iseed = 2;
  const float df = 0.5f / 600.0f;
  const std::vector<float> spectrum = kaimal_pairs({10.0, 0.16, 42.0}, nt, df);
  for (const int request : {1, 2, 3}) {
    std::vector<float> uwind(nt, kGarbage);
    std::int32_t status = 0;
    testing::heap_fail_request(request);
    ::testing::internal::CaptureStdout();
    TIMGEN(nt, iseed, df, spectrum.data(), uwind.data(), status);
    const std::string out = ::testing::internal::GetCapturedStdout();
    testing::heap_fail_request(0);
    EXPECT_EQ(status, -1) << "request " << request;
    EXPECT_EQ(out, " ERROR during allocation of array.\n") << "request " << request;
    for (const float u : uwind) EXPECT_EQ(u, kGarbage) << "request " << request;
  }
}

// A transform that cannot get its work storage leaves an unusable record: the synthesis must
// fail instead of building a series from it.
TEST(Timgen, FailedTransformFailsTheSynthesisAndLeavesTheSeriesAlone) {
  const std::int32_t nt = 97, iseed = 2;
  const float df = 0.5f / 600.0f;
  const std::vector<float> spectrum = kaimal_pairs({10.0, 0.16, 42.0}, nt, df);
  std::vector<float> uwind(nt, kGarbage);
  std::int32_t status = 0;
  testing::fft_fail_request(1);
  TIMGEN(nt, iseed, df, spectrum.data(), uwind.data(), status);
  testing::fft_fail_request(0);
  EXPECT_EQ(status, -1);
  for (const float u : uwind) EXPECT_EQ(u, kGarbage);
}

} // namespace
} // namespace keldranor
