// The stand-in's double-precision elementary functions against the long-double C library: the
// kernel's sin and cos of the body's motion, and the series of its post-processing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "elementary/double_functions.hpp"

namespace keldranor {
namespace {

// A few units in the last place of double precision: the kernels' truncation is far below
// that, the argument reduction and the evaluation order add some roundings.
constexpr long double kRelTol = 4.0L * DBL_EPSILON;
// Near a zero of sin or cos the result is small: measure against the argument's scale.
constexpr long double kAbsTol = 4.0L * DBL_EPSILON;

long double rel_error(double got, long double want) {
  const long double scale = std::fmax(std::fabs(want), 1e-300L);
  return std::fabs(static_cast<long double>(got) - want) / scale;
}

// sin x and cos x in long double, reduced here to |y| <= pi/4 with pi/2 in a 38-bit and a 64-bit
// part (k P1 exact for |k| < 2^26), so that the library's long double functions see small
// arguments only: MinGW's reduce with a 66-bit pi, an error that shows near the zeros.
void reference_sincos(double x, long double& s, long double& c) {
  constexpr long double P1 = 0x6487ed511p-34L, P2 = 0x2d18469898cc517p-96L;
  const long double k = std::nearbyint(static_cast<long double>(x) / (P1 + P2));
  const long double y = (static_cast<long double>(x) - k * P1) - k * P2;
  const long double sy = std::sin(y), cy = std::cos(y);
  const long long q = static_cast<long long>(k) & 3;
  s = q == 0 ? sy : q == 1 ? cy : q == 2 ? -sy : -cy;
  c = q == 0 ? cy : q == 1 ? -sy : q == 2 ? -cy : sy;
}

// The motion's angles w t: within about one unit of double where the kernel's reduction is
// exact (|x| <= 65536 covers a 3-hour record of a 1-second period), a few up to 2^21, and
// beyond the pre-reduction by whole periods an absolute error of a few units of double at 1.
TEST(MotionSinCos, KernelMeetsTheLongDoubleLibraryOverEveryRangeOfArguments) {
  struct Range {
    double limit, ulps, absolute;
  };
  const Range ranges[] = {
      {10.0, 1.5, 0.0}, {65536.0, 1.5, 0.0}, {0x1p21, 4.0, 0.0}, {1.0e8, 0.0, 4.0 * DBL_EPSILON}};
  std::mt19937_64 gen(20270103);
  for (const Range& r : ranges) {
    std::uniform_real_distribution<double> arg(-r.limit, r.limit);
    for (int i = 0; i < 100000; ++i) {
      const double x = arg(gen);
      const elementary_kernels::SinCos v = elementary_kernels::sincos_double(x);
      long double want[2];
      reference_sincos(x, want[0], want[1]);
      const double got[2] = {v.sin, v.cos};
      for (int k = 0; k < 2; ++k) {
        const long double error = std::fabs(static_cast<long double>(got[k]) - want[k]);
        if (r.ulps > 0.0) {
          const double w = std::fabs(static_cast<double>(want[k]));
          const double ulp = std::nextafter(w, HUGE_VAL) - w;
          ASSERT_LE(error, r.ulps * ulp) << (k ? "cos " : "sin ") << x;
        } else {
          ASSERT_LE(error, r.absolute) << (k ? "cos " : "sin ") << x;
        }
      }
    }
  }
  EXPECT_EQ(elementary_kernels::sin_double(0.0), 0.0);
  EXPECT_EQ(elementary_kernels::cos_double(0.0), 1.0);
  EXPECT_TRUE(std::isnan(elementary_kernels::sin_double(INFINITY)));
  EXPECT_TRUE(std::isnan(elementary_kernels::cos_double(NAN)));
}

TEST(PortableMath, SinAndCosMeetTheLongDoubleLibraryOverTheArgumentsACaseGives) {
  std::mt19937_64 gen(20261222);
  std::uniform_real_distribution<double> small(-10.0, 10.0), large(-1.0e5, 1.0e5);
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 2 ? small(gen) : large(gen);
    EXPECT_LE(std::fabs(portable::sin(x) - std::sin(static_cast<long double>(x))), kAbsTol) << x;
    EXPECT_LE(std::fabs(portable::cos(x) - std::cos(static_cast<long double>(x))), kAbsTol) << x;
  }
  EXPECT_EQ(portable::sin(0.0), 0.0);
  EXPECT_EQ(portable::cos(0.0), 1.0);
  EXPECT_TRUE(std::isnan(portable::sin(INFINITY)));
}

TEST(PortableMath, ExpLogAndPowMeetTheLongDoubleLibrary) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> arg(-700.0, 700.0), pos(-300.0, 300.0);
  for (int i = 0; i < 200000; ++i) {
    const double x = arg(gen);
    EXPECT_LE(rel_error(portable::exp(x), std::exp(static_cast<long double>(x))), kRelTol) << x;
    const double y = std::pow(10.0, pos(gen));
    EXPECT_LE(std::fabs(portable::log(y) - std::log(static_cast<long double>(y))),
              kRelTol * std::fmax(1.0L, std::fabs(std::log(static_cast<long double>(y)))))
        << y;
  }
  // The Kaimal shape (1 + 6 f L/U)^(5/3) over the frequencies a series holds: a few more
  // roundings through e^(y ln x), still within 16 units.
  for (double b = 1.0; b < 1.0e5; b *= 1.37) {
    EXPECT_LE(
        rel_error(portable::pow(b, 5.0 / 3.0), std::pow(static_cast<long double>(b), 5.0L / 3)),
        16.0L * DBL_EPSILON)
        << b;
  }
  EXPECT_EQ(portable::exp(0.0), 1.0);
  EXPECT_EQ(portable::log(1.0), 0.0);
  EXPECT_EQ(portable::exp(-800.0), 0.0);
  EXPECT_TRUE(std::isinf(portable::exp(800.0)));
}

// The array form gives exp() bit for bit: over the whole range, where
// exp() takes its own path (underflow, overflow, subnormal results, NaN), at the edges of the
// array form's own range, and next to the ties of k = x / ln 2, for every count of values
// (whole blocks and a partial one).
TEST(PortableMath, ArrayFormOfExpGivesTheBitsOfOneValueAtATime) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> wide(-800.0, 800.0), coherence(-760.0, 0.0);
  std::vector<double> x = {0.0,
                           -0.0,
                           -708.0,
                           std::nextafter(-708.0, -1000.0),
                           709.0,
                           std::nextafter(709.0, 1000.0),
                           -745.2,
                           -745.0,
                           -740.0,
                           709.78,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  constexpr double LN2 = 0.69314718055994530942;
  for (int m = -1030; m <= 1030; m += 7) {
    const double tie = (m + 0.5) * LN2;
    x.push_back(tie);
    x.push_back(std::nextafter(tie, 0.0));
    x.push_back(std::nextafter(tie, tie * 2.0));
  }
  for (int i = 0; i < 100000; ++i) x.push_back(i % 2 == 0 ? wide(gen) : coherence(gen));
  const auto same = [](double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
  };
  for (int n : {1, 3, 8, 13, static_cast<int>(x.size())}) {
    std::vector<double> e(static_cast<std::size_t>(n));
    portable::exp_each(x.data(), e.data(), n);
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(same(e[i], portable::exp(x[i]))) << "exp of " << x[i] << ", " << n << " values";
  }
}

// The exponent and mantissa from the bits are std::frexp's, for normal values of either sign
// and at the edges where the library takes over (zero, subnormal, infinite, NaN).
TEST(PortableMath, FrexpGivesTheLibrarysParts) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {1.0,
                           0.5,
                           -0.75,
                           3.0,
                           DBL_MIN,
                           DBL_MAX,
                           -DBL_MAX,
                           1e-5,
                           1e300,
                           0.0,
                           -0.0,
                           DBL_TRUE_MIN,
                           DBL_MIN / 3,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::nextafter(1.0, 0.0)};
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> exponent(-1070.0, 1020.0);
  for (int i = 0; i < 10000; ++i) x.push_back(std::exp2(exponent(gen)) * (i % 2 ? -1.0 : 1.0));
  for (double v : x) {
    int e = 0, want_e = 0;
    const double m = portable::frexp(v, e);
    const double want = std::frexp(v, &want_e);
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(m));
      continue;
    }
    EXPECT_EQ(std::memcmp(&m, &want, sizeof m), 0) << v;
    if (std::isfinite(v)) {
      EXPECT_EQ(e, want_e) << v;
    }
  }
}

} // namespace
} // namespace keldranor
