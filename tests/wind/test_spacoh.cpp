#include "wind/spacoh.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/elementary.hpp"
#include "wind/wind_reference.hpp"

namespace keldranor {
namespace {

using test::coherence_factor;

// Each ring term is exp(-6 sqrt(...)) with an exponent of up to about 30 on these grids, so
// one rounding of the exponent grows to some 30 ulp of the term; the running sum over the
// rings adds a few ulp more.
constexpr double kFactorRelTol = 64 * FLT_EPSILON;
// The reference factors are given to four significant digits.
constexpr double kFourDigitTol = 0.00005;

constexpr float kGarbage = -777.0f;

std::vector<float> grid(std::int32_t nt, float df) {
  std::vector<float> spectrum(2 * nt);
  for (std::int32_t k = 0; k < nt; ++k) {
    spectrum[2 * k] = static_cast<float>(k) * df;
    spectrum[2 * k + 1] = 1.0f; // the densities play no part in the factor
  }
  return spectrum;
}

struct DiscCase {
  const char* name;
  float radius; // m
  std::int32_t nr;
  float lambda; // m
  float umean;  // m/s
  std::int32_t nt;
  float df; // Hz
};

class CoherenceDisc : public ::testing::TestWithParam<DiscCase> {};

TEST_P(CoherenceDisc, FactorIsTheRingMeanOfTheRootCoherenceAtEveryFrequency) {
  const DiscCase& c = GetParam();
  const std::vector<float> spectrum = grid(c.nt, c.df);
  std::vector<float> factor(c.nt + 1, kGarbage);
  std::int32_t status = 5;
  SPACOH(c.radius, c.nr, c.nt, c.lambda, c.umean, spectrum.data(), factor.data(), status);
  EXPECT_EQ(status, 0);
  for (std::int32_t j = 0; j < c.nt; ++j) {
    const double expected = coherence_factor(c.radius, c.nr, c.lambda, c.umean, spectrum[2 * j]);
    EXPECT_NEAR(factor[j], expected, kFactorRelTol * expected) << "f = " << spectrum[2 * j];
  }
  EXPECT_EQ(factor[c.nt], kGarbage) << "elements beyond NT are not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Spacoh, CoherenceDisc,
    ::testing::Values(DiscCase{"FiveRings", 50.0f, 5, 42.0f, 10.0f, 21, 0.05f},
                      DiscCase{"SingleRingAtHalfRadius", 50.0f, 1, 42.0f, 10.0f, 21, 0.05f},
                      DiscCase{"TenRingsLargeRotorFineGrid", 120.0f, 10, 42.0f, 11.4f, 2401,
                               0.5f / 600.0f},
                      DiscCase{"ManyRingsSmallRotor", 20.0f, 200, 21.0f, 25.0f, 101, 0.02f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spacoh, ReferenceFactorsToFourDigitsForAFiftyMetreRotor) {
  const std::vector<float> spectrum = {0.0f, 1.0f, 0.1f, 1.0f, 1.0f, 1.0f};
  const float radius = 50.0f, lambda = 42.0f, umean = 10.0f;
  const std::int32_t nt = 3;
  struct Case {
    std::int32_t nr;
    double at0, at01, at1;
  };
  for (const Case c : {Case{5, 0.9489, 0.3119, 0.00998}, Case{1, 0.9485, 0.2229, -1.0}}) {
    std::vector<float> factor(nt);
    std::int32_t status = 0;
    SPACOH(radius, c.nr, nt, lambda, umean, spectrum.data(), factor.data(), status);
    EXPECT_NEAR(factor[0], c.at0, kFourDigitTol) << "NR " << c.nr;
    EXPECT_NEAR(factor[1], c.at01, kFourDigitTol) << "NR " << c.nr;
    if (c.at1 > 0) {
      EXPECT_NEAR(factor[2], c.at1, 0.000005) << "NR " << c.nr;
    }
  }
}

// A frequency high enough for the outer rings' coherence to round to zero, then lower ones:
// each factor is the one that frequency has on its own, whatever came before it in the
// spectrum (the rings that add nothing are skipped only at frequencies that are higher).
TEST(Spacoh, AFrequencyAfterAHigherOneKeepsItsOwnFactor) {
  const float radius = 63.0f, lambda = 42.0f, umean = 11.4f;
  const std::int32_t nr = 10;
  const std::vector<float> frequencies = {0.0f, 8.0f, 30.0f, 0.5f, 2.5f, 8.0f, 1.0f};
  std::vector<float> spectrum, factor(frequencies.size(), kGarbage);
  for (const float f : frequencies) spectrum.insert(spectrum.end(), {f, 1.0f});
  std::int32_t status = 5;
  const auto nt = static_cast<std::int32_t>(frequencies.size());
  SPACOH(radius, nr, nt, lambda, umean, spectrum.data(), factor.data(), status);
  ASSERT_EQ(status, 0);
  for (std::size_t j = 0; j < frequencies.size(); ++j) {
    const std::vector<float> alone = {frequencies[j], 1.0f};
    float own = kGarbage;
    SPACOH(radius, nr, 1, lambda, umean, alone.data(), &own, status);
    EXPECT_EQ(factor[j], own) << "f = " << frequencies[j];
  }
  EXPECT_GT(factor[3], 0.0f);
}

// Over many chunks of frequencies, first rising far beyond where the outer rings vanish and
// then falling back to low frequencies: the zeros skipped on the way up must not swallow the
// lower frequencies that follow, on either compiled path of the loops, and both paths give
// the same bits.
TEST(Spacoh, FactorsOverManyChunksAreEachFrequencysOwnOnEveryPath) {
  const float radius = 63.0f, lambda = 42.0f, umean = 11.4f;
  const std::int32_t nr = 10, nt = 3000;
  std::vector<float> spectrum(2 * nt);
  for (std::int32_t k = 0; k < nt; ++k) {
    spectrum[2 * k] = k < 2000 ? 0.01f * static_cast<float>(k) : 0.003f * (nt - k);
    spectrum[2 * k + 1] = 1.0f;
  }
  using elementary::testing::ElementaryPath;
  std::vector<ElementaryPath> paths = {ElementaryPath::baseline};
  if (elementary::testing::elementary_wide_path_available()) paths.push_back(ElementaryPath::wide);
  std::vector<std::vector<float>> results;
  for (const ElementaryPath path : paths) {
    elementary::testing::elementary_force_path(path);
    std::vector<float> factor(nt, kGarbage);
    std::int32_t status = 5;
    SPACOH(radius, nr, nt, lambda, umean, spectrum.data(), factor.data(), status);
    ASSERT_EQ(status, 0);
    int differing = 0;
    for (std::int32_t j = 0; j < nt; j += 7) {
      float own = kGarbage;
      SPACOH(radius, nr, 1, lambda, umean, spectrum.data() + 2 * j, &own, status);
      differing += factor[j] != own;
    }
    EXPECT_EQ(differing, 0) << "path " << static_cast<int>(path);
    results.push_back(factor);
  }
  elementary::testing::elementary_force_path(ElementaryPath::automatic);
  for (const std::vector<float>& r : results) {
    EXPECT_EQ(std::memcmp(r.data(), results[0].data(), sizeof(float) * nt), 0);
  }
}

// On the ascending grid of a spectrum the rings whose terms cannot change a chunk's sums are
// left out; on the same frequencies in falling order nothing is left out but rings that add
// exact zeros. Frequency by frequency both give the same bits, for rotors, winds and ring
// counts where many rings are left out, the largest generated case among them.
TEST(Spacoh, RingsLeftOutOfTheAscendingGridChangeNoBit) {
  struct Case {
    float radius;
    std::int32_t nr;
    float lambda, umean;
    std::int32_t nt;
    float df;
  };
  for (const Case c :
       {Case{63.0f, 10, 42.0f, 11.4f, 129601, 0.5f / 10800.0f},
        Case{120.0f, 50, 42.0f, 3.0f, 8000, 0.001f}, Case{20.0f, 200, 21.0f, 25.0f, 3001, 0.01f},
        Case{90.0f, 7, 0.0f, 8.0f, 5000, 0.5f / 600.0f}}) {
    SCOPED_TRACE(testing::Message() << "R " << c.radius << ", NR " << c.nr << ", U " << c.umean);
    const std::vector<float> rising = grid(c.nt, c.df);
    std::vector<float> falling(rising.size());
    for (std::int32_t j = 0; j < c.nt; ++j) {
      falling[2 * j] = rising[2 * (c.nt - 1 - j)];
      falling[2 * j + 1] = 1.0f;
    }
    std::vector<float> up(c.nt, kGarbage), down(c.nt, kGarbage);
    std::int32_t status = 5;
    SPACOH(c.radius, c.nr, c.nt, c.lambda, c.umean, rising.data(), up.data(), status);
    ASSERT_EQ(status, 0);
    SPACOH(c.radius, c.nr, c.nt, c.lambda, c.umean, falling.data(), down.data(), status);
    ASSERT_EQ(status, 0);
    int differing = 0;
    for (std::int32_t j = 0; j < c.nt; ++j) {
      differing += std::memcmp(&up[j], &down[c.nt - 1 - j], sizeof(float)) != 0;
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(Spacoh, PointRotorIsFullyCoherentAtEveryFrequency) {
  const std::int32_t nt = 30, nr = 10;
  const std::vector<float> spectrum = grid(nt, 0.1f);
  std::vector<float> factor(nt, kGarbage);
  std::int32_t status = 5;
  const float radius = 0.0f, lambda = 42.0f, umean = 10.0f;
  SPACOH(radius, nr, nt, lambda, umean, spectrum.data(), factor.data(), status);
  EXPECT_EQ(status, 0);
  for (const float v : factor) EXPECT_EQ(v, 1.0f);
}

TEST(Spacoh, NoIntegrationPointsIsRefusedWithAConsoleLineAndZeroFactors) {
  for (const std::int32_t nr : {0, -4}) {
    const std::int32_t nt = 12;
    const std::vector<float> spectrum = grid(nt, 0.1f);
    std::vector<float> factor(nt, kGarbage);
    std::int32_t status = 0;
    const float radius = 50.0f, lambda = 42.0f, umean = 10.0f;
    ::testing::internal::CaptureStdout();
    SPACOH(radius, nr, nt, lambda, umean, spectrum.data(), factor.data(), status);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, -2);
    EXPECT_EQ(out, " ERROR : Number of integration points (NR) must be > 0.\n");
    for (const float v : factor) EXPECT_EQ(v, 0.0f) << "NR " << nr;
  }
}

} // namespace
} // namespace keldranor
