// The transform against independent references: every length up to 1100 against the directly
// summed transform in long double, and a table of chosen lengths (the factor table's, powers
// of the dedicated radices, long primes, the long wind-series lengths) against a mixed-radix
// transform in double that is itself checked against the direct sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fft/fft_passes.hpp"
#include "fft/fft_reference.hpp"

namespace keldranor::fft_test {
namespace {

// Double precision with exactly rounded roots: a few dozen roundings of 1.1e-16 per value.
constexpr double REFERENCE_TOLERANCE = 1e-13;

TEST(FftReference, MixedRadixReferenceAgreesWithTheDirectSum) {
  std::vector<std::int64_t> lengths;
  for (std::int64_t n = 1; n <= 64; ++n) lengths.push_back(n);
  // 67 .. 2011 and 2 x 1013: primes above DIRECT_UP_TO, through the chirp convolution.
  for (const std::int64_t n : {360, 840, 1000, 1024, 2401, 67, 97, 1009, 2011, 2026})
    lengths.push_back(n);
  for (const std::int64_t n : lengths) {
    for (const bool inverse : {false, true}) {
      const auto x = random_values(n, static_cast<std::uint32_t>(n));
      const auto direct = direct_transform(x, inverse);
      const auto mixed = DoubleReference(n, inverse)(x);
      long double e2 = 0, r2 = 0;
      for (std::size_t k = 0; k < x.size(); ++k) {
        const CLong m(mixed[k].real(), mixed[k].imag());
        e2 += std::norm(m - direct[k]);
        r2 += std::norm(direct[k]);
      }
      EXPECT_LT(std::sqrt(e2 / r2), REFERENCE_TOLERANCE) << "n = " << n << " inverse " << inverse;
    }
  }
}

struct LengthRange {
  std::int32_t first, last;
};

class FftEveryLength : public ::testing::TestWithParam<LengthRange> {};

// Every length from `first` to `last`, forward and inverse, on random data seeded from the
// length by `seed_step`, against the direct sum; returns the worst ratios met.
ErrorRatios expect_every_length_matches_the_direct_sum(std::int32_t first, std::int32_t last,
                                                       std::uint32_t seed_step) {
  ErrorRatios worst;
  for (std::int32_t n = first; n <= last; ++n) {
    for (const bool inverse : {false, true}) {
      auto x = random_values(n, seed_step * static_cast<std::uint32_t>(n) + inverse);
      const auto ref = direct_transform(x, inverse);
      EXPECT_EQ(transform(x, inverse), 0) << "n = " << n;
      const auto e = error_ratios(x, ref);
      EXPECT_LT(e.rms, RMS_TOLERANCE) << "n = " << n << " inverse " << inverse;
      EXPECT_LT(e.max, MAX_TOLERANCE) << "n = " << n << " inverse " << inverse;
      worst.rms = std::max(worst.rms, e.rms);
      worst.max = std::max(worst.max, e.max);
    }
  }
  return worst;
}

TEST_P(FftEveryLength, MatchesTheDirectSumInBothDirections) {
  const auto [first, last] = GetParam();
  const ErrorRatios worst = expect_every_length_matches_the_direct_sum(first, last, 2);
  std::printf("lengths %5d..%5d: worst rms ratio %.2e, worst max ratio %.2e\n", first, last,
              worst.rms, worst.max);
}

INSTANTIATE_TEST_SUITE_P(Ranges, FftEveryLength,
                         ::testing::Values(LengthRange{1, 100}, LengthRange{101, 400},
                                           LengthRange{401, 650}, LengthRange{651, 850},
                                           LengthRange{851, 1000}, LengthRange{1001, 1100}),
                         [](const auto& info) {
                           return "From" + std::to_string(info.param.first) + "To" +
                                  std::to_string(info.param.last);
                         });

// Every prime factor from 7 up through the chirp-z pass instead of the general kernel: its
// convolution, its digit-reversal table for each convolution length, and the rotation passes
// around it, at every length up to 700 against the direct sum.
class FftChirpEveryLength : public ::testing::Test {
protected:
  void SetUp() override { testing::fft_chirp_from(7); }
  void TearDown() override { testing::fft_chirp_from(0); }
};

TEST_F(FftChirpEveryLength, MatchesTheDirectSumInBothDirections) {
  const ErrorRatios worst = expect_every_length_matches_the_direct_sum(1, 700, 3);
  std::printf("chirp-z from 7, lengths 1..700: worst rms ratio %.2e, worst max ratio %.2e\n",
              worst.rms, worst.max);
}

class FftChosenLength : public ::testing::TestWithParam<std::int32_t> {};

// Against the reference in both directions, and back again to the input.
TEST_P(FftChosenLength, MatchesTheReferenceAndReturnsToTheInput) {
  const std::int32_t n = GetParam();
  for (const bool inverse : {false, true}) {
    const auto input = random_values(n, static_cast<std::uint32_t>(n) * 7u + inverse);
    auto x = input;
    ErrorRatios e;
    if (n <= 2500) {
      const auto ref = direct_transform(x, inverse);
      ASSERT_EQ(transform(x, inverse), 0);
      e = error_ratios(x, ref);
    } else {
      const auto ref = DoubleReference(n, inverse)(x);
      ASSERT_EQ(transform(x, inverse), 0);
      e = error_ratios(x, ref);
    }
    EXPECT_LT(e.rms, RMS_TOLERANCE) << "inverse " << inverse;
    EXPECT_LT(e.max, MAX_TOLERANCE) << "inverse " << inverse;

    ASSERT_EQ(transform(x, !inverse), 0);
    const auto back = error_ratios(x, input);
    EXPECT_LT(back.rms, 2 * RMS_TOLERANCE) << "round trip, inverse " << inverse;
    std::printf("n %7d %s: rms ratio %.2e, max ratio %.2e, round trip rms %.2e\n", n,
                inverse ? "inverse" : "forward", e.rms, e.max, back.rms);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FftChosenLength,
                         ::testing::Values(2, 4, 6, 8, 12, 16, 32, 36, 64, 97, 128, 840, 1000, 1024,
                                           2401, 10007, 28800, 65536, 129600, 130000, 131072,
                                           144000, 259200,
                                           // prime-heavy lengths: 14401, 100003 and 130003 are
                                           // prime, the others 2 x 14401, 89 x 809,
                                           // 2 x 29 x 2069, 2 x 129593, 2 x 3 x 17 x 2549
                                           14401, 28802, 72001, 100003, 120002, 130003, 259186,
                                           259998,
                                           // primes from 97 up through the chirp-z pass among
                                           // many groups: 2^5 5^2 157, 2^5 5^2 167, 97 x 101 x 13
                                           125600, 133600, 127361));

// A 12 x 12 array along its first, its second and both dimensions, every line against the
// direct sum.
TEST(FftMultiDimensional, TwelveByTwelveAlongEachDimension) {
  constexpr std::int32_t N = 12;
  const std::int32_t shape[] = {N, N};
  const std::vector<std::vector<std::int32_t>> selections = {{1}, {2}, {1, 2}};
  for (const auto& dims : selections) {
    for (const bool inverse : {false, true}) {
      auto x = random_values(N * N, 144u + static_cast<std::uint32_t>(dims.size()));
      std::vector<CLong> ref(x.begin(), x.end());
      for (const std::int32_t e : dims) {
        const std::int32_t jc = e == 1 ? 1 : N, lines_step = e == 1 ? N : 1;
        for (std::int32_t line = 0; line < N; ++line) {
          // The reference works from the long double values of the previous dimension.
          std::vector<CLong> exact(N);
          for (std::int32_t t = 0; t < N; ++t) exact[t] = ref[line * lines_step + t * jc];
          const auto w = roots_long(N, inverse);
          for (std::int32_t k = 0; k < N; ++k) {
            CLong s = 0;
            for (std::int32_t t = 0; t < N; ++t) s += exact[t] * w[(k * t) % N];
            ref[line * lines_step + k * jc] = s / std::sqrt(static_cast<long double>(N));
          }
        }
      }
      std::int32_t status = -99;
      FFT_ENTRY(view(x), shape, std::span<const std::int32_t>(dims),
                inverse ? std::optional<std::int32_t>(1) : std::nullopt, &status);
      ASSERT_EQ(status, 0);
      const auto e = error_ratios(x, ref);
      EXPECT_LT(e.rms, RMS_TOLERANCE) << "dims " << dims.size() << " first " << dims[0];
      EXPECT_LT(e.max, MAX_TOLERANCE) << "dims " << dims.size() << " first " << dims[0];
      std::printf("12x12 dims %s %s: rms ratio %.2e, max ratio %.2e\n",
                  dims.size() == 2 ? "(1,2)" : (dims[0] == 1 ? "(1)  " : "(2)  "),
                  inverse ? "inverse" : "forward", e.rms, e.max);
    }
  }
}

// Lines spaced `inner` values apart, in `outer` blocks: every kind of pass with jc > 1, the
// general kernels with and without rotations after them (7 and 11 short, 37 long).
TEST(FftMultiDimensional, InnerDimensionsOfEveryKindOfPass) {
  struct Case {
    std::int32_t inner, n, outer;
  };
  const Case cases[] = {{3, 77, 1}, {5, 148, 2}, {2, 100, 3}, {7, 64, 1}, {4, 2 * 3 * 5 * 7, 2}};
  // Then again with the primes from 7 up through the chirp-z pass, on strided groups.
  for (const std::int32_t chirp_from : {0, 7}) {
    testing::fft_chirp_from(chirp_from);
    for (const auto& c : cases) {
      const std::int32_t shape[] = {c.inner, c.n, c.outer};
      const std::int32_t dims[] = {2};
      for (const bool inverse : {false, true}) {
        auto x = random_values(c.inner * c.n * c.outer, static_cast<std::uint32_t>(c.n));
        std::vector<CLong> ref(x.size());
        for (std::int32_t o = 0; o < c.outer; ++o) {
          for (std::int32_t i = 0; i < c.inner; ++i) {
            std::vector<CFloat> line(static_cast<std::size_t>(c.n));
            const auto at = [&](std::int32_t t) { return (o * c.n + t) * c.inner + i; };
            for (std::int32_t t = 0; t < c.n; ++t) line[t] = x[at(t)];
            const auto out = direct_transform(line, inverse);
            for (std::int32_t k = 0; k < c.n; ++k) ref[at(k)] = out[k];
          }
        }
        std::int32_t status = -99;
        FFT_ENTRY(view(x), shape, std::span<const std::int32_t>(dims),
                  inverse ? std::optional<std::int32_t>(-1) : std::nullopt, &status);
        ASSERT_EQ(status, 0);
        const auto e = error_ratios(x, ref);
        EXPECT_LT(e.rms, RMS_TOLERANCE)
            << "n " << c.n << " inner " << c.inner << " chirp " << chirp_from;
        EXPECT_LT(e.max, MAX_TOLERANCE)
            << "n " << c.n << " inner " << c.inner << " chirp " << chirp_from;
      }
    }
  }
  testing::fft_chirp_from(0);
}

} // namespace
} // namespace keldranor::fft_test
