#include <gtest/gtest.h>

#include <vector>

#include "fft/fft_entry.hpp"
#include "fft/fft_factor.hpp"

namespace keldranor {
namespace {

struct FactorRow {
  std::int32_t n;
  std::vector<std::int32_t> factors;
  std::int32_t nsquare;
};

std::vector<std::int32_t> factor_list(std::int32_t n) {
  FFT_FACTOR(n);
  return {FFT_STATE.FACTORS, FFT_STATE.FACTORS + FFT_STATE.NFACTOR};
}

bool is_prime(std::int64_t p) {
  if (p < 2) return false;
  for (std::int64_t d = 2; d * d <= p; ++d) {
    if (p % d == 0) return false;
  }
  return true;
}

TEST(FftFactor, ListsMatchTheFactorTable) {
  const std::vector<FactorRow> rows = {
      {2, {2}, 0},
      {4, {4}, 0},
      {6, {2, 3}, 0},
      {8, {2, 2, 2}, 1},
      {12, {2, 3, 2}, 1},
      {16, {4, 4}, 1},
      {32, {4, 2, 4}, 1},
      {36, {3, 4, 3}, 1},
      {64, {4, 4, 4}, 1},
      {97, {97}, 0},
      {128, {4, 2, 2, 2, 4}, 2},
      {840, {2, 2, 3, 5, 7, 2}, 1},
      {1000, {5, 2, 2, 5, 2, 5}, 2},
      {1024, {4, 4, 4, 4, 4}, 2},
      {130000, {4, 5, 5, 13, 5, 5, 4}, 3},
      // Beyond the table: the longest list a 32-bit length needs (8 * 3^17, 20 entries), and two
      // primes whose product drives the odd-square search past 46341 (whose square no longer fits
      // 32 bits).
      {1033121304, {3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3}, 9},
      {2147302777, {46327, 46351}, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(factor_list(row.n), row.factors) << "n = " << row.n;
    EXPECT_EQ(FFT_STATE.NSQUARE, row.nsquare) << "n = " << row.n;
  }
}

// Every length up to 100000 gives a list whose product is n, whose q leading square factors
// are mirrored at the back, and whose middle is empty, a single 2, 3 or 4, or ascending
// distinct primes.
TEST(FftFactor, EveryListIsSymmetricInItsSquaresAndMultipliesToTheLength) {
  for (std::int32_t n = 2; n <= 100000; ++n) {
    const auto f = factor_list(n);
    const auto m = static_cast<std::int32_t>(f.size());
    const std::int32_t q = FFT_STATE.NSQUARE;
    ASSERT_LE(m, 32);
    ASSERT_GE(m - 2 * q, 0) << "n = " << n;
    std::int64_t product = 1;
    for (const std::int32_t v : f) {
      ASSERT_GE(v, 2) << "n = " << n;
      product *= v;
    }
    ASSERT_EQ(product, n);
    for (std::int32_t i = 0; i < q; ++i) {
      ASSERT_EQ(f[i], f[m - 1 - i]) << "n = " << n;
      ASSERT_TRUE(f[i] == 4 || f[i] == 2 || is_prime(f[i])) << "n = " << n;
    }
    const std::vector<std::int32_t> middle(f.begin() + q, f.end() - q);
    if (middle.size() == 1) {
      ASSERT_TRUE(middle[0] <= 4 || is_prime(middle[0])) << "n = " << n;
    } else {
      for (std::size_t i = 0; i < middle.size(); ++i) {
        ASSERT_TRUE(is_prime(middle[i])) << "n = " << n;
        if (i > 0) {
          ASSERT_LT(middle[i - 1], middle[i]) << "n = " << n;
        }
      }
    }
  }
}

} // namespace
} // namespace keldranor
