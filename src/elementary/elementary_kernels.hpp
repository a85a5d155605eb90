// The double-precision kernels behind the elementary functions: e^x, sin and cos, and the real
// power b^y, each a range reduction and a polynomial in plain IEEE double arithmetic.
//
// No fused multiply-add (the build contracts nothing), no table, no branch: every operation is
// an IEEE basic operation (+ - * /, exactly rounded) or an exact bit operation on the
// representation, so the result is the same bit for bit on every processor, compiler and
// platform, and a loop over an array of them vectorises. The constants are the values of the
// series and of ln 2, pi/2 rounded (or cut to fewer bits where a product must be exact), from
// exact rational and high-precision arithmetic.
//
// Accuracy, for the float arguments the single-precision functions pass in: within about one
// unit in the last place of double (the tests hold each to KERNEL_ULPS against long double),
// so that the double result rounded once to single precision is the correctly rounded float
// except where the exact value lies within that distance of a halfway point between floats.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace keldranor::elementary_kernels {

// Adding 1.5 * 2^52 to a double of magnitude below 2^51 rounds it to an integer (to nearest,
// ties to even) and leaves that integer, plus 2^51, in the low bits of the sum's significand.
inline constexpr double ROUND_SHIFT = 0x1.8p52;

inline constexpr double INV_LN2 = 0x1.71547652b82fep+0;
// ln 2 = LN2_HI + LN2_LO; LN2_HI carries 32 significant bits, so k LN2_HI is exact for
// |k| < 2^21.
inline constexpr double LN2_HI = 0x1.62e42fee00000p-1;
inline constexpr double LN2_LO = 0x1.a39ef35793c76p-33;

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }
inline double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// c ? a : b by bit masks: both sides are evaluated, so the compiler need not keep a branch (it
// does not turn a conditional floating-point operation into an unconditional one itself).
inline double select(bool c, double a, double b) {
  const std::uint64_t m = std::uint64_t{0} - static_cast<std::uint64_t>(c);
  return from_bits((bits(a) & m) | (bits(b) & ~m));
}
inline float select(bool c, float a, float b) {
  const std::uint32_t m = std::uint32_t{0} - static_cast<std::uint32_t>(c);
  return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & m) |
                              (std::bit_cast<std::uint32_t>(b) & ~m));
}
// x limited to [lo, hi]; a NaN stays NaN.
inline double clamp(double x, double lo, double hi) {
  return select(x > hi, hi, select(x < lo, lo, x));
}

// 2^k for the integer k held in the low bits of n = ROUND_SHIFT + k, |k| <= 1022.
inline double power_of_two(double n) { return from_bits((bits(n) << 52) + bits(1.0)); }

// e^(hi + lo) for |hi| <= 200 and |lo| <= 2^-40 |hi| or so. The reduction
//   hi + lo = k ln 2 + r,  k = round(hi / ln 2),  |r| <= ln 2 / 2 (a little more from rounding),
// takes hi - k LN2_HI exactly (both are multiples of hi's last bit or of 2^-32, and the
// difference is small), then e^r = 1 + r + r^2 (1/2! + r/3! + ... + r^11/13!): the Taylor
// series to its term r^13, whose remainder is below 5e-18 relative on the interval, summed by
// pairs and powers of r^2 so that the dependent steps are few.
inline double exp_pair(double hi, double lo) {
  const double n = hi * INV_LN2 + ROUND_SHIFT;
  const double k = n - ROUND_SHIFT;
  const double r = (hi - k * LN2_HI) + (lo - k * LN2_LO);
  const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const double p23 = 0x1.0000000000000p-1 + r * 0x1.5555555555555p-3;
  const double p45 = 0x1.5555555555555p-5 + r * 0x1.1111111111111p-7;
  const double p67 = 0x1.6c16c16c16c17p-10 + r * 0x1.a01a01a01a01ap-13;
  const double p89 = 0x1.a01a01a01a01ap-16 + r * 0x1.71de3a556c734p-19;
  const double p1011 = 0x1.27e4fb7789f5cp-22 + r * 0x1.ae64567f544e4p-26;
  const double p1213 = 0x1.1eed8eff8d898p-29 + r * 0x1.6124613a86d09p-33;
  const double q = (p23 + r2 * p45) + r4 * (p67 + r2 * p89) + r8 * (p1011 + r2 * p1213);
  return (1.0 + (r + r2 * q)) * power_of_two(n);
}

// The error of a + b rounded: a + b = s + error exactly (Knuth's two-sum, any magnitudes).
inline double two_sum_error(double a, double b, double s) {
  const double bb = s - a;
  return (a - (s - bb)) + (b - bb);
}

// --- sin and cos --------------------------------------------------------------------------

inline constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
// pi/2 = PIO2_1 + PIO2_2 + PIO2_3 to about 2^-122; the first two carry 31 and 32 significant
// bits, so k PIO2_1 and k PIO2_2 are exact for |k| < 2^21.
inline constexpr double PIO2_1 = 0x1.921fb54400000p+0;
inline constexpr double PIO2_2 = 0x1.0b4611a600000p-34;
inline constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
// The reduction below holds for |x| up to here (|k| < 2^16, far inside what it could take);
// the callers route larger arguments elsewhere.
inline constexpr double SINCOS_REDUCTION_LIMIT = 65536.0;

struct SinCos {
  double sin, cos;
};

// sin x and cos x for |x| <= SINCOS_REDUCTION_LIMIT, x a float or a double. The reduction
//   x = k pi/2 + (r + rl),  k = round(x 2/pi),  |r| <= pi/4 (a little more from rounding),
// is exact in its first step (k PIO2_1 is exact, and for k != 0 it lies within a factor of two
// of x, so that their difference is exact; for a float x both are multiples of 2^-30 besides),
// and the two-sum keeps the rounding of the second in rl, so that
// r + rl is x - k pi/2 to about 2^-100 absolute. Then, with z = r^2, the Taylor series to r^17
// and r^18 (remainders below 1e-19):
//   sin(r + rl) = r + (r z S(z) + rl (1 - z/2)),  S(z) = -1/3! + z/5! - ... + z^7/17!,
//   cos(r + rl) = 1 - z/2 + (z^2 C(z) - r rl),    C(z) = 1/4! - z/6! + ... - z^7/18!,
// the 1 - z/2 of the cosine summed with its own rounding error (z/2 < 1). The quadrant k mod
// 4, from the low bits of the rounded k, swaps and negates the two by bit operations.
inline SinCos sincos_kernel(double x) {
  const double n = x * TWO_OVER_PI + ROUND_SHIFT;
  const double k = n - ROUND_SHIFT;
  const std::uint64_t quadrant = bits(n);
  const double a = x - k * PIO2_1;
  const double b = -(k * PIO2_2);
  const double r0 = a + b;
  const double rl = two_sum_error(a, b, r0) - k * PIO2_3;
  const double r = r0;

  const double z = r * r, z2 = z * z, z4 = z2 * z2;
  const double ps = ((-0x1.5555555555555p-3 + z * 0x1.1111111111111p-7) +
                     z2 * (-0x1.a01a01a01a01ap-13 + z * 0x1.71de3a556c734p-19)) +
                    z4 * ((-0x1.ae64567f544e4p-26 + z * 0x1.6124613a86d09p-33) +
                          z2 * (-0x1.ae7f3e733b81fp-41 + z * 0x1.952c77030ad4ap-49));
  const double pc = ((0x1.5555555555555p-5 + z * -0x1.6c16c16c16c17p-10) +
                     z2 * (0x1.a01a01a01a01ap-16 + z * -0x1.27e4fb7789f5cp-22)) +
                    z4 * ((0x1.1eed8eff8d898p-29 + z * -0x1.93974a8c07c9dp-37) +
                          z2 * (0x1.ae7f3e733b81fp-45 + z * -0x1.6827863b97d97p-53));
  const double s = r + ((r * z) * ps + rl * (1.0 - 0.5 * z));
  const double h = 0.5 * z;
  const double t = 1.0 - h;
  const double c = t + (((1.0 - t) - h) + (z2 * pc - r * rl));

  // Quadrant 0: (s, c); 1: (c, -s); 2: (-s, -c); 3: (-c, s).
  const std::uint64_t swap = std::uint64_t{0} - (quadrant & 1);
  const std::uint64_t sin_bits = (bits(c) & swap) | (bits(s) & ~swap);
  const std::uint64_t cos_bits = (bits(s) & swap) | (bits(c) & ~swap);
  const double sin_x = from_bits(sin_bits ^ ((quadrant & 2) << 62));
  const double cos_x = from_bits(cos_bits ^ (((quadrant + 1) & 2) << 62));
  return {select(x == 0.0, x, sin_x), cos_x}; // sin keeps the sign of a zero argument
}

// --- The real power ----------------------------------------------------------------------

inline constexpr double SQRT_HALF = 0x1.6a09e667f3bcdp-1;

// b^y = e^(y ln b) for a finite b > 0 and a finite float y, with y ln b carried as a pair of
// doubles: the exponential magnifies an absolute error of y ln b into the same relative error
// of the power. b = 2^e m with m in [sqrt(1/2), sqrt(2)) (from the bits, with an offset that
// keeps every step unsigned), f = m - 1 exactly, and
//   ln(1 + f) = 2 atanh(s) = f - f^2/2 + s (f^2/2 + R),  s = f / (2 + f),
//   R = 2 s^2/3 + 2 s^4/5 + ... + 2 s^22/23  (|s| < 0.172: remainder below 1e-18 relative).
// The terms are summed with their errors (two-sum) into a high and a low part; y times the
// high part is exact in two products (the high part split into halves of 26 bits,
// y has 24), their sum is kept with its error too. |y ln b| beyond 200 gives a power beyond
// every float (or below every float), as does 200 itself.
inline double pow_kernel(double b, double y) {
  const std::uint64_t u = bits(b);
  const std::uint64_t biased = (u - bits(SQRT_HALF) + (std::uint64_t{1024} << 52)) >> 52;
  const double m = from_bits(u - (biased << 52) + (std::uint64_t{1024} << 52));
  const double e = from_bits(biased | bits(0x1p52)) - (0x1p52 + 1024.0);

  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double z = s * s, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const double R =
      z * (((0x1.5555555555555p-1 + z * 0x1.999999999999ap-2) +
            z2 * (0x1.2492492492492p-2 + z * 0x1.c71c71c71c71cp-3)) +
           z4 * ((0x1.745d1745d1746p-3 + z * 0x1.3b13b13b13b14p-3) +
                 z2 * (0x1.1111111111111p-3 + z * 0x1.e1e1e1e1e1e1ep-4)) +
           z8 * ((0x1.af286bca1af28p-4 + z * 0x1.8618618618618p-4) + z2 * 0x1.642c8590b2164p-4));
  const double hfsq = 0.5 * (f * f);
  const double correction = s * (hfsq + R) - hfsq;

  // ln b = e LN2_HI + f + correction + e LN2_LO, summed into a high part and a low part of at
  // most half a unit of the high part's last place.
  const double e_hi = e * LN2_HI;
  const double sum = e_hi + f;
  const double with_correction = sum + correction;
  const double rest =
      (two_sum_error(e_hi, f, sum) + two_sum_error(sum, correction, with_correction)) + e * LN2_LO;
  const double hi = with_correction + rest;
  const double lo = two_sum_error(with_correction, rest, hi);

  const double split = hi * 134217729.0; // 2^27 + 1
  const double hi_head = split - (split - hi);
  const double hi_tail = hi - hi_head;
  const double p_head = y * hi_head, p_tail = y * hi_tail;
  const double t_hi = p_head + p_tail;
  const double t_lo = two_sum_error(p_head, p_tail, t_hi) + y * lo;
  const bool beyond = !(std::fabs(t_hi) <= 200.0); // or NaN
  return exp_pair(clamp(t_hi, -200.0, 200.0), select(beyond, 0.0, t_lo));
}

} // namespace keldranor::elementary_kernels
