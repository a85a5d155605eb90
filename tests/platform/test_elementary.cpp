// The elementary functions against long double references: the double kernels within a bound
// of one double unit, the single-precision results the correctly rounded floats except where
// the exact value lies within a hair of a halfway point between floats, the array forms equal
// to the scalar ones bit for bit on each compiled path, and the special arguments.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "platform/elementary.hpp"

namespace keldranor {
namespace {

namespace ek = elementary_kernels;
using elementary::testing::ElementaryPath;

// The kernels' largest error in units of the double result's last place; the analysis of the
// reductions and the polynomials gives about one unit, the long double reference 2^-11 more.
constexpr double KERNEL_ULPS = 2.0;
// A float result may differ from the correctly rounded float only when the exact value lies
// this close (relative) to a halfway point between two floats: a few kernel errors wide, and
// so narrow (2^-23 of a float's spacing) that random arguments almost never land there.
constexpr long double HALFWAY_MARGIN = 0x1p-46L;

double ulps_off(double computed, long double reference) {
  const double ulp = std::nextafter(std::fabs(computed), HUGE_VAL) - std::fabs(computed);
  return static_cast<double>(std::fabs(static_cast<long double>(computed) - reference) / ulp);
}

// Whether v lies within HALFWAY_MARGIN (relative) of a halfway point between adjacent floats.
bool near_halfway(long double v) {
  const float f = static_cast<float>(v);
  const float towards = v > f ? std::nextafter(f, HUGE_VALF) : std::nextafter(f, -HUGE_VALF);
  const long double mid = (static_cast<long double>(f) + static_cast<long double>(towards)) / 2;
  return std::fabs(v - mid) <= HALFWAY_MARGIN * std::fabs(v);
}

// sin and cos in long double, the argument reduced here by pi/2 carried to about 190 bits
// (three parts of 32 bits, whose products with k are exact, and a fourth): the long double
// sine and cosine of some platforms (the x87 instructions) reduce by a 66-bit pi and lose
// accuracy on large arguments, while on |r| <= pi/4 they are good to long double.
void reference_sincos(float x, long double& s, long double& c) {
  const long double k = std::nearbyint(static_cast<long double>(x) * 0xa2f9836e4e441529p-64L);
  const long double r = (((x - k * 0xc90fdaa200000000p-63L) - k * 0x85a308d300000000p-97L) -
                         k * 0x98cc517000000000p-132L) -
                        k * 0xdc1cd129024e088ap-167L;
  const long double sr = std::sin(r), cr = std::cos(r);
  switch (static_cast<long long>(k) & 3) {
  case 0: s = sr, c = cr; break;
  case 1: s = cr, c = -sr; break;
  case 2: s = -sr, c = -cr; break;
  default: s = -cr, c = sr; break;
  }
}

struct Tally {
  double worst_ulps = 0;
  float worst_argument = 0;
  int wrongly_rounded = 0; // float results off the correctly rounded value, away from halfway
  int halfway_cases = 0;
  void add(float argument, double computed, float rounded, long double reference) {
    const double u = ulps_off(computed, reference);
    if (u > worst_ulps) worst_ulps = u, worst_argument = argument;
    if (near_halfway(reference)) {
      ++halfway_cases;
    } else if (rounded != static_cast<float>(reference)) {
      ++wrongly_rounded;
    }
  }
};

void expect_sound(const Tally& t, const char* what) {
  EXPECT_LT(t.worst_ulps, KERNEL_ULPS) << what << " at " << t.worst_argument;
  EXPECT_EQ(t.wrongly_rounded, 0) << what;
  EXPECT_LT(t.halfway_cases, 10) << what; // a handful at most in these samples
}

constexpr int SAMPLES = 400000;

TEST(Elementary, ExpIsWithinItsBoundAndCorrectlyRoundedOverTheCoherenceRangeAndBeyond) {
  std::mt19937 gen(61400);
  std::uniform_real_distribution<float> decay(elementary::EXP_ROUNDS_TO_ZERO, 0.0f);
  std::uniform_real_distribution<float> any(-103.0f, 88.7f);
  Tally t;
  for (int i = 0; i < SAMPLES; ++i) {
    const float x = i % 2 ? decay(gen) : any(gen);
    const long double ref = std::exp(static_cast<long double>(x));
    t.add(x, ek::exp_pair(x, 0.0), elementary::exp(x), ref);
  }
  expect_sound(t, "exp");
}

TEST(Elementary, SinAndCosAreWithinTheirBoundAndCorrectlyRoundedForPhasesAndAngles) {
  std::mt19937 gen(1947);
  std::uniform_real_distribution<float> phase(0.0f, 6.2831855f);
  std::uniform_real_distribution<float> angle(-65536.0f, 65536.0f);
  Tally ts, tc;
  for (int i = 0; i < SAMPLES; ++i) {
    const float x = i % 4 == 3 ? angle(gen) : phase(gen);
    const ek::SinCos v = ek::sincos_kernel(x);
    long double rs, rc;
    reference_sincos(x, rs, rc);
    ts.add(x, v.sin, elementary::sin(x), rs);
    tc.add(x, v.cos, elementary::cos(x), rc);
  }
  expect_sound(ts, "sin");
  expect_sound(tc, "cos");
}

// Near the zeros of sin and cos the result is small and the reduction has to carry pi/2 far
// beyond double: the floats next to multiples of pi/2.
TEST(Elementary, SinAndCosKeepTheirAccuracyNextToMultiplesOfHalfPi) {
  Tally ts, tc;
  for (int k = 1; k < 40000; k += 7) {
    const float centre = static_cast<float>(k * 1.5707963267948966);
    float x = centre;
    for (int step = 0; step < 4; ++step) x = std::nextafter(x, 0.0f);
    for (int step = 0; step < 8; ++step, x = std::nextafter(x, HUGE_VALF)) {
      const ek::SinCos v = ek::sincos_kernel(x);
      long double rs, rc;
      reference_sincos(x, rs, rc);
      ts.add(x, v.sin, elementary::sin(x), rs);
      tc.add(x, v.cos, elementary::cos(x), rc);
    }
  }
  expect_sound(ts, "sin");
  expect_sound(tc, "cos");
}

TEST(Elementary, PowIsWithinItsBoundAndCorrectlyRoundedForSpectraAndGeneralArguments) {
  std::mt19937 gen(1972);
  std::uniform_real_distribution<float> kaimal_base(1.0f, 1.0e5f); // 1 + 6 f L / U
  std::uniform_real_distribution<float> log_base(-60.0f, 60.0f);
  std::uniform_real_distribution<float> exponent(-8.0f, 8.0f);
  const float five_thirds = 5.0f / 3.0f;
  Tally t;
  for (int i = 0; i < SAMPLES; ++i) {
    float b = kaimal_base(gen), y = five_thirds;
    if (i % 2) {
      b = std::exp2(log_base(gen));
      y = exponent(gen);
      if (std::fabs(y * std::log2(b)) > 120.0f) continue; // beyond the float range
    }
    const long double ref = std::pow(static_cast<long double>(b), static_cast<long double>(y));
    t.add(b, ek::pow_kernel(b, y), elementary::pow(b, y), ref);
  }
  expect_sound(t, "pow");
}

// Each path of the array loops, at lengths around the vector widths and with the arguments
// the kernels leave to the scalar code, against the scalar functions bit for bit.
TEST(Elementary, ArrayFormsGiveTheScalarBitsOnEveryCompiledPath) {
  const float inf = HUGE_VALF, nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> x = {0.0f,    -0.0f,   1.0f, -1.0f, 3.1415927f, 1e-30f, 88.8f, -103.972076f,
                          -104.0f, -200.0f, inf,  -inf,  nan,        1e5f,   -7e4f, 2.5e9f};
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> wide(-120.0f, 120.0f);
  while (x.size() < 203) x.push_back(wide(gen));
  std::vector<ElementaryPath> paths = {ElementaryPath::baseline};
  if (elementary::testing::elementary_wide_path_available()) paths.push_back(ElementaryPath::wide);
  const auto same = [](float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  };
  for (const ElementaryPath path : paths) {
    elementary::testing::elementary_force_path(path);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{8},
                          std::size_t{13}, x.size()}) {
      std::vector<float> e(n), s(n), c(n), p(n), q(n), r(n), inplace(x.begin(), x.begin() + n);
      std::vector<float> base(n);
      for (std::size_t i = 0; i < n; ++i) base[i] = std::fabs(x[i]) * (i % 5 == 4 ? -1.0f : 1.0f);
      elementary::exp_many(x.data(), e.data(), n);
      elementary::exp_many(inplace.data(), inplace.data(), n);
      elementary::sincos_many(x.data(), s.data(), c.data(), n);
      elementary::pow_many(base.data(), 5.0f / 3.0f, p.data(), n);
      elementary::pow_many(base.data(), -3.0f, q.data(), n);
      elementary::sqrt_many(base.data(), r.data(), n);
      int mismatches = 0;
      for (std::size_t i = 0; i < n; ++i) {
        mismatches += !same(e[i], elementary::exp(x[i])) + !same(inplace[i], e[i]) +
                      !same(s[i], elementary::sin(x[i])) + !same(c[i], elementary::cos(x[i])) +
                      !same(p[i], elementary::pow(base[i], 5.0f / 3.0f)) +
                      !same(q[i], elementary::pow(base[i], -3.0f)) +
                      !same(r[i], std::sqrt(base[i]));
      }
      EXPECT_EQ(mismatches, 0) << "path " << static_cast<int>(path) << ", n " << n;
    }
  }
  elementary::testing::elementary_force_path(ElementaryPath::automatic);
}

// Below EXP_ROUNDS_TO_ZERO exp gives 0 without evaluating: at every float from -110 to -87
// (the subnormal results and the shortcut's edge) it must give what the double evaluation
// rounded once gives, and at the edge itself the smallest subnormal.
TEST(Elementary, ExpGivesZeroExactlyWhereTheExponentialRoundsToZero) {
  int mismatches = 0;
  for (float x = -110.0f; x < -87.0f; x = std::nextafter(x, 0.0f)) {
    mismatches += elementary::exp(x) != static_cast<float>(std::exp(static_cast<long double>(x)));
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(elementary::exp(elementary::EXP_ROUNDS_TO_ZERO), std::nextafter(0.0f, 1.0f));
  EXPECT_EQ(elementary::exp(std::nextafter(elementary::EXP_ROUNDS_TO_ZERO, -200.0f)), 0.0f);
  EXPECT_EQ(elementary::exp(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_TRUE(std::isnan(elementary::exp(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(elementary::exp(0.0f), 1.0f);
  EXPECT_EQ(elementary::exp(88.8f), HUGE_VALF);
  EXPECT_EQ(elementary::exp(HUGE_VALF), HUGE_VALF);
}

TEST(Elementary, SinAndCosOfZerosNonFiniteAndHugeArguments) {
  const float inf = HUGE_VALF;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(elementary::sin(0.0f)), 0u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(elementary::sin(-0.0f)), 0x80000000u);
  EXPECT_EQ(elementary::cos(0.0f), 1.0f);
  EXPECT_EQ(elementary::cos(-0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(elementary::sin(inf)) && std::isnan(elementary::cos(-inf)));
  EXPECT_TRUE(std::isnan(elementary::sin(std::numeric_limits<float>::quiet_NaN())));
  // Beyond the reduction's range the double functions of the C library take over.
  for (const float x : {65537.0f, -1.0e6f, 3.0e38f}) {
    EXPECT_EQ(elementary::sin(x), static_cast<float>(std::sin(static_cast<double>(x)))) << x;
    EXPECT_EQ(elementary::cos(x), static_cast<float>(std::cos(static_cast<double>(x)))) << x;
  }
}

TEST(Elementary, PowOfSpecialArgumentsFollowsTheRealPower) {
  const float inf = HUGE_VALF, nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float base, exponent, expected;
  };
  const Case cases[] = {
      {1.0f, 5.0f / 3.0f, 1.0f}, {2.0f, 0.0f, 1.0f},        {nan, 0.0f, 1.0f},
      {1.0f, nan, 1.0f},         {0.0f, 5.0f / 3.0f, 0.0f}, {0.0f, -1.0f, inf},
      {-2.0f, 3.0f, -8.0f},      {-2.0f, -2.0f, 0.25f},     {-8.0f, 2.0f, 64.0f},
      {inf, 5.0f / 3.0f, inf},   {inf, -1.0f, 0.0f},        {2.0f, inf, inf},
      {0.5f, inf, 0.0f},         {4.0f, 0.5f, 2.0f},        {2.0f, -149.0f, 0x1p-149f},
      {2.0f, 128.0f, inf},       {1e30f, 1e10f, inf},       {1e-30f, 1e10f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(elementary::pow(c.base, c.exponent), c.expected) << c.base << " ^ " << c.exponent;
  }
  EXPECT_TRUE(std::isnan(elementary::pow(-2.0f, 0.5f)));
  EXPECT_TRUE(std::isnan(elementary::pow(nan, 2.0f)));
  EXPECT_TRUE(std::isnan(elementary::pow(2.0f, nan)));
}

} // namespace
} // namespace keldranor
