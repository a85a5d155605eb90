// The kernels of fft_vector.hpp, written once for a lane type of either width: Lanes<2>, one
// SSE2 register of two complex values, and Lanes<4>, one AVX2 register of four. Every function
// here is a template of the width, so that each translation unit that includes this header
// instantiates one width only: fft_lanes_baseline.cpp for the baseline, fft_lanes_wide.cpp
// inside an AVX2 target region (everything defined here is then compiled for AVX2). Whatever
// does not depend on the width stays out of this header, in headers included before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "fft/fft_kernels.hpp"
#include "fft/fft_vector.hpp"

// The kernels' entry points take all they call inlined (the calls would cost more than the
// work of a short pass), except in a sanitizer build, as for the passes (fft_kernels.hpp).
#if defined(FFT_SANITIZED)
#define FFT_LANES_ENTRY
#else
#define FFT_LANES_ENTRY __attribute__((flatten))
#endif

namespace keldranor::fft_detail {

// The vector of Side complex values, real and imaginary parts interleaved, and its bits.
template <std::int32_t Side>
struct LaneVectors;
template <>
struct LaneVectors<2> {
  using V = float __attribute__((vector_size(16)));
  using Bits = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct LaneVectors<4> {
  using V = float __attribute__((vector_size(32)));
  using Bits = std::int32_t __attribute__((vector_size(32)));
};

// SIDE complex values in one vector V, and the operations of the kernels on them that depend
// on the width.
template <std::int32_t Side>
struct Lanes {
  using V = typename LaneVectors<Side>::V;
  using Bits = typename LaneVectors<Side>::Bits;
  static constexpr std::int32_t SIDE = Side; // complex values per vector

  static V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(float* p, V v) { std::memcpy(p, &v, sizeof v); }
  // One complex value into the first of a vector, the others zero, and back.
  static V load_one(const float* p) { return V{p[0], p[1]}; }
  static void store_one(float* p, V v) {
    p[0] = v[0];
    p[1] = v[1];
  }

  // (re, im) -> (im, re) in every complex value.
  static V swap_parts(V v) {
    if constexpr (Side == 4) {
      return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    } else {
      return __builtin_shufflevector(v, v, 1, 0, 3, 2);
    }
  }

  // (re, im) -> (-im, re) in every complex value: i times the value, exactly.
  static V times_i(V v) {
    constexpr std::int32_t NEG = INT32_MIN;
    Bits sign;
    for (std::int32_t k = 0; k < 2 * Side; ++k) sign[k] = k % 2 == 0 ? NEG : 0;
    return reinterpret_cast<V>(reinterpret_cast<Bits>(swap_parts(v)) ^ sign);
  }

  // z times c + is with c duplicated per value and s as (-s, s): (c a - s b) + i (s a + c b),
  // formed as c a + (-s) b and c b + s a.
  static V rotate(V z, V c, V s) { return z * c + swap_parts(z) * s; }

  // The first complex value from `first`, the others from `rest`.
  static V first_from(V first, V rest) {
    if constexpr (Side == 4) {
      return __builtin_shufflevector(rest, first, 8, 9, 2, 3, 4, 5, 6, 7);
    } else {
      return __builtin_shufflevector(rest, first, 4, 5, 2, 3);
    }
  }

  // Swaps the two values of each half of a vector.
  static V swap_in_halves(V v) {
    if constexpr (Side == 4) {
      return __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
    } else {
      return __builtin_shufflevector(v, v, 2, 3, 0, 1);
    }
  }

  // The first value of each half of a, each followed by that of b: (a0, b0 | a2, b2).
  static V firsts_of_halves(V a, V b) {
    if constexpr (Side == 4) {
      return __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
    } else {
      return __builtin_shufflevector(a, b, 0, 1, 4, 5);
    }
  }

  // Two values each of the 2 * SIDE from p on, as (v0, v1 | v4, v5) and (v2, v3 | v6, v7)
  // (SIDE = 4), or as they stand (SIDE = 2); and back.
  static void load_pairs(const float* p, V& x01, V& x23) {
    if constexpr (Side == 4) {
      const V a = load(p), b = load(p + 8);
      x01 = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
      x23 = __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    } else {
      x01 = load(p);
      x23 = load(p + 4);
    }
  }
  static void store_pairs(float* p, V y01, V y23) {
    if constexpr (Side == 4) {
      store(p, __builtin_shufflevector(y01, y23, 0, 1, 2, 3, 8, 9, 10, 11));
      store(p + 8, __builtin_shufflevector(y01, y23, 4, 5, 6, 7, 12, 13, 14, 15));
    } else {
      store(p, y01);
      store(p + 4, y23);
    }
  }
};

// Rotations of a chunk of rotation indices in the vectors' layout: power q of index j as
// c[q - 1][2j] = c[q - 1][2j + 1] = cos and s[q - 1][2j] = -sin, s[q - 1][2j + 1] = sin.
// SIDE spare columns let a last, partial vector read within the table.
template <class L, std::int32_t NQ, std::int32_t CHUNK>
struct LaneRotations {
  alignas(32) float c[NQ][2 * (CHUNK + L::SIDE)];
  alignas(32) float s[NQ][2 * (CHUNK + L::SIDE)];
};

template <class L, std::int32_t NQ, std::int32_t CHUNK>
inline void set_rotation(LaneRotations<L, NQ, CHUNK>& w, std::int32_t q, std::int32_t j, float c,
                         float s) {
  w.c[q][2 * j] = c;
  w.c[q][2 * j + 1] = c;
  w.s[q][2 * j] = -s;
  w.s[q][2 * j + 1] = s;
}

// Writes the rotations of columns j0 .. j1 - 1, one rotation index each, advancing rec.
// beside: tables of a later tail filled a step alongside each step of rec (null: none).
template <class L, std::int32_t NQ, std::int32_t CHUNK, class Powers>
inline void fill_lanes(RotationRecurrence& rec, LaneRotations<L, NQ, CHUNK>& w, std::int32_t j0,
                       std::int32_t j1, const Powers& powers, TailTables* beside) {
  for (std::int32_t j = j0; j < j1; ++j) {
    double c[NQ], s[NQ];
    powers(rec.c(), rec.s(), c, s);
    for (std::int32_t q = 0; q < NQ; ++q) {
      set_rotation(w, q, j, static_cast<float>(c[q]), static_cast<float>(s[q]));
    }
    rec.advance();
    if (beside != nullptr) beside->step();
  }
}

// Tables of one run of groups: power q of the rotation of the run's group j at c[q - 1] + 2j,
// s[q - 1] + 2j, in the layout of LaneRotations.
template <class L, std::int32_t NQ>
struct RunTables {
  const float* c[NQ];
  const float* s[NQ];
};

template <class L, std::int32_t NQ, std::int32_t CHUNK>
inline RunTables<L, NQ> run_tables(const LaneRotations<L, NQ, CHUNK>& w) {
  RunTables<L, NQ> t;
  for (std::int32_t q = 0; q < NQ; ++q) {
    t.c[q] = w.c[q];
    t.s[q] = w.s[q];
  }
  return t;
}

// The members x of SIDE groups are turned into their unrotated outputs y by butterfly(x, y);
// outputs q >= 1 are then multiplied by the rotations in columns j .. j + SIDE - 1 of t.
// first: the first of them has rotation index 0 and is stored unrotated.
template <class L, std::int32_t P, class Butterfly>
inline void lane_groups(const typename L::V* x, typename L::V* y, const RunTables<L, P - 1>& t,
                        std::int32_t j, bool first, const Butterfly& butterfly) {
  butterfly(x, y);
  for (std::int32_t q = 1; q < P; ++q) {
    const typename L::V z =
        L::rotate(y[q], L::load(t.c[q - 1] + 2 * j), L::load(t.s[q - 1] + 2 * j));
    y[q] = first ? L::first_from(y[q], z) : z;
  }
}

// The count consecutive groups from `at` on, members stride2 floats apart, the rotations of
// group j in column j of t.
template <class L, std::int32_t P, class Butterfly>
inline void lane_run(float* at, std::int64_t stride2, std::int32_t count,
                     const RunTables<L, P - 1>& t, bool first, const Butterfly& butterfly) {
  typename L::V x[P], y[P];
  std::int32_t j = 0;
  for (; j + L::SIDE <= count; j += L::SIDE) {
    float* v = at + 2 * j;
    for (std::int32_t r = 0; r < P; ++r) x[r] = L::load(v + r * stride2);
    lane_groups<L, P>(x, y, t, j, first && j == 0, butterfly);
    for (std::int32_t q = 0; q < P; ++q) L::store(v + q * stride2, y[q]);
  }
  // The groups left over one at a time, in the first value of the vectors (the others zero).
  for (; j < count; ++j) {
    float* v = at + 2 * j;
    for (std::int32_t r = 0; r < P; ++r) x[r] = L::load_one(v + r * stride2);
    lane_groups<L, P>(x, y, t, j, first && j == 0, butterfly);
    for (std::int32_t q = 0; q < P; ++q) L::store_one(v + q * stride2, y[q]);
  }
}

// Rotation indices per chunk: a single block takes short chunks, so that the butterflies of
// one overlap the recurrence of the next; many blocks share longer ones.
inline constexpr std::int32_t LANE_CHUNK = 64;
inline constexpr std::int32_t SINGLE_BLOCK_CHUNK = 16;

// A pass of factor P (L' > 1) along the first dimension of contiguous data: rec arrives holding
// the rotation of index 1, and rotation index 0, leading each block, is stored unrotated.
template <class L, std::int32_t P, class Powers, class Butterfly>
void lane_pass(float* d, const PassGeometry& g, RotationRecurrence rec, const Powers& powers,
               const Butterfly& butterfly) {
  const std::int64_t blocks = g.ntotal / g.span;
  const std::int32_t chunk = blocks == 1 ? SINGLE_BLOCK_CHUNK : LANE_CHUNK;
  LaneRotations<L, P - 1, LANE_CHUNK> w{};
  const RunTables<L, P - 1> t = run_tables(w);
  for (std::int64_t t0 = 0; t0 < g.rotations; t0 += chunk) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, g.rotations - t0));
    fill_lanes(rec, w, t0 == 0 ? 1 : 0, count, powers, g.beside);
    for (std::int64_t k = 0; k < blocks; ++k) {
      lane_run<L, P>(d + 2 * (k * g.span + t0), 2 * g.stride, count, t, t0 == 0, butterfly);
    }
  }
}

// ---- Butterflies, each as its one-group kernel forms it -------------------------------------

// Radix 2: x0 + x1, x0 - x1.
template <class L>
struct Butterfly2 {
  using V = typename L::V;
  void operator()(const V* x, V* y) const {
    y[0] = x[0] + x[1];
    y[1] = x[0] - x[1];
  }
};

// Radix 3: s = x1 + x2, m = x0 - 0.5 s, (aj, bj) = (x1 - x2) s120; outputs 1 and 2 are
// m + i (aj, bj) = (Re m + (-bj), Im m + aj) and m - i (aj, bj) = (Re m - (-bj), Im m - aj).
template <class L>
struct Butterfly3 {
  using V = typename L::V;
  float s120;
  void operator()(const V* x, V* y) const {
    const V s = x[1] + x[2];
    y[0] = x[0] + s;
    const V m = x[0] - s * 0.5f;
    const V ij = L::times_i((x[1] - x[2]) * s120);
    y[1] = m + ij;
    y[2] = m - ij;
  }
};

// Radix 4: x0 - x2 + i (x1 - x3) is (akm + (-bjm), bkm + ajm), x0 - x2 - i (x1 - x3) is
// (akm - (-bjm), bkm - ajm); which is output 1 depends on the sign of the exponent.
template <class L, bool Inverse>
struct Butterfly4 {
  using V = typename L::V;
  void operator()(const V* x, V* y) const {
    const V kp = x[0] + x[2], km = x[0] - x[2];
    const V jp = x[1] + x[3], jm = x[1] - x[3];
    const V ij = L::times_i(jm);
    y[0] = kp + jp;
    y[2] = kp - jp;
    y[Inverse ? 1 : 3] = km + ij;
    y[Inverse ? 3 : 1] = km - ij;
  }
};

// Radix 5 with c72, s72 and (c2, s2) = (cos 144, sigma sin 144); output q and 5 - q are
// (ak, bk) +- i (aj, bj).
template <class L>
struct Butterfly5 {
  using V = typename L::V;
  float c72, s72, c2, s2;
  void operator()(const V* x, V* y) const {
    const V kp = x[1] + x[4], km = x[1] - x[4];
    const V jp = x[2] + x[3], jm = x[2] - x[3];
    y[0] = (x[0] + kp) + jp;
    const V k1 = (kp * c72 + jp * c2) + x[0];
    const V j1 = L::times_i(km * s72 + jm * s2);
    y[1] = k1 + j1;
    y[4] = k1 - j1;
    const V k2 = (kp * c2 + jp * c72) + x[0];
    const V j2 = L::times_i(km * s2 - jm * s72);
    y[2] = k2 + j2;
    y[3] = k2 - j2;
  }
};

// The general odd kernel for a short prime P = 2 H + 1: the pair terms x_r + x_(P-r) and x_r -
// x_(P-r), output 0 = x0 plus the pair sums in the order r = 1 .. H, and for j = 1 .. H the sums
// (ak, bk) = x0 + sum over r of (pair sum r) cos(u) and (aj, bj) = 0 + sum over r of (pair
// difference r) sigma sin(u), u = j r mod P, each in the order r = 1 .. H; output j is (ak -
// bj, bk + aj) = (ak, bk) + i (aj, bj), output P - j is (ak, bk) - i (aj, bj). cos_u and sin_u
// hold the table entries at u for output j and pair r at (j - 1) H + r - 1. Outputs j .. j + 3
// are accumulated side by side.
template <class L, std::int32_t P>
struct ButterflyOdd {
  using V = typename L::V;
  static constexpr std::int32_t H = (P - 1) / 2;
  const float* cos_u;
  const float* sin_u;
  void operator()(const V* x, V* y) const {
    V sum[H], diff[H];
    V y0 = x[0];
    for (std::int32_t r = 1; r <= H; ++r) {
      sum[r - 1] = x[r] + x[P - r];
      diff[r - 1] = x[r] - x[P - r];
      y0 = y0 + sum[r - 1];
    }
    y[0] = y0;
    constexpr std::int32_t OUTPUTS = 4;
    for (std::int32_t j = 1; j <= H; j += OUTPUTS) {
      const std::int32_t count = std::min(OUTPUTS, H - j + 1);
      V k[OUTPUTS], m[OUTPUTS];
      for (std::int32_t l = 0; l < OUTPUTS; ++l) {
        k[l] = x[0];
        m[l] = V{};
      }
      for (std::int32_t r = 0; r < H; ++r) {
        for (std::int32_t l = 0; l < count; ++l) {
          k[l] = k[l] + sum[r] * cos_u[(j + l - 1) * H + r];
          m[l] = m[l] + diff[r] * sin_u[(j + l - 1) * H + r];
        }
      }
      for (std::int32_t l = 0; l < count; ++l) {
        const V im = L::times_i(m[l]);
        y[j + l] = k[l] + im;
        y[P - j - l] = k[l] - im;
      }
    }
  }
};

// A pass of the general odd kernel for a short prime P (L' > 1) along the first dimension.
template <std::int32_t Side, std::int32_t P>
FFT_LANES_ENTRY void odd_lanes(float* d, const PassGeometry& g, RotationRecurrence rec,
                               const float* cos_u, const float* sin_u) {
  using L = Lanes<Side>;
  lane_pass<L, P>(d, g, rec, SuccessivePowers<P - 1>{}, ButterflyOdd<L, P>{cos_u, sin_u});
}

// ---- Passes -----------------------------------------------------------------------------------

// One step of the last radix-4 pass: the SIDE / 2 groups of four values from `at` on.
template <class L, bool Inverse>
inline void last4_step(float* at) {
  using V = typename L::V;
  V x01, x23; // members 0, 1 and members 2, 3 of each group
  L::load_pairs(at, x01, x23);
  const V k = x01 + x23; // x0 + x2, x1 + x3
  const V m = x01 - x23; // x0 - x2, x1 - x3
  const V kj = L::swap_in_halves(k);
  const V ij = L::times_i(L::swap_in_halves(m));
  const V plus = m + ij, minus = m - ij;
  const V y01 = L::firsts_of_halves(k + kj, Inverse ? plus : minus);
  const V y23 = L::firsts_of_halves(k - kj, Inverse ? minus : plus);
  L::store_pairs(at, y01, y23);
}

// The last radix-4 pass over `groups` groups of four consecutive values from d on.
template <class L, bool Inverse>
inline void last4_run(float* d, std::int64_t groups) {
  constexpr std::int32_t GROUPS = L::SIDE / 2; // groups per step
  std::int64_t k = 0;
  for (; k + GROUPS <= groups; k += GROUPS) last4_step<L, Inverse>(d + 8 * k);
  if (k < groups) {
    float copy[8 * GROUPS] = {};
    std::memcpy(copy, d + 8 * k, sizeof(float) * 8);
    last4_step<L, Inverse>(copy);
    std::memcpy(d + 8 * k, copy, sizeof(float) * 8);
  }
}

// Radix 4 along the first dimension. The last pass (L' = 1) holds groups of four consecutive
// values; there the butterflies run within a group, in vectors of two values (SIDE = 2: one
// group per step, SIDE = 4: two groups, one in each half).
template <std::int32_t Side, bool Inverse>
FFT_LANES_ENTRY void radix4_lanes(float* d, const PassGeometry& g, RotationRecurrence rec) {
  using L = Lanes<Side>;
  if (g.rotations > 1) {
    lane_pass<L, 4>(d, g, rec, Powers4{}, Butterfly4<L, Inverse>{});
    return;
  }
  last4_run<L, Inverse>(d, g.ntotal / 4);
}

// One step of the last radix-2 pass: the SIDE / 2 groups of two values from `at` on.
template <class L>
inline void last2_step(float* at) {
  using V = typename L::V;
  const V v = L::load(at);
  const V other = L::swap_in_halves(v);
  const V sum = v + other, diff = v - other;
  L::store(at, L::firsts_of_halves(sum, diff));
}

// The last radix-2 pass over `groups` groups of two consecutive values from d on.
template <class L>
inline void last2_run(float* d, std::int64_t groups) {
  constexpr std::int64_t GROUPS = L::SIDE / 2;
  std::int64_t k = 0;
  for (; k + GROUPS <= groups; k += GROUPS) last2_step<L>(d + 4 * k);
  if (k < groups) {
    float copy[4 * GROUPS] = {};
    std::memcpy(copy, d + 4 * k, sizeof(float) * 4);
    last2_step<L>(copy);
    std::memcpy(d + 4 * k, copy, sizeof(float) * 4);
  }
}

// Radix 2 along the first dimension: rotation index 0 of every block unrotated, then indices
// t = 1 .. L' / 2 with the recurrence's rotation and their mirrors L' - t with (-c1, s1), in
// ascending order (an even L' / 2 is its own mirror). The last pass (L' = 1) holds groups of
// two consecutive values, SIDE / 2 of them per step.
template <std::int32_t Side>
FFT_LANES_ENTRY void radix2_lanes(float* d, const PassGeometry& g, RotationStep step) {
  using L = Lanes<Side>;
  const std::int64_t blocks = g.ntotal / g.span;
  const std::int64_t stride2 = 2 * g.stride;
  if (g.rotations == 1) {
    last2_run<L>(d, g.ntotal / 2);
    return;
  }
  for (std::int64_t k = 0; k < blocks; ++k) {
    float* a = d + 2 * k * g.span;
    float* b = a + stride2;
    const float ar = a[0], ai = a[1], br = b[0], bi = b[1];
    a[0] = ar + br;
    a[1] = ai + bi;
    b[0] = ar - br;
    b[1] = ai - bi;
  }
  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  const std::int64_t rotations = g.rotations, half = rotations / 2;
  const std::int32_t chunk = blocks == 1 ? SINGLE_BLOCK_CHUNK : LANE_CHUNK;
  LaneRotations<L, 1, LANE_CHUNK> w{}, mirrored{};
  const RunTables<L, 1> tw = run_tables(w), tm = run_tables(mirrored);
  float c1[LANE_CHUNK], s1[LANE_CHUNK];
  for (std::int64_t t0 = 1; t0 <= half; t0 += chunk) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, half - t0 + 1));
    for (std::int32_t j = 0; j < count; ++j) {
      c1[j] = static_cast<float>(rec.c());
      s1[j] = static_cast<float>(rec.s());
      set_rotation(w, 0, j, c1[j], s1[j]);
      rec.advance();
      if (g.beside != nullptr) g.beside->step();
    }
    const std::int64_t t_end = t0 + count - 1;
    const std::int32_t mirrors = (rotations - t_end == t_end) ? count - 1 : count;
    for (std::int32_t k = 0; k < mirrors; ++k) {
      set_rotation(mirrored, 0, k, -c1[mirrors - 1 - k], s1[mirrors - 1 - k]);
    }
    const std::int64_t m0 = rotations - t0 - (mirrors - 1);
    for (std::int64_t k = 0; k < blocks; ++k) {
      float* block = d + 2 * k * g.span;
      lane_run<L, 2>(block + 2 * t0, stride2, count, tw, false, Butterfly2<L>{});
      lane_run<L, 2>(block + 2 * m0, stride2, mirrors, tm, false, Butterfly2<L>{});
    }
  }
}

// Radix 3 and radix 5 (L' > 1) along the first dimension.
template <std::int32_t Side>
FFT_LANES_ENTRY void radix3_lanes(float* d, const PassGeometry& g, RotationRecurrence rec,
                                  float s120) {
  using L = Lanes<Side>;
  lane_pass<L, 3>(d, g, rec, SuccessivePowers<2>{}, Butterfly3<L>{s120});
}
template <std::int32_t Side>
FFT_LANES_ENTRY void radix5_lanes(float* d, const PassGeometry& g, RotationRecurrence rec,
                                  const Constants5& k) {
  using L = Lanes<Side>;
  lane_pass<L, 5>(d, g, rec, SuccessivePowers<4>{}, Butterfly5<L>{k.c72, k.s72, k.c2, k.s2});
}

// ---- The tail of passes, block by block -----------------------------------------------------

// The last pass of a tail, of factor P (L' = 1), over the groups of P consecutive values of one
// block, one group at a time in the first value of the vectors (radix 3 and 5).
template <class L, std::int32_t P, class Butterfly>
inline void last_odd_run(float* d, std::int64_t groups, const Butterfly& butterfly) {
  typename L::V x[P], y[P];
  for (std::int64_t k = 0; k < groups; ++k) {
    float* v = d + 2 * P * k;
    for (std::int32_t r = 0; r < P; ++r) x[r] = L::load_one(v + 2 * r);
    butterfly(x, y);
    for (std::int32_t q = 0; q < P; ++q) L::store_one(v + 2 * q, y[q]);
  }
}

// One pass of a tail over one block of `block` values from d on.
template <class L, bool Inverse>
inline void tail_pass_on_block(float* d, std::int64_t block, const TailPass& pass,
                               float* const* rows, const TailPlan& plan) {
  const std::int32_t p = pass.factor;
  const std::int64_t stride = pass.span / p;
  if (stride == 1) {
    switch (p) {
    case 2: last2_run<L>(d, block / 2); break;
    case 3: last_odd_run<L, 3>(d, block / 3, Butterfly3<L>{plan.s120}); break;
    case 4: last4_run<L, Inverse>(d, block / 4); break;
    default:
      last_odd_run<L, 5>(d, block / 5,
                         Butterfly5<L>{plan.k5.c72, plan.k5.s72, plan.k5.c2, plan.k5.s2});
      break;
    }
    return;
  }
  const auto each = [&](auto factor, const auto& butterfly) {
    constexpr std::int32_t P = decltype(factor)::value;
    RunTables<L, P - 1> t;
    for (std::int32_t q = 0; q < P - 1; ++q) {
      t.c[q] = rows[2 * q];
      t.s[q] = rows[2 * q + 1];
    }
    for (std::int64_t at = 0; at < block; at += pass.span) {
      lane_run<L, P>(d + 2 * at, 2 * stride, static_cast<std::int32_t>(stride), t, true, butterfly);
    }
  };
  switch (p) {
  case 2: each(std::integral_constant<std::int32_t, 2>{}, Butterfly2<L>{}); break;
  case 3: each(std::integral_constant<std::int32_t, 3>{}, Butterfly3<L>{plan.s120}); break;
  case 4: each(std::integral_constant<std::int32_t, 4>{}, Butterfly4<L, Inverse>{}); break;
  default:
    each(std::integral_constant<std::int32_t, 5>{},
         Butterfly5<L>{plan.k5.c72, plan.k5.s72, plan.k5.c2, plan.k5.s2});
    break;
  }
}

template <std::int32_t Side, bool Inverse>
inline void tail_blocks(float* d, std::int64_t ntotal, TailTables& tables) {
  using L = Lanes<Side>;
  tables.finish();
  const TailPlan& plan = *tables.plan;
  const std::int64_t block = plan.pass[0].span;
  for (std::int64_t first = 0; first < ntotal; first += block) {
    for (std::int32_t i = 0; i < plan.count; ++i) {
      tail_pass_on_block<L, Inverse>(d + 2 * first, block, plan.pass[i], tables.row[i], plan);
    }
  }
}

template <std::int32_t Side>
FFT_LANES_ENTRY void tail_lanes(float* d, std::int64_t ntotal, TailTables& tables) {
  if (tables.plan->inverse) {
    tail_blocks<Side, true>(d, ntotal, tables);
  } else {
    tail_blocks<Side, false>(d, ntotal, tables);
  }
}

} // namespace keldranor::fft_detail
