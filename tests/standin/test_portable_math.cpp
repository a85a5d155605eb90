// The stand-in's own elementary functions against the long-double C library.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "portable_math.hpp"

namespace keldranor::standin {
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

} // namespace
} // namespace keldranor::standin
