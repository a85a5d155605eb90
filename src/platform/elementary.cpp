#include "platform/elementary.hpp"

#include <cmath>

#include "elementary/wide_vectors.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace keldranor::elementary {

namespace {

using testing::ElementaryPath;
ElementaryPath path_in_use = ElementaryPath::automatic;

bool use_wide() {
  if (path_in_use == ElementaryPath::baseline) return false;
  if (path_in_use == ElementaryPath::wide) return true;
  return wide_vectors::processor_has_avx2();
}

// The loops over the kernels. Each element is evaluated the same way whatever its value (no
// branch, so the loop vectorises); the few arguments the kernels do not take are mended in a
// second pass.
inline void exp_loop(const float* x, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = detail::exp_one(x[i]);
}

inline void sincos_loop(const float* x, float* sin_out, float* cos_out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const elementary_kernels::SinCos v = elementary_kernels::sincos_kernel(x[i]);
    sin_out[i] = static_cast<float>(v.sin);
    cos_out[i] = static_cast<float>(v.cos);
  }
}

inline void pow_loop(const float* base, float exponent, float* out, std::size_t n) {
  const double y = exponent;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<float>(elementary_kernels::pow_kernel(base[i], y));
  }
}

void exp_baseline(const float* x, float* out, std::size_t n) { exp_loop(x, out, n); }
void sincos_baseline(const float* x, float* s, float* c, std::size_t n) { sincos_loop(x, s, c, n); }
void pow_baseline(const float* b, float y, float* out, std::size_t n) { pow_loop(b, y, out, n); }

void sqrt_baseline(const float* x, float* out, std::size_t n) {
  std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_sqrt_ps(_mm_loadu_ps(x + i)));
#endif
  for (; i < n; ++i) out[i] = std::sqrt(x[i]);
}

// The AVX2 twins of the loops (elementary/wide_vectors.hpp), the same bits as the loops.
#if KELDRANOR_WIDE_VECTORS
KELDRANOR_WIDE void exp_wide(const float* x, float* out, std::size_t n) { exp_loop(x, out, n); }
KELDRANOR_WIDE void sincos_wide(const float* x, float* s, float* c, std::size_t n) {
  sincos_loop(x, s, c, n);
}
KELDRANOR_WIDE void pow_wide(const float* b, float y, float* out, std::size_t n) {
  pow_loop(b, y, out, n);
}
KELDRANOR_WIDE void sqrt_wide(const float* x, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, _mm256_sqrt_ps(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) out[i] = std::sqrt(x[i]);
}
#else
void exp_wide(const float* x, float* out, std::size_t n) { exp_baseline(x, out, n); }
void sincos_wide(const float* x, float* s, float* c, std::size_t n) { sincos_baseline(x, s, c, n); }
void pow_wide(const float* b, float y, float* out, std::size_t n) { pow_baseline(b, y, out, n); }
void sqrt_wide(const float* x, float* out, std::size_t n) { sqrt_baseline(x, out, n); }
#endif

} // namespace

namespace detail {

// Beyond the reduction's range (|x| > 65536 rad, which no phase or wind direction reaches):
// the C library's double functions, rounded once. A NaN or an infinity gives NaN.
void sincos_outside(float x, float& s, float& c) {
  const double xd = x;
  s = static_cast<float>(std::sin(xd));
  c = static_cast<float>(std::cos(xd));
}

// The power of the arguments the kernel does not take, as C99 (Annex F) defines it:
// an exponent 0 or a base 1 gives 1 whatever the other; a NaN gives NaN; a negative finite
// base has a real power only for an integral exponent, of the sign of its parity; zero and
// infinite bases and infinite exponents give the exact values the C library must give (0, 1
// or an infinity).
float pow_outside(float base, float exponent) {
  if (exponent == 0.0f || base == 1.0f) return 1.0f;
  if (std::isnan(base) || std::isnan(exponent)) return NAN;
  if (base < 0.0f && base > -HUGE_VALF && std::fabs(exponent) < HUGE_VALF) {
    if (std::floor(exponent) != exponent) return NAN;
    const float half = exponent * 0.5f; // exact
    const bool odd = std::floor(half) != half;
    const float magnitude = static_cast<float>(elementary_kernels::pow_kernel(-base, exponent));
    return odd ? -magnitude : magnitude;
  }
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

} // namespace detail

void exp_many(const float* x, float* out, std::size_t n) {
  if (use_wide()) {
    exp_wide(x, out, n);
  } else {
    exp_baseline(x, out, n);
  }
}

void sincos_many(const float* x, float* sin_out, float* cos_out, std::size_t n) {
  if (use_wide()) {
    sincos_wide(x, sin_out, cos_out, n);
  } else {
    sincos_baseline(x, sin_out, cos_out, n);
  }
  std::size_t outside = 0; // counted first: a loop without a branch, usually all there is
  for (std::size_t i = 0; i < n; ++i) outside += !detail::sincos_kernel_takes(x[i]);
  for (std::size_t i = 0; outside > 0 && i < n; ++i) {
    if (!detail::sincos_kernel_takes(x[i])) {
      detail::sincos_outside(x[i], sin_out[i], cos_out[i]);
      --outside;
    }
  }
}

void pow_many(const float* base, float exponent, float* out, std::size_t n) {
  if (use_wide()) {
    pow_wide(base, exponent, out, n);
  } else {
    pow_baseline(base, exponent, out, n);
  }
  std::size_t outside = n;
  if (std::fabs(exponent) < HUGE_VALF) {
    outside = 0; // counted first: a loop without a branch, usually all there is
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned positive = base[i] > 0.0f, finite = base[i] < HUGE_VALF;
      outside += 1u - (positive & finite);
    }
  }
  for (std::size_t i = 0; outside > 0 && i < n; ++i) {
    if (!detail::pow_kernel_takes(base[i], exponent)) {
      out[i] = detail::pow_outside(base[i], exponent);
      --outside;
    }
  }
}

void sqrt_many(const float* x, float* out, std::size_t n) {
  if (use_wide()) {
    sqrt_wide(x, out, n);
  } else {
    sqrt_baseline(x, out, n);
  }
}

bool wide_vectors() { return use_wide(); }

namespace testing {
void elementary_force_path(ElementaryPath path) { path_in_use = path; }
bool elementary_wide_path_available() { return wide_vectors::processor_has_avx2(); }
} // namespace testing

} // namespace keldranor::elementary
