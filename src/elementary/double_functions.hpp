// Elementary functions of a double argument with a double result, for the stand-in, which
// computes in double and must give the same bits on every platform.
//
// sincos_double: the library's kernel, for the body's motion. Against the exact values within
// about one unit in the last place of double for |x| <= DOUBLE_REDUCTION_LIMIT (the kernel's
// reduction is exact there); beyond it a first reduction by multiples of 2 pi, exact in its
// first step up to 2^27 periods, adds an absolute error of about one unit of double at pi.
//
// portable::: the series of the stand-in's post-processing (the spectrum's twiddles and
// window, the wind targets, the damage-equivalent loads). summary.json writes their results
// in the shortest form that reads back to the same double, so a result one unit of double
// away would change its bytes; they keep their own series for that reason alone. Within a few
// units of double; new code takes the kernels.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "elementary/elementary_kernels.hpp"
#include "elementary/wide_vectors.hpp"
#if KELDRANOR_WIDE_VECTORS && (defined(__SSE2__) || defined(_M_X64))
#define KELDRANOR_WIDE_DOUBLES 1
#include <immintrin.h>
#else
#define KELDRANOR_WIDE_DOUBLES 0
#endif

namespace keldranor::elementary_kernels {

// Up to here |k| = round(|x| 2/pi) < 2^21, so that k PIO2_1 and k PIO2_2 are exact.
inline constexpr double DOUBLE_REDUCTION_LIMIT = 0x1p21;

// 2 pi = TWO_PI_1 + TWO_PI_2 + TWO_PI_3; the first two carry 26 significant bits, so that m
// times them is exact for |m| < 2^27.
inline constexpr double TWO_PI_1 = 0x1.921fb5p+2;
inline constexpr double TWO_PI_2 = 0x1.110b46p-24;
inline constexpr double TWO_PI_3 = 0x1.1a62633145c07p-52;
inline constexpr double INV_TWO_PI = 0x1.45f306dc9c883p-3;

inline SinCos sincos_double(double x) {
  if (!std::isfinite(x)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  if (std::fabs(x) <= DOUBLE_REDUCTION_LIMIT) return sincos_kernel(x);
  const double m = std::nearbyint(x * INV_TWO_PI);
  const double y = ((x - m * TWO_PI_1) - m * TWO_PI_2) - m * TWO_PI_3;
  return sincos_kernel(y);
}

inline double sin_double(double x) { return sincos_double(x).sin; }
inline double cos_double(double x) { return sincos_double(x).cos; }

} // namespace keldranor::elementary_kernels

namespace keldranor::portable {

namespace detail {

// pi/2 in three parts of 33 bits each, so that k * part is exact for |k| < 2^20.
inline constexpr double PIO2_1 = 1.57079632673412561417e+00;
inline constexpr double PIO2_2 = 6.07710050630396597660e-11;
inline constexpr double PIO2_3 = 2.02226624871116645580e-21;
inline constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;

inline constexpr int SERIES_TERMS = 11;
inline constexpr double SIN_SERIES[SERIES_TERMS] = {
    1.0 / 25852016738884976640000.0,
    -1.0 / 51090942171709440000.0,
    1.0 / 121645100408832000.0,
    -1.0 / 355687428096000.0,
    1.0 / 1307674368000.0,
    -1.0 / 6227020800.0,
    1.0 / 39916800.0,
    -1.0 / 362880.0,
    1.0 / 5040.0,
    -1.0 / 120.0,
    1.0 / 6.0}; // 1/23! down to 1/3!, signs as sin_kernel adds
inline constexpr double COS_SERIES[SERIES_TERMS] = {1.0 / 1124000727777607680000.0,
                                                    -1.0 / 2432902008176640000.0,
                                                    1.0 / 6402373705728000.0,
                                                    -1.0 / 20922789888000.0,
                                                    1.0 / 87178291200.0,
                                                    -1.0 / 479001600.0,
                                                    1.0 / 3628800.0,
                                                    -1.0 / 40320.0,
                                                    1.0 / 720.0,
                                                    -1.0 / 24.0,
                                                    0.5}; // 1/22! down to 1/2!

// sin and cos of r, |r| <= pi/4, by their Taylor series to the 23rd and 22nd power: the first
// term left out is below 2e-19 of the result.
inline double sin_kernel(double r) {
  const double z = r * r;
  double p = SIN_SERIES[0];
  for (int j = 1; j < SERIES_TERMS; ++j) p = p * z + SIN_SERIES[j];
  return r - r * z * p;
}

inline double cos_kernel(double r) {
  const double z = r * r;
  double p = COS_SERIES[0];
  for (int j = 1; j < SERIES_TERMS; ++j) p = p * z + COS_SERIES[j];
  return 1.0 - z * p;
}

// x = k pi/2 + r with |r| <= pi/4 (about); returns k modulo 4.
inline int reduce(double x, double& r) {
  const double k = std::nearbyint(x * TWO_OVER_PI);
  r = ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
  const double q = k - 4.0 * std::floor(k / 4.0);
  return static_cast<int>(q);
}

} // namespace detail

inline double sin(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  double r;
  switch (detail::reduce(x, r)) {
  case 0: return detail::sin_kernel(r);
  case 1: return detail::cos_kernel(r);
  case 2: return -detail::sin_kernel(r);
  default: return -detail::cos_kernel(r);
  }
}

inline double cos(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  double r;
  switch (detail::reduce(x, r)) {
  case 0: return detail::cos_kernel(r);
  case 1: return -detail::sin_kernel(r);
  case 2: return -detail::cos_kernel(r);
  default: return detail::sin_kernel(r);
  }
}

namespace detail {

// Vector forms of cos (the stand-in's summary) compute it themselves up to here: k = round(x
// 2/pi) stays below 2^20 (reduce's exact range) and is rounded by adding and taking away
// 1.5 2^52, as exp_lanes rounds.
inline constexpr double COS_EACH_LIMIT = 0x1p20;

inline constexpr double LN2_HI = 6.93147180369123816490e-01; // 32 bits: k * LN2_HI exact
inline constexpr double LN2_LO = 1.90821492927058770002e-10;
inline constexpr double INV_LN2 = 1.44269504088896338700e+00;
inline constexpr double EXP_SERIES_TOP = 1.0 / 355687428096000.0; // 1/17!
inline constexpr double EXP_SERIES[] = {1.0 / 20922789888000.0,
                                        1.0 / 1307674368000.0,
                                        1.0 / 87178291200.0,
                                        1.0 / 6227020800.0,
                                        1.0 / 479001600.0,
                                        1.0 / 39916800.0,
                                        1.0 / 3628800.0,
                                        1.0 / 362880.0,
                                        1.0 / 40320.0,
                                        1.0 / 5040.0,
                                        1.0 / 720.0,
                                        1.0 / 120.0,
                                        1.0 / 24.0,
                                        1.0 / 6.0,
                                        0.5,
                                        1.0,
                                        1.0}; // 1/16! down to 1/0!

// Where exp_each computes e^x itself: k = round(x / ln 2) lies in [-1021, 1023], so that 2^k
// and p 2^k are normal doubles and the product is exact, as std::ldexp's is.
inline constexpr double EXP_EACH_LOW = -708.0;
inline constexpr double EXP_EACH_HIGH = 709.0;

} // namespace detail

// e^x = 2^k e^r with r = x - k ln 2, |r| <= ln2/2, e^r by its Taylor series to the 17th power.
inline double exp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.78) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  const double k = std::nearbyint(x * detail::INV_LN2);
  const double r = (x - k * detail::LN2_HI) - k * detail::LN2_LO;
  double p = detail::EXP_SERIES_TOP;
  for (double c : detail::EXP_SERIES) p = p * r + c;
  return std::ldexp(p, static_cast<int>(k));
}

namespace detail {

inline constexpr int EXP_LANES = 8;

// exp() of EXP_LANES values in [EXP_EACH_LOW, EXP_EACH_HIGH] (others give garbage), the
// series of all lanes run side by side, two to a register where the processor has SSE2. k is
// rounded by adding and taking away 1.5 2^52 (the nearest integer, ties to even, as
// std::nearbyint rounds by default), and 2^k put together from its exponent bits: k + 1.5 2^52
// holds k in its low bits, which with the bias added become 2^k's exponent. Every other
// operation is exp()'s own, in its order, so each lane gives exp()'s bits.
inline void exp_lanes(const double* x, double* out) {
  constexpr double ROUNDER = 0x1.8p52;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128d rounder = _mm_set1_pd(ROUNDER);
  const __m128i bias = _mm_set1_epi64x(1023);
  for (int i = 0; i < EXP_LANES; i += 2) {
    const __m128d xi = _mm_loadu_pd(x + i);
    const __m128d k =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(xi, _mm_set1_pd(INV_LN2)), rounder), rounder);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(xi, _mm_mul_pd(k, _mm_set1_pd(LN2_HI))),
                                 _mm_mul_pd(k, _mm_set1_pd(LN2_LO)));
    __m128d p = _mm_set1_pd(EXP_SERIES_TOP);
    for (double c : EXP_SERIES) p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(c));
    const __m128i bits =
        _mm_slli_epi64(_mm_add_epi64(_mm_castpd_si128(_mm_add_pd(k, rounder)), bias), 52);
    _mm_storeu_pd(out + i, _mm_mul_pd(p, _mm_castsi128_pd(bits)));
  }
#else
  for (int i = 0; i < EXP_LANES; ++i) {
    const double k = (x[i] * INV_LN2 + ROUNDER) - ROUNDER;
    const double r = (x[i] - k * LN2_HI) - k * LN2_LO;
    double p = EXP_SERIES_TOP;
    for (double c : EXP_SERIES) p = p * r + c;
    const double shifted = k + ROUNDER;
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    bits = (bits + 1023u) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    out[i] = p * scale;
  }
#endif
}

} // namespace detail

// out[i] = exp(x[i]), i < n, bit for bit, EXP_LANES values at a time (detail::exp_lanes);
// values outside [EXP_EACH_LOW, EXP_EACH_HIGH] (and NaN) go through exp() afterwards.
inline void exp_each(const double* x, double* out, int n) {
  constexpr int L = detail::EXP_LANES;
  int i = 0;
  for (; i + L <= n; i += L) detail::exp_lanes(x + i, out + i);
  if (i < n) {
    double xs[L] = {}, es[L];
    for (int j = i; j < n; ++j) xs[j - i] = x[j];
    detail::exp_lanes(xs, es);
    for (int j = i; j < n; ++j) out[j] = es[j - i];
  }
  for (int j = 0; j < n; ++j) {
    if (!(x[j] >= detail::EXP_EACH_LOW && x[j] <= detail::EXP_EACH_HIGH)) out[j] = exp(x[j]);
  }
}

// std::frexp's m and e (x = m 2^e, |m| in [0.5, 1)) from the bits of a normal double, without
// a library call; zero, subnormals, infinities and NaN go through std::frexp.
inline double frexp(double x, int& e) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t biased = (bits >> 52) & 0x7ffu;
  if (biased == 0 || biased == 0x7ffu) return std::frexp(x, &e);
  e = static_cast<int>(biased) - 1022;
  bits = (bits & ~(std::uint64_t{0x7ffu} << 52)) | (std::uint64_t{1022} << 52);
  double m;
  std::memcpy(&m, &bits, sizeof m);
  return m;
}

namespace detail {

inline constexpr double SQRT_HALF = 0.70710678118654752440;
inline constexpr double LOG_SERIES_TOP = 1.0 / 25.0;
inline constexpr double LOG_SERIES[] = {1.0 / 23.0, 1.0 / 21.0, 1.0 / 19.0, 1.0 / 17.0,
                                        1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0,
                                        1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0}; // as log() adds them

} // namespace detail

// ln x = k ln 2 + ln m, m in [sqrt(1/2), sqrt(2)), ln m = 2 atanh(s), s = (m - 1)/(m + 1).
inline double log(double x) {
  if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int e = 0;
  double m = portable::frexp(x, e); // x = m 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    e -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0); // |s| <= 0.1716
  const double z = s * s;
  double p = 1.0 / 25.0;
  for (int n = 23; n >= 3; n -= 2) p = p * z + 1.0 / double(n);
  const double ln_m = 2.0 * s + 2.0 * s * z * p;
  const double k = double(e);
  return (k * detail::LN2_HI + (k * detail::LN2_LO + ln_m));
}

// x^y for x > 0 as e^(y ln x).
inline double pow(double x, double y) { return portable::exp(y * portable::log(x)); }

} // namespace keldranor::portable
