// The single-precision elementary functions against the correctly rounded value, found from
// long double: rounding a double evaluation once gives it on all but a vanishing fraction of
// arguments, where a float evaluation by the C library is off by one unit on some.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "platform/elementary.hpp"

namespace keldranor {
namespace {

// The float nearest to the long double value: the correctly rounded result, since long double
// carries 64 bits and the exact value is at least 2^-40 away from a halfway point for these
// arguments with overwhelming likelihood.
float nearest(long double v) { return static_cast<float>(v); }

TEST(Elementary, SinCosExpAndPowAreTheCorrectlyRoundedValues) {
  std::mt19937 gen(61400);
  std::uniform_real_distribution<float> angle(-7.0f, 7.0f);  // phases and wind directions
  std::uniform_real_distribution<float> decay(-90.0f, 0.0f); // coherence exponents
  std::uniform_real_distribution<float> base(1.0f, 2000.0f); // 1 + 6 f L / U
  int mismatches = 0;
  for (int i = 0; i < 20000; ++i) {
    const float a = angle(gen), e = decay(gen), b = base(gen);
    const float p = 5.0f / 3.0f;
    mismatches += elementary::sin(a) != nearest(std::sin(static_cast<long double>(a)));
    mismatches += elementary::cos(a) != nearest(std::cos(static_cast<long double>(a)));
    mismatches += elementary::exp(e) != nearest(std::exp(static_cast<long double>(e)));
    mismatches += elementary::pow(b, p) !=
                  nearest(std::pow(static_cast<long double>(b), static_cast<long double>(p)));
  }
  EXPECT_EQ(mismatches, 0);
}

// Below EXP_ROUNDS_TO_ZERO exp gives 0 without evaluating: at every float from -110 to -87
// (the subnormal results and the shortcut's edge) it must give what the double evaluation
// rounded once gives, and at the edge itself the smallest subnormal.
TEST(Elementary, ExpGivesZeroExactlyWhereTheExponentialRoundsToZero) {
  int mismatches = 0;
  for (float x = -110.0f; x < -87.0f; x = std::nextafter(x, 0.0f)) {
    mismatches += elementary::exp(x) != static_cast<float>(std::exp(static_cast<double>(x)));
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(elementary::exp(elementary::EXP_ROUNDS_TO_ZERO), std::nextafter(0.0f, 1.0f));
  EXPECT_EQ(elementary::exp(std::nextafter(elementary::EXP_ROUNDS_TO_ZERO, -200.0f)), 0.0f);
  EXPECT_EQ(elementary::exp(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_TRUE(std::isnan(elementary::exp(std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
} // namespace keldranor
