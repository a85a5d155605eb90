// Single-precision elementary functions that give the same result on every platform.
//
// The C libraries' float versions of sin, cos, exp and pow are not correctly rounded, and
// they differ between platforms by one unit in the last place on a small fraction of
// arguments; a generated wind series would then differ in its last printed digits from one
// operating system to the next for the same seed. Each function here evaluates in double and
// rounds once to single precision, and the double evaluation is our own
// (elementary_kernels.hpp): a range reduction and a polynomial in plain IEEE arithmetic, the
// same operations in the same order on every processor and platform, so the results are the
// same bits everywhere by construction. The double results are within about one unit of
// double of the exact value, so the rounded values are the correctly rounded floats except
// for the rare argument whose exact value lies within that distance of a halfway point
// between two floats.
//
// Each function exists for one value and for an array (exp_many, sincos_many, pow_many); the
// array forms are what the wind synthesis uses: their loops run several arguments side by side
// in vector registers, twice as many on processors with AVX2, with the same bits either way.
//
// sqrt and floor need no such path: IEEE 754 requires them correctly rounded (floor exact), so
// their float versions agree on every platform. sqrt_many is there for speed alone: a loop
// over std::sqrt does not vectorise while the C library may set errno.
#pragma once

#include <cmath>
#include <cstddef>

#include "elementary/elementary_kernels.hpp"

namespace keldranor::elementary {

// e^x rounds to zero in single precision when it is below half the smallest subnormal 2^-149,
// that is for x < -150 ln 2 = -103.972077...: for every float below EXP_ROUNDS_TO_ZERO, the
// smallest float whose exponential does not round to zero. exp gives 0 there without the
// evaluation, the same bits; the coherence of distant rings at high frequencies lies there.
inline constexpr float EXP_ROUNDS_TO_ZERO = -103.972076f;

// The evaluation of one argument, shared by the scalar and the array forms.
namespace detail {
inline float exp_one(float x) {
  // Above 100 the double result overflows single precision, at 100 too; below -110 (where the
  // bound keeps the scale in range) the result is 0 anyway. A NaN stays NaN.
  const double clamped = elementary_kernels::clamp(x, -110.0, 100.0);
  const float y = static_cast<float>(elementary_kernels::exp_pair(clamped, 0.0));
  return elementary_kernels::select(x < EXP_ROUNDS_TO_ZERO, 0.0f, y);
}
// Arguments the polynomial kernels do not take: non-finite or beyond the reduction's range for
// sin and cos, a base that is not finite and positive or an exponent that is not finite for
// the power. The array forms evaluate every element by the kernel and then mend these.
inline bool sincos_kernel_takes(float x) {
  return std::fabs(x) <= elementary_kernels::SINCOS_REDUCTION_LIMIT; // false for NaN
}
inline bool pow_kernel_takes(float base, float exponent) {
  return base > 0.0f && base < HUGE_VALF && std::fabs(exponent) < HUGE_VALF;
}
void sincos_outside(float x, float& s, float& c);
float pow_outside(float base, float exponent);
} // namespace detail

inline float exp(float x) { return detail::exp_one(x); }

inline float sin(float x) {
  if (!detail::sincos_kernel_takes(x)) {
    float s, c;
    detail::sincos_outside(x, s, c);
    return s;
  }
  return static_cast<float>(elementary_kernels::sincos_kernel(x).sin);
}
inline float cos(float x) {
  if (!detail::sincos_kernel_takes(x)) {
    float s, c;
    detail::sincos_outside(x, s, c);
    return c;
  }
  return static_cast<float>(elementary_kernels::sincos_kernel(x).cos);
}
inline float pow(float base, float exponent) {
  if (!detail::pow_kernel_takes(base, exponent)) return detail::pow_outside(base, exponent);
  return static_cast<float>(elementary_kernels::pow_kernel(base, exponent));
}

// The array forms: element by element the same bits as the functions above. exp_many and
// sqrt_many may work in place (out the same array as x); otherwise no output array may
// overlap an input.
void exp_many(const float* x, float* out, std::size_t n);
void sincos_many(const float* x, float* sin_out, float* cos_out, std::size_t n);
void pow_many(const float* base, float exponent, float* out, std::size_t n);
void sqrt_many(const float* x, float* out, std::size_t n);

// Whether the array forms run their AVX2 loops: the processor has AVX2 (or a test forced the
// wide path). Callers with loops of their own may choose their own wide form by it.
bool wide_vectors();

namespace testing {
// Which compiled form of the array loops runs: the baseline (SSE2 on x86), the AVX2 form, or
// the one the processor supports (automatic, the default). Both give the same bits; this lets
// the tests run each. Forcing the wide form on a processor without AVX2 faults.
enum class ElementaryPath { automatic, baseline, wide };
void elementary_force_path(ElementaryPath path);
bool elementary_wide_path_available();
} // namespace testing

} // namespace keldranor::elementary
