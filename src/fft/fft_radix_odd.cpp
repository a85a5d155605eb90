// General odd pass (a prime p of at least 7): the p-point transform of each group from the
// sums and differences of mirrored inputs and a table of cos(2 pi j / p), sigma sin(2 pi j / p),
// then the rotations of the outputs. Beyond SHORT_FACTOR the sums over the (p - 1) / 2 pairs
// are accumulated in double before each output is stored in single precision, which keeps long
// primes accurate.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "fft/fft_kernels.hpp"
#include "fft/fft_roots.hpp"
#include "fft/fft_vector.hpp"

namespace keldranor::fft_detail {

// Entry j (1..p) of the tables: cos(2 pi j / p) and sigma sin(2 pi j / p), the upper half
// mirrored from the lower. Each entry is the previous one turned by 2 pi / p; the turning is
// carried in double so that the error does not grow along the table, and every entry is stored
// rounded to single precision. Entry j sits at index j - 1.
void build_odd_tables(std::int32_t p, float rad2, float* cos_table, float* sin_table,
                      RootFunction root) {
  const auto cos_entry = [cos_table](std::int32_t j) -> float& { return cos_table[j - 1]; };
  const auto sin_entry = [sin_table](std::int32_t j) -> float& { return sin_table[j - 1]; };
  const double angle = static_cast<double>(rad2) / p;
  const auto [c, s] = root(angle);
  cos_entry(p) = 1.0f;
  sin_entry(p) = 0.0f;
  double ck = 1.0, sk = 0.0; // entry k in double
  for (std::int32_t k = p, j = 1; j < k; ++j) {
    const double cj = ck * c + sk * s;
    const double sj = ck * s - sk * c;
    cos_entry(j) = static_cast<float>(cj);
    sin_entry(j) = static_cast<float>(sj);
    k = k - 1;
    cos_entry(k) = cos_entry(j);
    sin_entry(k) = -sin_entry(j);
    ck = cj;
    sk = -sj;
  }
}

namespace {
// Table entry j r mod p for the next r: u + j, less p past p.
inline std::int32_t next_entry(std::int32_t u, std::int32_t j, std::int32_t p) {
  u += j;
  return u > p ? u - p : u;
}

// ---- Factors up to SHORT_FACTOR: all outputs of a group accumulated together ---------------

constexpr std::int32_t SHORT_FACTOR = 31;
constexpr std::int32_t SHORT_HALF = (SHORT_FACTOR - 1) / 2;

// Four floats side by side: outputs j .. j + 3 of a group accumulate together. Every operation
// on it is the same rounded single-precision operation on each of its lanes.
using Float4 = float __attribute__((vector_size(16)));
constexpr std::int32_t SHORT_QUADS = (SHORT_HALF + 3) / 4;

// The table entries each output needs: row r - 1 holds COS_TABLE and SIN_TABLE at j r mod p for
// j = 1 .. (p - 1) / 2, four outputs per element, spare lanes zero.
struct OutputTables {
  Float4 c[SHORT_HALF][SHORT_QUADS];
  Float4 s[SHORT_HALF][SHORT_QUADS];
};

void expand_tables(std::int32_t p, const OddWork& w, OutputTables& t) {
  const std::int32_t half = (p - 1) / 2;
  for (std::int32_t r = 0; r < SHORT_HALF; ++r) {
    for (std::int32_t k = 0; k < SHORT_QUADS; ++k) {
      t.c[r][k] = Float4{0.0f, 0.0f, 0.0f, 0.0f};
      t.s[r][k] = Float4{0.0f, 0.0f, 0.0f, 0.0f};
    }
  }
  for (std::int32_t j = 1; j <= half; ++j) {
    std::int32_t u = j;
    for (std::int32_t r = 1; r <= half; ++r) {
      t.c[r - 1][(j - 1) / 4][(j - 1) % 4] = w.cos_table[u - 1];
      t.s[r - 1][(j - 1) / 4][(j - 1) % 4] = w.sin_table[u - 1];
      u = next_entry(u, j, p);
    }
  }
}

inline Float4 splat(float v) { return Float4{v, v, v, v}; }

// One group of factor p = 2 H + 1, its outputs q >= 1 multiplied by the powers in column j of
// w when rotated. A short prime sums few terms, so single precision keeps it as accurate as
// the dedicated kernels. Output j sums its pair terms in the order r = 1 .. H; the outputs are
// independent, so they are accumulated side by side.
template <std::int32_t H, class Values, class Stride, class Rotations>
inline void short_group(const Values& x, std::int64_t v0, Stride stride, const OutputTables& t,
                        const Rotations& w, std::int32_t column, bool rotated) {
  constexpr std::int32_t P = 2 * H + 1;
  constexpr std::int32_t QUADS = (H + 3) / 4;
  const Complex x0 = load(x, v0);
  Float4 ak[QUADS], bk[QUADS], aj[QUADS], bj[QUADS];
  for (std::int32_t k = 0; k < QUADS; ++k) {
    ak[k] = splat(x0.re);
    bk[k] = splat(x0.im);
    aj[k] = splat(0.0f);
    bj[k] = splat(0.0f);
  }
  Complex y0 = x0;
  for (std::int32_t r = 1; r <= H; ++r) {
    const Complex xr = load(x, v0 + r * stride), xm = load(x, v0 + (P - r) * stride);
    const Complex sum{xr.re + xm.re, xr.im + xm.im};
    const Complex diff{xr.re - xm.re, xr.im - xm.im};
    y0 = {y0.re + sum.re, y0.im + sum.im};
    const Float4 sre = splat(sum.re), sim = splat(sum.im);
    const Float4 dre = splat(diff.re), dim = splat(diff.im);
    for (std::int32_t k = 0; k < QUADS; ++k) {
      ak[k] += sre * t.c[r - 1][k];
      bk[k] += sim * t.c[r - 1][k];
      aj[k] += dre * t.s[r - 1][k];
      bj[k] += dim * t.s[r - 1][k];
    }
  }
  store(x, v0, y0);
  for (std::int32_t k = 0; k < QUADS; ++k) {
    const Float4 re_j = ak[k] - bj[k], im_j = bk[k] + aj[k];
    const Float4 re_m = ak[k] + bj[k], im_m = bk[k] - aj[k];
    for (std::int32_t lane = 0; lane < 4 && 4 * k + lane < H; ++lane) {
      const std::int32_t j = 4 * k + lane + 1;
      const Complex yj{re_j[lane], im_j[lane]};
      const Complex ym{re_m[lane], im_m[lane]};
      store(x, v0 + j * stride, rotated ? rotate(yj, w.c[j - 1][column], w.s[j - 1][column]) : yj);
      store(x, v0 + (P - j) * stride,
            rotated ? rotate(ym, w.c[P - j - 1][column], w.s[P - j - 1][column]) : ym);
    }
  }
}

template <std::int32_t H, class Values>
void short_odd_pass(Values x, const PassGeometry& g, RotationStep step, const OddWork& w) {
  constexpr std::int32_t P = 2 * H + 1;
  constexpr std::int32_t CHUNK = 8;
  using Rotations = ChunkRotations<P - 1, CHUNK>;
  OutputTables t;
  expand_tables(P, w, t);
  const RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  run_pass<P - 1, CHUNK>(g, rec, fill_rotation_powers<P - 1, CHUNK>,
                         [&](std::int64_t v, auto stride, const Rotations& r, std::int32_t j,
                             bool rotated) { short_group<H>(x, v, stride, t, r, j, rotated); });
}

// Runs short_odd_pass for the primes from 7 to SHORT_FACTOR; false for any other factor.
template <class Values>
bool short_pass_done(std::int32_t p, Values x, const PassGeometry& g, RotationStep step,
                     const OddWork& w) {
  switch (p) {
  case 7: short_odd_pass<3>(x, g, step, w); return true;
  case 11: short_odd_pass<5>(x, g, step, w); return true;
  case 13: short_odd_pass<6>(x, g, step, w); return true;
  case 17: short_odd_pass<8>(x, g, step, w); return true;
  case 19: short_odd_pass<9>(x, g, step, w); return true;
  case 23: short_odd_pass<11>(x, g, step, w); return true;
  case 29: short_odd_pass<14>(x, g, step, w); return true;
  case 31: short_odd_pass<15>(x, g, step, w); return true;
  default: return false;
  }
}

// ---- Longer factors: one group at a time, the pair terms in PAIR_TERMS ---------------------

template <class Values>
inline void odd_group(const Values& x, std::int64_t v0, std::int64_t stride, std::int32_t p,
                      const OddWork& w) {
  const std::int32_t half = (p - 1) / 2;
  Complex* pairs = w.pair_terms; // sum of pair r at 2r - 2, difference at 2r - 1
  const Complex x0 = load(x, v0);
  double a0 = x0.re, b0 = x0.im;
  for (std::int32_t r = 1; r <= half; ++r) {
    const Complex xr = load(x, v0 + r * stride);
    const Complex xm = load(x, v0 + (p - r) * stride);
    pairs[2 * r - 2] = {xr.re + xm.re, xr.im + xm.im};
    pairs[2 * r - 1] = {xr.re - xm.re, xr.im - xm.im};
    a0 += pairs[2 * r - 2].re;
    b0 += pairs[2 * r - 2].im;
  }
  store(x, v0, {static_cast<float>(a0), static_cast<float>(b0)});

  // Outputs j .. j + 3 side by side, each summing in the order r = 1 .. (p - 1) / 2. A spare
  // output beyond (p - 1) / 2 computes on valid table entries and is not stored.
  constexpr std::int32_t SIDE = 4;
  for (std::int32_t j = 1; j <= half; j += SIDE) {
    double ak[SIDE], bk[SIDE], aj[SIDE], bj[SIDE];
    std::int32_t u[SIDE]; // table entry (j + l) r mod p
    for (std::int32_t l = 0; l < SIDE; ++l) {
      ak[l] = x0.re;
      bk[l] = x0.im;
      aj[l] = 0.0;
      bj[l] = 0.0;
      u[l] = j + l;
    }
    for (std::int32_t r = 1; r <= half; ++r) {
      const Complex sum = pairs[2 * r - 2], diff = pairs[2 * r - 1];
      for (std::int32_t l = 0; l < SIDE; ++l) {
        const double cu = w.cos_table[u[l] - 1], su = w.sin_table[u[l] - 1];
        ak[l] += static_cast<double>(sum.re) * cu;
        bk[l] += static_cast<double>(sum.im) * cu;
        aj[l] += static_cast<double>(diff.re) * su;
        bj[l] += static_cast<double>(diff.im) * su;
        u[l] = next_entry(u[l], j + l, p);
      }
    }
    for (std::int32_t l = 0; l < SIDE && j + l <= half; ++l) {
      const std::int32_t q = j + l;
      store(x, v0 + q * stride,
            {static_cast<float>(ak[l] - bj[l]), static_cast<float>(bk[l] + aj[l])});
      store(x, v0 + (p - q) * stride,
            {static_cast<float>(ak[l] + bj[l]), static_cast<float>(bk[l] - aj[l])});
    }
  }
}

// ---- Factors up to LONG_FACTOR: two groups side by side --------------------------------------

// Set by testing::fft_odd_groups_one_by_one: every longer factor through odd_group.
bool testing_one_by_one = false;

// The largest factor the general odd kernel takes below the chirp-z threshold.
constexpr std::int32_t LONG_FACTOR = 89;
constexpr std::int32_t LONG_HALF = (LONG_FACTOR - 1) / 2;

// Two complex values side by side (Float4 of floats, Double4 of doubles), (re, im) of group 0
// then of group 1: every operation on them is the same rounded operation on each lane that
// odd_group does on each of its values.
using Double4 = double __attribute__((vector_size(32)));

// The two values at v0 and v1.
template <class Values>
inline Float4 load_two(const Values& x, std::int64_t v0, std::int64_t v1) {
  return Float4{x.re(v0), x.im(v0), x.re(v1), x.im(v1)};
}

// The general odd kernel of odd_group for the groups at v0 and v1 (the same group twice for a
// last one alone), side by side: the pair terms in single precision, each output's sums over
// r = 1 .. (p - 1) / 2 in that order, in double. Output j is (ak - bj) + i (bk + aj), that is
// (ak, bk) + i (aj, bj), and output p - j is (ak, bk) - i (aj, bj). cos_d, sin_d: the tables in
// double, entry j at j - 1.
template <class Values>
inline void odd_two_groups(const Values& x, std::int64_t v0, std::int64_t v1, std::int64_t stride,
                           std::int32_t p, const double* cos_d, const double* sin_d, bool second) {
  const std::int32_t half = (p - 1) / 2;
  Double4 sums[LONG_HALF], diffs[LONG_HALF];
  const Double4 x0 = __builtin_convertvector(load_two(x, v0, v1), Double4);
  Double4 y0 = x0;
  for (std::int32_t r = 1; r <= half; ++r) {
    const Float4 xr = load_two(x, v0 + r * stride, v1 + r * stride);
    const Float4 xm = load_two(x, v0 + (p - r) * stride, v1 + (p - r) * stride);
    sums[r - 1] = __builtin_convertvector(xr + xm, Double4);
    diffs[r - 1] = __builtin_convertvector(xr - xm, Double4);
    y0 += sums[r - 1];
  }
  const auto put = [&](std::int64_t q, const Double4& y) {
    const Float4 f = __builtin_convertvector(y, Float4);
    store(x, v0 + q * stride, {f[0], f[1]});
    if (second) store(x, v1 + q * stride, {f[2], f[3]});
  };
  put(0, y0);
  // Outputs j .. j + OUTPUTS - 1 side by side as well, each summing in the order r = 1 .. (p -
  // 1) / 2. A spare output beyond (p - 1) / 2 computes on valid table entries and is not stored.
  constexpr std::int32_t OUTPUTS = 4;
  for (std::int32_t j = 1; j <= half; j += OUTPUTS) {
    Double4 k[OUTPUTS], m[OUTPUTS];
    std::int32_t u[OUTPUTS];
    for (std::int32_t l = 0; l < OUTPUTS; ++l) {
      k[l] = x0;
      m[l] = Double4{0.0, 0.0, 0.0, 0.0};
      u[l] = (j + l - 1) % p + 1;
    }
    for (std::int32_t r = 0; r < half; ++r) {
      for (std::int32_t l = 0; l < OUTPUTS; ++l) {
        k[l] += sums[r] * cos_d[u[l] - 1];
        m[l] += diffs[r] * sin_d[u[l] - 1];
        u[l] = next_entry(u[l], (j + l - 1) % p + 1, p);
      }
    }
    for (std::int32_t l = 0; l < OUTPUTS && j + l <= half; ++l) {
      // (re, im) -> (-im, re) in both values: i times them, exactly.
      const Double4 im =
          __builtin_shufflevector(m[l], m[l], 1, 0, 3, 2) * Double4{-1.0, 1.0, -1.0, 1.0};
      put(j + l, k[l] + im);
      put(p - j - l, k[l] - im);
    }
  }
}

// Every group of a pass of the general odd kernel, two at a time in the order of the walk.
template <class Values>
void odd_groups_in_twos(const Values& x, const PassGeometry& g, const OddWork& w) {
  const std::int32_t p = g.factor;
  double cos_d[LONG_FACTOR], sin_d[LONG_FACTOR];
  for (std::int32_t j = 0; j < p; ++j) {
    cos_d[j] = w.cos_table[j];
    sin_d[j] = w.sin_table[j];
  }
  std::int64_t waiting = -1;
  for_each_group_in_turn(g, [&](std::int64_t v) {
    if (waiting < 0) {
      waiting = v;
      return;
    }
    odd_two_groups(x, waiting, v, g.stride, p, cos_d, sin_d, true);
    waiting = -1;
  });
  if (waiting >= 0) odd_two_groups(x, waiting, waiting, g.stride, p, cos_d, sin_d, false);
}
} // namespace

namespace {
// The rotation pass after a factor from 37 to 89 on contiguous lines of the first dimension:
// the powers of a chunk of rotation indices, each the previous one times (c1, s1) in double as
// rotation_pass forms them, in the vectors' layout (cosine twice, sine as -s, s), and then
// member q of four groups of consecutive rotation indices rotated at once, (c a - s b) + i (s a
// + c b) formed as c a + (-s) b and c b + s a in each lane; leftover groups one at a time.
void rotate_long_lines(float* d, const PassGeometry& g, RotationStep step) {
  using V8 = float __attribute__((vector_size(32))); // four complex values
  constexpr std::int32_t CHUNK = 16;
  alignas(32) float cw[LONG_FACTOR - 1][2 * CHUNK], sw[LONG_FACTOR - 1][2 * CHUNK];
  const std::int32_t p = g.factor;
  const std::int64_t blocks = g.ntotal / g.span;
  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  for (std::int64_t t0 = 1; t0 < g.rotations; t0 += CHUNK) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(CHUNK, g.rotations - t0));
    for (std::int32_t j = 0; j < count; ++j) {
      const double c1 = rec.c(), s1 = rec.s();
      double c2 = c1, s2 = s1;
      for (std::int32_t q = 0; q + 1 < p; ++q) {
        cw[q][2 * j] = cw[q][2 * j + 1] = static_cast<float>(c2);
        sw[q][2 * j + 1] = static_cast<float>(s2);
        sw[q][2 * j] = -sw[q][2 * j + 1];
        const double cn = c1 * c2 - s1 * s2;
        const double sn = s1 * c2 + c1 * s2;
        c2 = cn;
        s2 = sn;
      }
      rec.advance();
    }
    for (std::int64_t k = 0; k < blocks; ++k) {
      for (std::int32_t q = 1; q < p; ++q) {
        float* row = d + 2 * (k * g.span + q * g.stride + t0);
        std::int32_t j = 0;
        for (; j + 4 <= count; j += 4) {
          V8 z, c, s;
          std::memcpy(&z, row + 2 * j, sizeof z);
          std::memcpy(&c, &cw[q - 1][2 * j], sizeof c);
          std::memcpy(&s, &sw[q - 1][2 * j], sizeof s);
          const V8 swapped = __builtin_shufflevector(z, z, 1, 0, 3, 2, 5, 4, 7, 6);
          z = z * c + swapped * s;
          std::memcpy(row + 2 * j, &z, sizeof z);
        }
        for (; j < count; ++j) {
          const Complex z{row[2 * j], row[2 * j + 1]};
          const Complex y = rotate(z, cw[q - 1][2 * j], sw[q - 1][2 * j + 1]);
          row[2 * j] = y.re;
          row[2 * j + 1] = y.im;
        }
      }
    }
  }
}

// Runs the vector kernel of a short prime (P of LANE_ODD_PRIMES) on contiguous lines of the
// first dimension, L' > 1, SIDE groups side by side; false for any other pass.
template <std::int32_t Side>
bool short_lanes_done(float* d, const PassGeometry& g, RotationStep step, const OddWork& w) {
  const std::int32_t p = g.factor, half = (p - 1) / 2;
  if (g.jc != 1 || g.rotations == 1 || p > SHORT_FACTOR || testing_one_by_one) return false;
  float cos_u[SHORT_HALF * SHORT_HALF], sin_u[SHORT_HALF * SHORT_HALF];
  for (std::int32_t j = 1; j <= half; ++j) {
    std::int32_t u = j;
    for (std::int32_t r = 1; r <= half; ++r) {
      cos_u[(j - 1) * half + r - 1] = w.cos_table[u - 1];
      sin_u[(j - 1) * half + r - 1] = w.sin_table[u - 1];
      u = next_entry(u, j, p);
    }
  }
  const RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  bool done = false;
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    ((p == LANE_ODD_PRIMES[K]
          ? (odd_lanes<Side, LANE_ODD_PRIMES[K]>(d, g, rec, cos_u, sin_u), done = true)
          : false),
     ...);
  }
  (std::make_index_sequence<std::size(LANE_ODD_PRIMES)>{});
  return done;
}

// The pass in either form: the same text, compiled for the baseline or inlined into AVX2.
template <bool Wide, class Values>
void odd_any(Values x, const PassGeometry& g, RotationStep step, float rad2, OddWork& work) {
  const std::int32_t p = g.factor;
  if (work.table_factor != p) {
    build_odd_tables(p, rad2, work.cos_table, work.sin_table);
    work.table_factor = p;
  }
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    if (short_lanes_done<LANE_SIDE<Wide>>(x.d, g, step, work)) return;
  }
  // Short primes apply the rotations to each group's outputs before they are stored.
  if (short_pass_done(p, x, g, step, work)) return;
  // Longer primes up to the chirp-z threshold two groups at a time, beyond it (only where a
  // test or benchmark moves the threshold) one group after another, as they share PAIR_TERMS.
  if (p <= LONG_FACTOR && !testing_one_by_one) {
    odd_groups_in_twos(x, g, work);
  } else {
    for_each_group_in_turn(g, [&](std::int64_t v) { odd_group(x, v, g.stride, p, work); });
  }
  if (g.rotations == 1) return;
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    if (g.jc == 1 && p <= LONG_FACTOR && !testing_one_by_one) {
      rotate_long_lines(x.d, g, step);
      return;
    }
  }
  rotation_pass(x, g, step);
}
} // namespace

template <class Values>
void odd_pass(Values x, const PassGeometry& g, RotationStep step, float rad2, OddWork& work) {
  run_either([&](auto wide) { odd_any<decltype(wide)::value>(x, g, step, rad2, work); });
}

template <class Values>
void rotation_pass(Values x, const PassGeometry& g, RotationStep step) {
  const std::int64_t s = g.stride;
  const std::int32_t p = g.factor;
  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  for (std::int64_t t = 1; t < g.rotations; ++t) {
    const double c1 = rec.c(), s1 = rec.s();
    for_each_group(g, t, 1, [&](std::int64_t v, std::int32_t) {
      double c2 = c1, s2 = s1;
      for (std::int32_t q = 1; q < p; ++q) {
        const std::int64_t vq = v + q * s;
        store(x, vq, rotate(load(x, vq), static_cast<float>(c2), static_cast<float>(s2)));
        const double cn = c1 * c2 - s1 * s2;
        const double sn = s1 * c2 + c1 * s2;
        c2 = cn;
        s2 = sn;
      }
    });
    rec.advance();
  }
}

template void odd_pass(ContiguousValues, const PassGeometry&, RotationStep, float, OddWork&);
template void odd_pass(StridedValues, const PassGeometry&, RotationStep, float, OddWork&);
template void rotation_pass(ContiguousValues, const PassGeometry&, RotationStep);
template void rotation_pass(StridedValues, const PassGeometry&, RotationStep);

template <class Values>
FFT_WIDE void rotation_pass_wide(Values x, const PassGeometry& g, RotationStep step) {
  rotation_pass(x, g, step);
}
template void rotation_pass_wide(ContiguousValues, const PassGeometry&, RotationStep);
template void rotation_pass_wide(StridedValues, const PassGeometry&, RotationStep);

} // namespace keldranor::fft_detail

namespace keldranor::testing {
void fft_odd_groups_one_by_one(bool on) { fft_detail::testing_one_by_one = on; }
} // namespace keldranor::testing
