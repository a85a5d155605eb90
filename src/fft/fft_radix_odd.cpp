// General odd pass (a prime p of at least 7): the p-point transform of each group from the
// sums and differences of mirrored inputs and a table of cos(2 pi j / p), sigma sin(2 pi j / p),
// then the rotations of the outputs. The sums over the (p - 1) / 2 pairs are accumulated in
// double before each output is stored in single precision, which keeps long primes accurate.
#include <cmath>

#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

namespace {
// Entry j (1..p) of the tables: cos(2 pi j / p) and sigma sin(2 pi j / p), the upper half
// mirrored from the lower. Each entry is the previous one turned by 2 pi / p; the turning is
// carried in double so that the error does not grow along the table, and every entry is stored
// rounded to single precision. Entry j sits at index j - 1.
void build_tables(std::int32_t p, float rad2, float* cos_table, float* sin_table) {
  const auto cos_entry = [cos_table](std::int32_t j) -> float& { return cos_table[j - 1]; };
  const auto sin_entry = [sin_table](std::int32_t j) -> float& { return sin_table[j - 1]; };
  const double angle = static_cast<double>(rad2) / p;
  const double c = std::cos(angle), s = std::sin(angle);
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

// Table entry j r mod p for the next r: u + j, less p past p.
inline std::int32_t next_entry(std::int32_t u, std::int32_t j, std::int32_t p) {
  u += j;
  return u > p ? u - p : u;
}

// ---- Factors up to SHORT_FACTOR: all outputs of a group accumulated together ---------------

constexpr std::int32_t SHORT_FACTOR = 31;
constexpr std::int32_t SHORT_HALF = (SHORT_FACTOR - 1) / 2;

// The table entries each output needs, in double: row r - 1 holds COS_TABLE and SIN_TABLE at
// j r mod p for j = 1 .. (p - 1) / 2.
struct OutputTables {
  double c[SHORT_HALF][SHORT_HALF];
  double s[SHORT_HALF][SHORT_HALF];
};

void expand_tables(std::int32_t p, const OddWork& w, OutputTables& t) {
  const std::int32_t half = (p - 1) / 2;
  for (std::int32_t j = 1; j <= half; ++j) {
    std::int32_t u = j;
    for (std::int32_t r = 1; r <= half; ++r) {
      t.c[r - 1][j - 1] = w.cos_table[u - 1];
      t.s[r - 1][j - 1] = w.sin_table[u - 1];
      u = next_entry(u, j, p);
    }
  }
}

// One group of factor p = 2 H + 1; rot (powers 1 .. p - 1 at c[q - 1], s[q - 1] with the
// given column) null: stored unrotated. Output j sums its pair terms in the order r = 1 .. H;
// the outputs are independent, so they are accumulated side by side.
template <std::int32_t H, class Values>
inline void short_group(const Values& x, std::int64_t v0, std::int64_t stride,
                        const OutputTables& t, const float (*rc)[ROTATION_CHUNK],
                        const float (*rs)[ROTATION_CHUNK], std::int32_t column) {
  constexpr std::int32_t P = 2 * H + 1;
  const Complex x0 = load(x, v0);
  double ak[H], bk[H], aj[H], bj[H];
  for (std::int32_t j = 0; j < H; ++j) {
    ak[j] = x0.re;
    bk[j] = x0.im;
    aj[j] = 0.0;
    bj[j] = 0.0;
  }
  double a0 = x0.re, b0 = x0.im;
  for (std::int32_t r = 1; r <= H; ++r) {
    const Complex xr = load(x, v0 + r * stride), xm = load(x, v0 + (P - r) * stride);
    const Complex sum{xr.re + xm.re, xr.im + xm.im};
    const Complex diff{xr.re - xm.re, xr.im - xm.im};
    a0 += sum.re;
    b0 += sum.im;
    const double sre = sum.re, sim = sum.im, dre = diff.re, dim = diff.im;
    for (std::int32_t j = 0; j < H; ++j) {
      ak[j] += sre * t.c[r - 1][j];
      bk[j] += sim * t.c[r - 1][j];
      aj[j] += dre * t.s[r - 1][j];
      bj[j] += dim * t.s[r - 1][j];
    }
  }
  store(x, v0, {static_cast<float>(a0), static_cast<float>(b0)});
  for (std::int32_t j = 1; j <= H; ++j) {
    Complex yj{static_cast<float>(ak[j - 1] - bj[j - 1]), static_cast<float>(bk[j - 1] + aj[j - 1])};
    Complex ym{static_cast<float>(ak[j - 1] + bj[j - 1]), static_cast<float>(bk[j - 1] - aj[j - 1])};
    if (rc != nullptr) {
      yj = rotate(yj, rc[j - 1][column], rs[j - 1][column]);
      ym = rotate(ym, rc[P - j - 1][column], rs[P - j - 1][column]);
    }
    store(x, v0 + j * stride, yj);
    store(x, v0 + (P - j) * stride, ym);
  }
}

template <std::int32_t H, class Values>
void short_odd_pass(Values x, const PassGeometry& g, RotationStep step, const OddWork& w) {
  constexpr std::int32_t P = 2 * H + 1;
  const std::int64_t s = g.stride;
  OutputTables t;
  expand_tables(P, w, t);
  for_each_group(g, 0, 1, [&](std::int64_t v, std::int32_t) {
    short_group<H>(x, v, s, t, nullptr, nullptr, 0);
  });

  // Rotation indices 1 .. L' - 1, their powers generated a chunk at a time.
  constexpr std::int32_t CHUNK = 8;
  float c[P - 1][ROTATION_CHUNK], sn[P - 1][ROTATION_CHUNK];
  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  for (std::int64_t t0 = 1; t0 < g.rotations; t0 += CHUNK) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(CHUNK, g.rotations - t0));
    next_rotation_powers(rec, count, P - 1, c, sn);
    for_each_group(g, t0, count, [&](std::int64_t v, std::int32_t j) {
      short_group<H>(x, v, s, t, c, sn, j);
    });
  }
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

  for (std::int32_t j = 1; j <= half; ++j) {
    double ak = x0.re, bk = x0.im, aj = 0.0, bj = 0.0;
    std::int32_t u = j; // table entry j r mod p
    for (std::int32_t r = 1; r <= half; ++r) {
      const Complex sum = pairs[2 * r - 2], diff = pairs[2 * r - 1];
      const double cu = w.cos_table[u - 1], su = w.sin_table[u - 1];
      ak += static_cast<double>(sum.re) * cu;
      bk += static_cast<double>(sum.im) * cu;
      aj += static_cast<double>(diff.re) * su;
      bj += static_cast<double>(diff.im) * su;
      u = next_entry(u, j, p);
    }
    store(x, v0 + j * stride, {static_cast<float>(ak - bj), static_cast<float>(bk + aj)});
    store(x, v0 + (p - j) * stride, {static_cast<float>(ak + bj), static_cast<float>(bk - aj)});
  }
}
} // namespace

template <class Values>
void odd_pass(Values x, const PassGeometry& g, RotationStep step, float rad2, OddWork& work) {
  const std::int32_t p = g.factor;
  if (work.table_factor != p) {
    build_tables(p, rad2, work.cos_table, work.sin_table);
    work.table_factor = p;
  }
  // Short primes apply the rotations to each group's outputs before they are stored.
  if (short_pass_done(p, x, g, step, work)) return;
  const std::int64_t s = g.stride;
  for_each_group(g, 0, static_cast<std::int32_t>(g.rotations),
                 [&](std::int64_t v, std::int32_t) { odd_group(x, v, s, p, work); });
  if (g.rotations > 1) rotation_pass(x, g, step);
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

} // namespace keldranor::fft_detail
