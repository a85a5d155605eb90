// Refused work storage: each of the five work arrays of a transform refused in turn, and
// releases that report failure.
#include <gtest/gtest.h>

#include "fft/fft_factor.hpp"
#include "fft/fft_kernels.hpp"
#include "fft/fft_reference.hpp"
#include "fft/fft_work.hpp"

namespace keldranor::fft_test {
namespace {

// The scaling by sqrt(1/N) is one rounded product per part: at most 2^-24 of the value.
constexpr double SCALING_TOLERANCE = 6e-8;

class FftFailure : public ::testing::Test {
protected:
  void TearDown() override {
    testing::fft_fail_request(0);
    testing::fft_fail_release(0);
  }
};

std::vector<std::int32_t> factors_of(std::int32_t n) {
  FFT_FACTOR(n);
  return {FFT_STATE.FACTORS, FFT_STATE.FACTORS + FFT_STATE.NFACTOR};
}

// The reference transform in the digit-reversed order the passes leave.
std::vector<CLong> digit_reversed(const std::vector<CLong>& natural, std::int32_t n) {
  const auto f = factors_of(n);
  std::vector<CLong> out(natural.size());
  for (std::int32_t t = 0; t < n; ++t) out[t] = natural[digit_reversed_index(t, f)];
  return out;
}

// The input scaled by sqrt(1/N) in long double.
std::vector<CLong> scaled(const std::vector<CFloat>& x) {
  const long double w = 1.0L / std::sqrt(static_cast<long double>(x.size()));
  std::vector<CLong> out(x.begin(), x.end());
  for (auto& v : out) v *= w;
  return out;
}

// Requests per transform of one dimension: PAIR_TERMS, SIN_TABLE, COS_TABLE by the passes,
// then BLOCK_BUFFER and SPAN_TABLE by the permutation. Refusing one of the first three leaves
// the data only scaled; refusing one of the last two leaves the transform digit-reversed.
TEST_F(FftFailure, EachRefusedWorkArrayStopsTheTransformWithANonzeroStatus) {
  struct Case {
    int request;
    const char* array;
    bool transformed;
  };
  const Case cases[] = {{1, "PAIR_TERMS", false},
                        {2, "SIN_TABLE", false},
                        {3, "COS_TABLE", false},
                        {4, "BLOCK_BUFFER", true},
                        {5, "SPAN_TABLE", true}};
  // 840 runs both permutation stages, 12 only radix 2 and 3, 89 a single general pass.
  for (const std::int32_t n : {840, 12, 89}) {
    for (const auto& c : cases) {
      const auto input = random_values(n, 840);
      auto x = input;
      testing::fft_fail_request(c.request);
      EXPECT_EQ(transform(x, true), FFT_WORK_REFUSED) << c.array << ", n = " << n;
      EXPECT_EQ(FFT_STATE.FFT_STATUS, FFT_WORK_REFUSED) << c.array << ", n = " << n;
      if (c.transformed) {
        const auto e = error_ratios(x, digit_reversed(direct_transform(input, true), n));
        EXPECT_LT(e.max, MAX_TOLERANCE) << c.array << ", n = " << n;
      } else {
        EXPECT_LT(error_ratios(x, scaled(input)).max, SCALING_TOLERANCE)
            << c.array << ", n = " << n;
      }
    }
  }
  // The hook refuses one request only: the next transform succeeds.
  auto x = random_values(840, 1);
  EXPECT_EQ(transform(x, true), 0);
}

// A length with a prime factor for the chirp-z pass (2 x 1009) requests four more arrays after
// the general kernel's three: the chirp, the kernel, the group buffer and the exact-angle
// tables. A refusal of any of the seven leaves the data as a refusal of the general kernel's
// does, only scaled; the permutation's two come after them.
TEST_F(FftFailure, RefusedChirpStorageLeavesTheDataAsTheGeneralKernelsRefusalDoes) {
  constexpr std::int32_t n = 2 * 1009;
  ASSERT_GE(1009, fft_detail::chirp_threshold());
  const auto input = random_values(n, 1009);
  const auto natural = direct_transform(input, false);
  for (int request = 1; request <= 9; ++request) {
    auto x = input;
    testing::fft_fail_request(request);
    EXPECT_EQ(transform(x, false), FFT_WORK_REFUSED) << "request " << request;
    if (request <= 7) {
      EXPECT_LT(error_ratios(x, scaled(input)).max, SCALING_TOLERANCE) << "request " << request;
    } else {
      EXPECT_LT(error_ratios(x, digit_reversed(natural, n)).max, MAX_TOLERANCE)
          << "request " << request;
    }
  }
  // A failed release of any of the seven is reported, the data fully transformed by the passes.
  testing::fft_fail_request(0);
  for (int release = 1; release <= 7; ++release) {
    auto x = input;
    testing::fft_fail_release(release);
    EXPECT_EQ(transform(x, false), FFT_WORK_REFUSED) << "release " << release;
    EXPECT_LT(error_ratios(x, digit_reversed(natural, n)).max, MAX_TOLERANCE)
        << "release " << release;
    testing::fft_fail_release(0);
  }
}

// A refusal in the first of two dimensions stops before the second; one in the second (the
// sixth request) leaves the first done.
TEST_F(FftFailure, ARefusalStopsTheRemainingDimensions) {
  const std::int32_t shape[] = {12, 10};
  const std::int32_t dims[] = {1, 2};
  const auto input = random_values(120, 3);
  std::vector<CLong> first_done(120);
  for (std::int32_t o = 0; o < 10; ++o) {
    const std::vector<CFloat> line(input.begin() + 12 * o, input.begin() + 12 * o + 12);
    const auto out = direct_transform(line, false);
    // Scaled by 1/sqrt(120) in all, of which the line transform gave 1/sqrt(12).
    for (std::int32_t k = 0; k < 12; ++k) first_done[12 * o + k] = out[k] / std::sqrt(10.0L);
  }
  for (const int request : {1, 6}) {
    auto x = input;
    testing::fft_fail_request(request);
    std::int32_t status = -99;
    FFT_ENTRY(view(x), shape, std::span<const std::int32_t>(dims), 0, &status);
    EXPECT_EQ(status, FFT_WORK_REFUSED);
    if (request == 1) {
      EXPECT_LT(error_ratios(x, scaled(input)).max, SCALING_TOLERANCE);
    } else {
      EXPECT_LT(error_ratios(x, first_done).max, MAX_TOLERANCE);
    }
  }
}

// A failed release of one of the passes' arrays is reported, and the driver then leaves the
// values digit-reversed; the permutation's releases are not examined.
TEST_F(FftFailure, FailedReleasesOfThePassesAreReportedAndThoseOfThePermutationAreNot) {
  constexpr std::int32_t n = 840;
  const auto input = random_values(n, 5);
  const auto natural = direct_transform(input, false);
  for (const int release : {1, 2, 3, 4, 5}) {
    auto x = input;
    testing::fft_fail_release(release);
    const std::int32_t status = transform(x, false);
    if (release <= 3) {
      EXPECT_EQ(status, FFT_WORK_REFUSED) << "release " << release;
      EXPECT_LT(error_ratios(x, digit_reversed(natural, n)).max, MAX_TOLERANCE)
          << "release " << release;
    } else {
      EXPECT_EQ(status, 0) << "release " << release;
      EXPECT_LT(error_ratios(x, natural).max, MAX_TOLERANCE) << "release " << release;
    }
    testing::fft_fail_release(0);
  }
}

} // namespace
} // namespace keldranor::fft_test
