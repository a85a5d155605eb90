// The single-precision elementary functions against the correctly rounded value, found from
// long double: rounding a double evaluation once gives it on all but a vanishing fraction of
// arguments, where a float evaluation by the C library is off by one unit on some.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// Past the point where e^x rounds to zero the result is zero, below the smallest subnormal
// the smallest subnormal.
TEST(Elementary, ExpUnderflowsToZeroAndKeepsSubnormals) {
  EXPECT_EQ(elementary::exp(-104.0f), 0.0f);
  EXPECT_EQ(elementary::exp(-1000.0f), 0.0f);
  EXPECT_EQ(elementary::exp(-100.0f), nearest(std::exp(-100.0L)));
  EXPECT_GT(elementary::exp(-100.0f), 0.0f);
}

} // namespace
} // namespace keldranor
