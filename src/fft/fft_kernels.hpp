// Pieces shared by the radix passes: the view of the data, the geometry of one pass, the
// rotation recurrence and the walk over the groups of a pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "elementary/wide_vectors.hpp"
#include "fft/fft_types.hpp"

// The groups of one rotation index are independent of each other: they never share a value.
// (Clang finds this itself where it vectorises; its hint would only warn where it cannot.)
#if defined(__clang__)
#define FFT_INDEPENDENT_GROUPS
#elif defined(__GNUC__)
#define FFT_INDEPENDENT_GROUPS _Pragma("GCC ivdep")
#else
#define FFT_INDEPENDENT_GROUPS
#endif

// Every pass exists twice: as compiled for the baseline (SSE2 on x86) and, as its _wide twin,
// with the whole pass inlined into one function compiled for AVX2, whose vectors are twice as
// wide. Fused multiply-adds stay off in both (no FMA target, no contraction), and the compiler
// may not reorder floating-point operations, so every lane of either does the same rounded
// operations in the same order: both give the same bits, on every processor and platform.
// Which one runs is chosen once, from what the processor offers (use_wide_kernels). The
// vector kernels of the contiguous passes are compiled apart, once per width (fft_vector.hpp),
// and each form calls those of its own width.
// A sanitizer build instruments every inlined call, and a flattened pass then takes the
// compiler many minutes; there the twins keep their calls (the same operations, the same bits).
#if defined(__SANITIZE_ADDRESS__)
#define FFT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FFT_SANITIZED 1
#endif
#endif
#define FFT_WIDE_KERNELS KELDRANOR_WIDE_VECTORS
#if defined(FFT_SANITIZED)
#define FFT_WIDE KELDRANOR_WIDE_CALLING
#else
#define FFT_WIDE KELDRANOR_WIDE
#endif

namespace keldranor::fft_detail {

// Whether the passes run their _wide twins: the processor and the operating system support
// AVX2, unless a test forces one path (testing::fft_force_path).
bool use_wide_kernels();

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

struct TailTables;

// One pass of factor p. A block of `span` values holds groups whose p members lie `stride`
// = span / p apart; the group starting at block + t * jc + i (0 <= t < rotations, 0 <= i <
// jc) has rotation index t, shared by the groups of every line offset i and every block. Only
// the last pass has L' = 1: after it no rotation index but 0 is left.
struct PassGeometry {
  std::int64_t ntotal;    // values in the array
  std::int64_t jc;        // values between consecutive elements of a line
  std::int64_t span;      // S
  std::int64_t stride;    // S' = S / p
  std::int64_t rotations; // L' = S' / jc
  std::int32_t factor;    // p
  bool inverse;           // exponent sign plus
  TailTables* beside;     // a later tail's tables to fill beside this pass's recurrence, or null
};

// Step of the rotation recurrence of a pass: cd = 1 - cos(phi), sd = sin(phi).
struct RotationStep {
  float cd;
  float sd;
};

// The rotation e^(i t phi) of a pass, advanced from one rotation index to the next without a
// sine or cosine. The length correction 2 - |z|^2 keeps |z| close to 1. The state is held in
// double, which keeps the rotations of long passes accurate to single-precision rounding.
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

// The member distance of the groups of a last pass along the first dimension: 1, known to the
// compiler, so that consecutive groups of p values are read as whole vectors.
using UnitStride = std::integral_constant<std::int64_t, 1>;

// Calls visit(v, j) for every group with rotation index t0 + j, 0 <= j < count, v being the
// position of its member 0; the groups of rotation index 0 (when t0 = 0) go to first(v)
// instead. Groups of consecutive positions come in the innermost loop. Independent: the groups
// share nothing, so that the compiler may transform those of one rotation index side by side;
// false for a pass whose groups share work storage and use it one after another.
template <bool Independent, class Visit, class First>
inline void walk_groups(const PassGeometry& g, std::int64_t t0, std::int32_t count, Visit&& visit,
                        First&& first) {
  const std::int64_t blocks = g.ntotal / g.span;
  const std::int32_t j0 = t0 == 0 ? 1 : 0;
  if (g.jc == 1) {
    for (std::int64_t k = 0; k < blocks; ++k) {
      const std::int64_t start = k * g.span + t0;
      if (j0 == 1) first(start);
      if constexpr (Independent) {
        FFT_INDEPENDENT_GROUPS
        for (std::int32_t j = j0; j < count; ++j) visit(start + j, j);
      } else {
        for (std::int32_t j = j0; j < count; ++j) visit(start + j, j);
      }
    }
    return;
  }
  for (std::int64_t k = 0; k < blocks; ++k) {
    for (std::int32_t j = 0; j < count; ++j) {
      const std::int64_t start = k * g.span + (t0 + j) * g.jc;
      if (j < j0) {
        for (std::int64_t i = 0; i < g.jc; ++i) first(start + i);
      } else if constexpr (Independent) {
        FFT_INDEPENDENT_GROUPS
        for (std::int64_t i = 0; i < g.jc; ++i) visit(start + i, j);
      } else {
        for (std::int64_t i = 0; i < g.jc; ++i) visit(start + i, j);
      }
    }
  }
}

// Independent groups with rotation indices t0 .. t0 + count - 1, index 0 to first(v).
template <class Visit, class First>
inline void for_each_group(const PassGeometry& g, std::int64_t t0, std::int32_t count,
                           Visit&& visit, First&& first) {
  walk_groups<true>(g, t0, count, visit, first);
}

// The same without rotation index 0 of its own.
template <class Visit>
inline void for_each_group(const PassGeometry& g, std::int64_t t0, std::int32_t count,
                           Visit&& visit) {
  for_each_group(g, t0, count, visit, [&](std::int64_t v) { visit(v, 0); });
}

// Calls visit(v) for every group of the pass, one after another, for the passes whose groups
// share work storage: blocks, then rotation indices, then line offsets.
template <class Visit>
inline void for_each_group_in_turn(const PassGeometry& g, Visit&& visit) {
  const auto each = [&](std::int64_t v, std::int32_t) { visit(v); };
  walk_groups<false>(g, 0, static_cast<std::int32_t>(g.rotations), each, visit);
}

// Calls visit(v, stride) for every group of a last pass (L' = 1, rotation index 0 only) of
// factor P. Along the first dimension these are consecutive runs of P values.
template <std::int64_t P, class Visit>
inline void for_each_last_group(const PassGeometry& g, Visit&& visit) {
  const std::int64_t blocks = g.ntotal / g.span;
  if (g.jc == 1) {
    FFT_INDEPENDENT_GROUPS
    for (std::int64_t k = 0; k < blocks; ++k) visit(k * P, UnitStride{});
    return;
  }
  for (std::int64_t k = 0; k < blocks; ++k) {
    FFT_INDEPENDENT_GROUPS
    for (std::int64_t i = 0; i < g.jc; ++i) visit(k * g.span + i, g.stride);
  }
}

// Rotations of a chunk of rotation indices: power q of column j at c[q - 1][j], s[q - 1][j].
template <std::int32_t NQ, std::int32_t CHUNK = ROTATION_CHUNK>
struct ChunkRotations {
  float c[NQ][CHUNK];
  float s[NQ][CHUNK];
};

// Runs a pass of NQ + 1 outputs per group. group(v, stride, w, j, rotated) transforms the group
// with member 0 at v, its outputs q >= 1 multiplied by the powers in column j of w when
// rotated. fill(rec, w, j0, j1) writes the powers of columns j0 .. j1 - 1, one rotation index
// each, advancing rec; rec arrives holding the rotation of index 1.
//  - The last pass (L' = 1) holds only rotation index 0.
//  - A pass over one block of a single line takes each rotation straight from the recurrence,
//    so that the butterflies overlap its latency.
//  - Otherwise rotations are generated a chunk at a time and serve every block; index 0 leads
//    the first chunk of each block, stored unrotated.
template <std::int32_t NQ, std::int32_t CHUNK = ROTATION_CHUNK, class Fill, class Group>
void run_pass(const PassGeometry& g, RotationRecurrence rec, Fill&& fill, Group&& group) {
  ChunkRotations<NQ, CHUNK> w{}; // column 0 of the first chunk stays unused (index 0)
  if (g.rotations == 1) {
    for_each_last_group<NQ + 1>(
        g, [&](std::int64_t v, auto stride) { group(v, stride, w, 0, false); });
    return;
  }
  if (g.jc == 1 && g.span == g.ntotal) {
    group(0, g.stride, w, 0, false);
    for (std::int64_t t = 1; t < g.rotations; ++t) {
      fill(rec, w, 0, 1);
      group(t, g.stride, w, 0, true);
    }
    return;
  }
  for (std::int64_t t0 = 0; t0 < g.rotations; t0 += CHUNK) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(CHUNK, g.rotations - t0));
    fill(rec, w, t0 == 0 ? 1 : 0, count);
    for_each_group(
        g, t0, count, [&](std::int64_t v, std::int32_t j) { group(v, g.stride, w, j, true); },
        [&](std::int64_t v) { group(v, g.stride, w, 0, false); });
  }
}

// Powers q = 1 .. NQ of the rotations: each the previous one times (c1, s1), without length
// correction. Writes columns j0 .. j1 - 1 of w.
template <std::int32_t NQ, std::int32_t CHUNK>
inline void fill_rotation_powers(RotationRecurrence& rec, ChunkRotations<NQ, CHUNK>& w,
                                 std::int32_t j0, std::int32_t j1) {
  for (std::int32_t j = j0; j < j1; ++j) {
    const double c1 = rec.c(), s1 = rec.s();
    double cq = c1, sq = s1;
    for (std::int32_t q = 0; q < NQ; ++q) {
      w.c[q][j] = static_cast<float>(cq);
      w.s[q][j] = static_cast<float>(sq);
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

// Work storage of the chirp-z pass, for one prime factor p at a time and its convolution
// length M, the smallest power of two of at least 2p - 1.
struct ChirpWork {
  float* chirp;        // e^(i sigma pi k^2 / p), k = 0 .. p - 1: cos and sin interleaved
  float* kernel;       // the transform of the conjugate chirp over M, divided by M (real parts,
                       // imaginary parts), then the twiddle tables of M: chirp_kernel_size
  float* buffer;       // the group on its way through the convolution, split alike
  double* angles;      // the exact-angle tables of the chirp and of the twiddles: chirp_angles_size
  std::int32_t factor; // prime of the chirp and kernel built in this call, 0 before any
  std::int32_t length; // M of the twiddle tables, 0 before any
};

// Smallest prime factor transformed by the chirp-z pass instead of the general odd kernel.
std::int32_t chirp_threshold();
// Convolution length of the chirp-z pass for the prime p: the smallest power of two >= 2p - 1.
std::int32_t chirp_length(std::int32_t p);
// Values of the kernel's and of the buffer's storage of the chirp-z pass for M points.
std::size_t chirp_kernel_size(std::int32_t m);
std::size_t chirp_buffer_size(std::int32_t m);
// Doubles of the exact-angle tables from which the chirp of p and the twiddles of its M are built.
std::size_t chirp_angles_size(std::int32_t p);

// The one dispatch between a pass's two forms: kernel(std::true_type{}) compiled for AVX2 with
// everything it calls inlined (FFT_WIDE), or kernel(std::false_type{}) as compiled for the
// baseline, as use_wide_kernels() says. A pass writes its body once, as a template of that
// constant, and its entry hands the body to run_either.
template <class Kernel>
FFT_WIDE void run_wide(const Kernel& kernel) {
  kernel(std::true_type{});
}
template <class Kernel>
void run_either(const Kernel& kernel) {
#if FFT_WIDE_KERNELS
  if (use_wide_kernels()) {
    run_wide(kernel);
    return;
  }
#endif
  kernel(std::false_type{});
}

// The passes, each running in the form use_wide_kernels() chooses.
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
template <class Values>
void chirp_pass(Values x, const PassGeometry& g, RotationStep step, ChirpWork& work);
// Multiplies outputs q = 1 .. p-1 of every group with rotation index t >= 1 by e^(i q t phi),
// in the baseline form and in the AVX2 form, for the chirp-z pass to call from either of its
// own forms.
template <class Values>
void rotation_pass(Values x, const PassGeometry& g, RotationStep step);
template <class Values>
void rotation_pass_wide(Values x, const PassGeometry& g, RotationStep step);

} // namespace keldranor::fft_detail
