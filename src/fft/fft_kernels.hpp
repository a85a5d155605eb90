// Pieces shared by the radix passes: the view of the data, the geometry of one pass, the
// rotation recurrence and the walk over the groups of a pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fft/fft_entry.hpp"

// The groups of one rotation index are independent of each other: they never share a value.
#if defined(__clang__)
#define FFT_INDEPENDENT_GROUPS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define FFT_INDEPENDENT_GROUPS _Pragma("GCC ivdep")
#else
#define FFT_INDEPENDENT_GROUPS
#endif

namespace keldranor::fft_detail {

// Complex values numbered from 0, stored contiguously.
struct ContiguousValues {
  float* d;
  float& re(std::int64_t v) const { return d[2 * v]; }
  float& im(std::int64_t v) const { return d[2 * v + 1]; }
};

// Complex values numbered from 0, value v at base + v * step bytes.
struct StridedValues {
  char* base;
  std::ptrdiff_t step;
  float* at(std::int64_t v) const { return reinterpret_cast<float*>(base + v * step); }
  float& re(std::int64_t v) const { return at(v)[0]; }
  float& im(std::int64_t v) const { return at(v)[1]; }
};

// Calls work(values) with the cheapest view of the data.
template <class Work>
void with_values(FftData data, Work&& work) {
  if (data.step == static_cast<std::ptrdiff_t>(2 * sizeof(float))) {
    work(ContiguousValues{reinterpret_cast<float*>(data.base)});
  } else {
    work(StridedValues{data.base, data.step});
  }
}

struct Complex {
  float re;
  float im;
};

// a + ib times c + is, in the order (c a - s b) + i (s a + c b).
inline Complex rotate(Complex z, float c, float s) {
  return {c * z.re - s * z.im, s * z.re + c * z.im};
}

template <class Values>
inline Complex load(const Values& x, std::int64_t v) {
  return {x.re(v), x.im(v)};
}

template <class Values>
inline void store(const Values& x, std::int64_t v, Complex z) {
  x.re(v) = z.re;
  x.im(v) = z.im;
}

// One pass of factor p. A block of `span` values holds groups whose p members lie `stride`
// = span / p apart; the group starting at block + t * jc + i (0 <= t < rotations, 0 <= i <
// jc) has rotation index t, shared by the groups of every line offset i and every block.
struct PassGeometry {
  std::int64_t ntotal;    // values in the array
  std::int64_t jc;        // values between consecutive elements of a line
  std::int64_t span;      // S
  std::int64_t stride;    // S' = S / p
  std::int64_t rotations; // L' = S' / jc
  std::int32_t factor;    // p
  bool inverse;           // exponent sign plus
};
// Only the last pass has L' = 1: after it no rotation index but 0 is left.

// Step of the rotation recurrence of a pass: cd = 1 - cos(phi), sd = sin(phi).
struct RotationStep {
  float cd;
  float sd;
};

// The rotation e^(i t phi) of a pass, advanced from one rotation index to the next without a
// sine or cosine. The length correction 2 - |z|^2 keeps |z| at 1. The state is held in double,
// which keeps the rotations of long passes accurate to single-precision rounding.
class RotationRecurrence {
public:
  RotationRecurrence(RotationStep step, double c, double s)
      : cd_(step.cd), sd_(step.sd), c1_(c), s1_(s) {}
  double c() const { return c1_; }
  double s() const { return s1_; }
  void advance() {
    const double c = c1_ - (cd_ * c1_ + sd_ * s1_);
    const double s = (sd_ * c1_ - cd_ * s1_) + s1_;
    const double f = 2.0 - (c * c + s * s);
    c1_ = f * c;
    s1_ = f * s;
  }

private:
  double cd_, sd_, c1_, s1_;
};

// Rotation indices whose rotations are generated ahead of the groups that use them.
inline constexpr std::int32_t ROTATION_CHUNK = 64;

// Calls visit(v, j) for every group with rotation index t0 + j, 0 <= j < count, v being the
// position of its member 0. Groups of consecutive positions come in the innermost loop.
template <class Visit>
inline void for_each_group(const PassGeometry& g, std::int64_t t0, std::int32_t count,
                           Visit&& visit) {
  if (g.jc == 1) {
    if (count >= 8) {
      for (std::int64_t block = 0; block < g.ntotal; block += g.span) {
        const std::int64_t first = block + t0;
        FFT_INDEPENDENT_GROUPS
        for (std::int32_t j = 0; j < count; ++j) visit(first + j, j);
      }
    } else {
      // Few rotation indices per block: run along the blocks instead.
      for (std::int32_t j = 0; j < count; ++j) {
        const std::int64_t first = t0 + j;
        FFT_INDEPENDENT_GROUPS
        for (std::int64_t v = first; v < g.ntotal; v += g.span) visit(v, j);
      }
    }
    return;
  }
  for (std::int64_t block = 0; block < g.ntotal; block += g.span) {
    for (std::int32_t j = 0; j < count; ++j) {
      const std::int64_t first = block + (t0 + j) * g.jc;
      FFT_INDEPENDENT_GROUPS
      for (std::int64_t i = 0; i < g.jc; ++i) visit(first + i, j);
    }
  }
}

// The rotations (c1, s1) of the rotation indices t0 .. t0 + count - 1, rounded to single
// precision for the products with the data; rec holds the rotation of t0 and is left at
// t0 + count.
inline void next_rotations(RotationRecurrence& rec, std::int32_t count, float* c1, float* s1) {
  for (std::int32_t j = 0; j < count; ++j) {
    c1[j] = static_cast<float>(rec.c());
    s1[j] = static_cast<float>(rec.s());
    rec.advance();
  }
}

// Powers q = 1 .. nq of the rotations of the indices t0 .. t0 + count - 1: power q of index
// t0 + j goes to c[q - 1][j], s[q - 1][j]. Each power is the previous one times (c1, s1),
// without length correction; rec holds the rotation of t0 and is left at t0 + count.
inline void next_rotation_powers(RotationRecurrence& rec, std::int32_t count, std::int32_t nq,
                                 float (*c)[ROTATION_CHUNK], float (*s)[ROTATION_CHUNK]) {
  for (std::int32_t j = 0; j < count; ++j) {
    const double c1 = rec.c(), s1 = rec.s();
    double cq = c1, sq = s1;
    for (std::int32_t q = 0; q < nq; ++q) {
      c[q][j] = static_cast<float>(cq);
      s[q][j] = static_cast<float>(sq);
      const double cn = c1 * cq - s1 * sq;
      const double sn = s1 * cq + c1 * sq;
      cq = cn;
      sq = sn;
    }
    rec.advance();
  }
}

// Work arrays of the general odd kernel, MAXFACTOR entries each.
struct OddWork {
  Complex* pair_terms; // sums and differences of mirrored inputs
  float* sin_table;
  float* cos_table;
  std::int32_t table_factor; // factor of the last table build in this call, 0 before any
};

template <class Values>
void radix2_pass(Values x, const PassGeometry& g, RotationStep step);
template <class Values>
void radix3_pass(Values x, const PassGeometry& g, RotationStep step, float s120);
template <class Values>
void radix4_pass(Values x, const PassGeometry& g, RotationStep step);
template <class Values>
void radix5_pass(Values x, const PassGeometry& g, RotationStep step, float s72);
template <class Values>
void odd_pass(Values x, const PassGeometry& g, RotationStep step, float rad2, OddWork& work);

// Multiplies outputs q = 1 .. p-1 of every group with rotation index t >= 1 by e^(i q t phi).
template <class Values>
void rotation_pass(Values x, const PassGeometry& g, RotationStep step);

} // namespace keldranor::fft_detail
