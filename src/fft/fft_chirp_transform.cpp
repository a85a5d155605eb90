#include "fft/fft_chirp_transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

// The butterflies of one block of a stage are independent: member m of butterfly j is read and
// written by that butterfly alone, so the loop over j may run side by side, although its four
// members stand in one array, q values apart. Clang reports a loop it was told to vectorise
// and could not as a warning; instrumented for a sanitizer it cannot, so there it is not told.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FFT_INDEPENDENT_BUTTERFLIES
#else
#define FFT_INDEPENDENT_BUTTERFLIES _Pragma("clang loop vectorize(assume_safety)")
#endif
#elif defined(__clang__)
#define FFT_INDEPENDENT_BUTTERFLIES _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define FFT_INDEPENDENT_BUTTERFLIES _Pragma("GCC ivdep")
#else
#define FFT_INDEPENDENT_BUTTERFLIES
#endif

namespace keldranor::fft_detail {

namespace {
constexpr std::int64_t PAD = CHIRP_PAD;

// Whether log2 m is odd, for m a power of two: the transform then has one radix-2 stage.
bool odd_power(std::int64_t m) {
  bool odd = false;
  for (; m > 1; m /= 2) odd = !odd;
  return odd;
}

// The power of two STEP = 2^shift of at least sqrt(count).
std::int32_t angle_shift(std::int64_t count) {
  std::int32_t shift = 0;
  while ((std::int64_t{1} << (2 * shift)) < count) ++shift;
  return shift;
}

// Row c, s of w_M^(j step) for j < count from the values of the first quarter, quarter[k] =
// (cos, -sin) of w_M^k for k < Q = M/4, by exact multiplications by -i: w_M^k = w_M^(k - rQ)
// (-i)^r. The quarters r of the row are filled one after the other, so that no index is divided.
void fill_roots(const float* __restrict qc, const float* __restrict qs, std::int64_t quarter,
                std::int64_t step, std::int64_t count, float* __restrict c, float* __restrict s) {
  std::int64_t j = 0;
  for (std::int32_t r = 0; j < count; ++r) {
    // The last j of this quarter: j step < (r + 1) Q.
    const std::int64_t end = std::min(count, ((r + 1) * quarter + step - 1) / step);
    const std::int64_t base = r * quarter;
    switch (r) {
    case 0:
      for (; j < end; ++j) c[j] = qc[j * step], s[j] = qs[j * step];
      break;
    case 1:
      for (; j < end; ++j) c[j] = qs[j * step - base], s[j] = -qc[j * step - base];
      break;
    case 2:
      for (; j < end; ++j) c[j] = -qc[j * step - base], s[j] = -qs[j * step - base];
      break;
    default:
      for (; j < end; ++j) c[j] = -qs[j * step - base], s[j] = qc[j * step - base];
      break;
    }
  }
}

// The butterflies, on values held apart from memory (V one float, or a vector of them: lane by
// lane the same operations), each operation rounded to single precision as written. dif4 is the
// forward (decimation-in-frequency) radix-4 butterfly: outputs 1, 2, 3 multiplied by w^j, w^2j,
// w^3j of the row (c1, s1 .. c3, s3); dit4 the one back, which multiplies inputs 1, 2, 3 by the
// conjugate roots first.
template <class V>
struct Rotations {
  V c1, s1, c2, s2, c3, s3;
};

template <class V>
inline void dif4(V& r0, V& i0, V& r1, V& i1, V& r2, V& i2, V& r3, V& i3, const Rotations<V>& w) {
  const V t0r = r0 + r2, t0i = i0 + i2;
  const V t1r = r0 - r2, t1i = i0 - i2;
  const V t2r = r1 + r3, t2i = i1 + i3;
  const V t3r = i1 - i3, t3i = r3 - r1; // -i (a1 - a3)
  const V y1r = t1r + t3r, y1i = t1i + t3i;
  const V y2r = t0r - t2r, y2i = t0i - t2i;
  const V y3r = t1r - t3r, y3i = t1i - t3i;
  r0 = t0r + t2r;
  i0 = t0i + t2i;
  r1 = w.c1 * y1r - w.s1 * y1i;
  i1 = w.s1 * y1r + w.c1 * y1i;
  r2 = w.c2 * y2r - w.s2 * y2i;
  i2 = w.s2 * y2r + w.c2 * y2i;
  r3 = w.c3 * y3r - w.s3 * y3i;
  i3 = w.s3 * y3r + w.c3 * y3i;
}

template <class V>
inline void dit4(V& r0, V& i0, V& r1, V& i1, V& r2, V& i2, V& r3, V& i3, const Rotations<V>& w) {
  const V y0r = r0, y0i = i0;
  const V y1r = w.c1 * r1 + w.s1 * i1, y1i = w.c1 * i1 - w.s1 * r1;
  const V y2r = w.c2 * r2 + w.s2 * i2, y2i = w.c2 * i2 - w.s2 * r2;
  const V y3r = w.c3 * r3 + w.s3 * i3, y3i = w.c3 * i3 - w.s3 * r3;
  const V u0r = y0r + y2r, u0i = y0i + y2i;
  const V u1r = y0r - y2r, u1i = y0i - y2i;
  const V u2r = y1r + y3r, u2i = y1i + y3i;
  const V u3r = y3i - y1i, u3i = y1r - y3r; // i (y1 - y3)
  r0 = u0r + u2r;
  i0 = u0i + u2i;
  r1 = u1r + u3r;
  i1 = u1i + u3i;
  r2 = u0r - u2r;
  i2 = u0i - u2i;
  r3 = u1r - u3r;
  i3 = u1i - u3i;
}

// The table of a radix-4 stage of quarter q: member m's cos and sin of w^(m j), j < q.
struct StageTable {
  const float* t;
  std::int64_t q;
  Rotations<float> at(std::int64_t j) const {
    const std::int64_t r = q + PAD;
    return {t[j], t[r + j], t[2 * r + j], t[3 * r + j], t[4 * r + j], t[5 * r + j]};
  }
};

// One radix-2 decimation-in-frequency stage over all M points: the halves of the real parts
// at a0r, a1r, of the imaginary parts at a0i, a1i, q = M / 2 each. With Zero the second halves
// hold zeros and are not read (the same operations on the value 0).
template <bool Zero>
void forward2(float* __restrict a0r, float* __restrict a0i, float* __restrict a1r,
              float* __restrict a1i, const float* __restrict c, const float* __restrict s,
              std::int64_t q) {
  for (std::int64_t j = 0; j < q; ++j) {
    const float xr = a0r[j], xi = a0i[j];
    const float yr = Zero ? 0.0f : a1r[j], yi = Zero ? 0.0f : a1i[j];
    const float dr = xr - yr, di = xi - yi;
    a0r[j] = xr + yr;
    a0i[j] = xi + yi;
    a1r[j] = c[j] * dr - s[j] * di;
    a1i[j] = s[j] * dr + c[j] * di;
  }
}

// The radix-2 stage back; with Lower only the first halves are written.
template <bool Lower>
void back2(float* __restrict a0r, float* __restrict a0i, float* __restrict a1r,
           float* __restrict a1i, const float* __restrict c, const float* __restrict s,
           std::int64_t q) {
  for (std::int64_t j = 0; j < q; ++j) {
    const float yr = c[j] * a1r[j] + s[j] * a1i[j];
    const float yi = c[j] * a1i[j] - s[j] * a1r[j];
    const float xr = a0r[j], xi = a0i[j];
    a0r[j] = xr + yr;
    a0i[j] = xi + yi;
    if (!Lower) {
      a1r[j] = xr - yr;
      a1i[j] = xi - yi;
    }
  }
}

// The q radix-4 butterflies of one block of a stage, member m of butterfly j at re[j + m q],
// im[j + m q]; with Zero members 2 and 3 hold zeros and are not read.
template <bool Zero>
void forward4(float* __restrict re, float* __restrict im, StageTable w) {
  const std::int64_t q = w.q;
  FFT_INDEPENDENT_BUTTERFLIES
  for (std::int64_t j = 0; j < q; ++j) {
    float r0 = re[j], i0 = im[j], r1 = re[j + q], i1 = im[j + q];
    float r2 = Zero ? 0.0f : re[j + 2 * q], i2 = Zero ? 0.0f : im[j + 2 * q];
    float r3 = Zero ? 0.0f : re[j + 3 * q], i3 = Zero ? 0.0f : im[j + 3 * q];
    dif4(r0, i0, r1, i1, r2, i2, r3, i3, w.at(j));
    re[j] = r0, im[j] = i0, re[j + q] = r1, im[j + q] = i1;
    re[j + 2 * q] = r2, im[j + 2 * q] = i2, re[j + 3 * q] = r3, im[j + 3 * q] = i3;
  }
}

// With Lower only members 0 and 1 are written.
template <bool Lower>
void back4(float* __restrict re, float* __restrict im, StageTable w) {
  const std::int64_t q = w.q;
  FFT_INDEPENDENT_BUTTERFLIES
  for (std::int64_t j = 0; j < q; ++j) {
    float r0 = re[j], i0 = im[j], r1 = re[j + q], i1 = im[j + q];
    float r2 = re[j + 2 * q], i2 = im[j + 2 * q], r3 = re[j + 3 * q], i3 = im[j + 3 * q];
    dit4(r0, i0, r1, i1, r2, i2, r3, i3, w.at(j));
    re[j] = r0, im[j] = i0, re[j + q] = r1, im[j + q] = i1;
    if (!Lower) re[j + 2 * q] = r2, im[j + 2 * q] = i2, re[j + 3 * q] = r3, im[j + 3 * q] = i3;
  }
}

// The stage of length 4: butterflies of four consecutive values, no rotation.
void forward4_last(float* __restrict re, float* __restrict im, std::int64_t m) {
  for (std::int64_t b = 0; b < m; b += 4) {
    const float t0r = re[b] + re[b + 2], t0i = im[b] + im[b + 2];
    const float t1r = re[b] - re[b + 2], t1i = im[b] - im[b + 2];
    const float t2r = re[b + 1] + re[b + 3], t2i = im[b + 1] + im[b + 3];
    const float t3r = im[b + 1] - im[b + 3], t3i = re[b + 3] - re[b + 1];
    re[b] = t0r + t2r;
    im[b] = t0i + t2i;
    re[b + 1] = t1r + t3r;
    im[b + 1] = t1i + t3i;
    re[b + 2] = t0r - t2r;
    im[b + 2] = t0i - t2i;
    re[b + 3] = t1r - t3r;
    im[b + 3] = t1i - t3i;
  }
}

void back4_last(float* __restrict re, float* __restrict im, std::int64_t m) {
  for (std::int64_t b = 0; b < m; b += 4) {
    const float u0r = re[b] + re[b + 2], u0i = im[b] + im[b + 2];
    const float u1r = re[b] - re[b + 2], u1i = im[b] - im[b + 2];
    const float u2r = re[b + 1] + re[b + 3], u2i = im[b + 1] + im[b + 3];
    const float u3r = im[b + 3] - im[b + 1], u3i = re[b + 1] - re[b + 3];
    re[b] = u0r + u2r;
    im[b] = u0i + u2i;
    re[b + 1] = u1r + u3r;
    im[b + 1] = u1i + u3i;
    re[b + 2] = u0r - u2r;
    im[b + 2] = u0i - u2i;
    re[b + 3] = u1r - u3r;
    im[b + 3] = u1i - u3i;
  }
}

// The last two stages on blocks of 16 values, four lanes per block: the stage of length 16
// (table w, q = 4) has member m of its butterflies j = 0 .. 3 in values 4m .. 4m + 3, one
// quad; after it, the butterflies of length 4 are the four quarters, whose member k is lane k
// of those quads: a transposition makes member k one quad, and another puts them back. The
// baseline holds one block per vector (Float4), the wide form two (Float8: block b in the low
// half, block b + 1 in the high one, every operation within a half).
using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));

template <class V>
struct Quads;

template <>
struct Quads<Float4> {
  static constexpr std::int64_t BLOCKS = 1;
  static void load(Float4& v, const float* p) { std::memcpy(&v, p, sizeof v); }
  static void store(float* p, const Float4& v) { std::memcpy(p, &v, sizeof v); }
  static void row(Float4& v, const float* p) { load(v, p); }
  // Rows a, b, c, d become columns.
  static void transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
    const Float4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  }
};

template <>
struct Quads<Float8> {
  static constexpr std::int64_t BLOCKS = 2;
  // The quad at p and the one 16 values on, in the next block.
  static void load(Float8& v, const float* p) {
    Float4 lo, hi;
    std::memcpy(&lo, p, sizeof lo);
    std::memcpy(&hi, p + 16, sizeof hi);
    v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  }
  static void store(float* p, const Float8& v) {
    const Float4 lo = __builtin_shufflevector(v, v, 0, 1, 2, 3);
    const Float4 hi = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    std::memcpy(p, &lo, sizeof lo);
    std::memcpy(p + 16, &hi, sizeof hi);
  }
  // The same quad of a table for both blocks.
  static void row(Float8& v, const float* p) {
    Float4 q;
    std::memcpy(&q, p, sizeof q);
    v = __builtin_shufflevector(q, q, 0, 1, 2, 3, 0, 1, 2, 3);
  }
  static void transpose(Float8& a, Float8& b, Float8& c, Float8& d) {
    const Float8 t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const Float8 t1 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const Float8 t2 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const Float8 t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    c = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    d = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  }
};

template <class V>
void rotations16(const StageTable& w, Rotations<V>& v) {
  const std::int64_t r = w.q + PAD;
  Quads<V>::row(v.c1, w.t);
  Quads<V>::row(v.s1, w.t + r);
  Quads<V>::row(v.c2, w.t + 2 * r);
  Quads<V>::row(v.s2, w.t + 3 * r);
  Quads<V>::row(v.c3, w.t + 4 * r);
  Quads<V>::row(v.s3, w.t + 5 * r);
}

template <class V>
void forward16_last(float* __restrict re, float* __restrict im, std::int64_t m, StageTable w) {
  using Q = Quads<V>;
  if (m % (16 * Q::BLOCKS) != 0) {
    forward16_last<Float4>(re, im, m, w);
    return;
  }
  Rotations<V> rot;
  rotations16(w, rot);
  for (std::int64_t b = 0; b < m; b += 16 * Q::BLOCKS) {
    V r[4], i[4];
    for (std::int32_t k = 0; k < 4; ++k)
      Q::load(r[k], re + b + 4 * k), Q::load(i[k], im + b + 4 * k);
    dif4(r[0], i[0], r[1], i[1], r[2], i[2], r[3], i[3], rot);
    Q::transpose(r[0], r[1], r[2], r[3]);
    Q::transpose(i[0], i[1], i[2], i[3]);
    const V t0r = r[0] + r[2], t0i = i[0] + i[2];
    const V t1r = r[0] - r[2], t1i = i[0] - i[2];
    const V t2r = r[1] + r[3], t2i = i[1] + i[3];
    const V t3r = i[1] - i[3], t3i = r[3] - r[1];
    r[0] = t0r + t2r, i[0] = t0i + t2i;
    r[1] = t1r + t3r, i[1] = t1i + t3i;
    r[2] = t0r - t2r, i[2] = t0i - t2i;
    r[3] = t1r - t3r, i[3] = t1i - t3i;
    Q::transpose(r[0], r[1], r[2], r[3]);
    Q::transpose(i[0], i[1], i[2], i[3]);
    for (std::int32_t k = 0; k < 4; ++k)
      Q::store(re + b + 4 * k, r[k]), Q::store(im + b + 4 * k, i[k]);
  }
}

template <class V>
void back16_last(float* __restrict re, float* __restrict im, std::int64_t m, StageTable w) {
  using Q = Quads<V>;
  if (m % (16 * Q::BLOCKS) != 0) {
    back16_last<Float4>(re, im, m, w);
    return;
  }
  Rotations<V> rot;
  rotations16(w, rot);
  for (std::int64_t b = 0; b < m; b += 16 * Q::BLOCKS) {
    V r[4], i[4];
    for (std::int32_t k = 0; k < 4; ++k)
      Q::load(r[k], re + b + 4 * k), Q::load(i[k], im + b + 4 * k);
    Q::transpose(r[0], r[1], r[2], r[3]);
    Q::transpose(i[0], i[1], i[2], i[3]);
    const V u0r = r[0] + r[2], u0i = i[0] + i[2];
    const V u1r = r[0] - r[2], u1i = i[0] - i[2];
    const V u2r = r[1] + r[3], u2i = i[1] + i[3];
    const V u3r = i[3] - i[1], u3i = r[1] - r[3];
    r[0] = u0r + u2r, i[0] = u0i + u2i;
    r[1] = u1r + u3r, i[1] = u1i + u3i;
    r[2] = u0r - u2r, i[2] = u0i - u2i;
    r[3] = u1r - u3r, i[3] = u1i - u3i;
    Q::transpose(r[0], r[1], r[2], r[3]);
    Q::transpose(i[0], i[1], i[2], i[3]);
    dit4(r[0], i[0], r[1], i[1], r[2], i[2], r[3], i[3], rot);
    for (std::int32_t k = 0; k < 4; ++k)
      Q::store(re + b + 4 * k, r[k]), Q::store(im + b + 4 * k, i[k]);
  }
}

// The radix-4 stages of a transform of M points, longest first: stage s has length top / 4^s
// and its table at table[s]; the tables follow the radix-2 stage's, if any.
struct Stages {
  const float* table[16] = {};
  std::int64_t top; // length of stage 0: M, or M / 2 after a radix-2 stage
  Stages(std::int64_t m, const float* tw, bool odd) : top(odd ? m / 2 : m) {
    const float* t = odd ? tw + 2 * (m / 2 + PAD) : tw;
    std::int32_t s = 0;
    for (std::int64_t l = top; l >= 16; l /= 4) {
      table[s++] = t;
      t += 6 * (l / 4 + PAD);
    }
  }
  StageTable at(std::int32_t s, std::int64_t len) const { return {table[s], len / 4}; }
};

// A block of at most BLOCK values (re and im: 32 KiB) is taken through all its remaining stages
// at once, in the first-level cache. Above it the transform goes depth first: a stage over a
// block, then each of its four quarter blocks through all the stages that follow, so that a
// block of the second-level cache's size is read from memory once. Every butterfly reads the
// values that the stage before it left, as in stage order: the results are the same.
constexpr std::int64_t BLOCK = 4096;

// The stages from s (of length len) down to 4 on the len values at re, im; and back up.
template <class V>
void forward_block(float* re, float* im, std::int64_t len, const Stages& st, std::int32_t s) {
  if (len == 4) {
    forward4_last(re, im, len);
    return;
  }
  for (std::int64_t l = len; l >= 64; l /= 4, ++s) {
    for (std::int64_t k = 0; k < len; k += l) forward4<false>(re + k, im + k, st.at(s, l));
  }
  forward16_last<V>(re, im, len, st.at(s, 16));
}

template <class V>
void back_block(float* re, float* im, std::int64_t len, const Stages& st, std::int32_t s) {
  if (len == 4) {
    back4_last(re, im, len);
    return;
  }
  std::int32_t t = s; // the stage of length 16
  for (std::int64_t l = len; l > 16; l /= 4) ++t;
  back16_last<V>(re, im, len, st.at(t, 16));
  for (std::int64_t l = 64; l <= len; l *= 4) {
    --t;
    for (std::int64_t k = 0; k < len; k += l) back4<false>(re + k, im + k, st.at(t, l));
  }
}

// The product of the transform with the kernel, element by element in their common
// digit-reversed order, in double and rounded once.
void multiply(float* __restrict br, float* __restrict bi, const float* __restrict kr,
              const float* __restrict ki, std::int64_t count) {
  for (std::int64_t t = 0; t < count; ++t) {
    const double re = static_cast<double>(br[t]) * kr[t] - static_cast<double>(bi[t]) * ki[t];
    const double im = static_cast<double>(br[t]) * ki[t] + static_cast<double>(bi[t]) * kr[t];
    br[t] = static_cast<float>(re);
    bi[t] = static_cast<float>(im);
  }
}

// What a walk over the blocks does: the forward stages, the product with a kernel, the stages
// back; zero: the second half of the values holds zeros and is not read; lower: only the first
// half of the results is wanted.
struct Walk {
  bool forward, product, back, zero, lower;
};

// The transform from stage 0 (length top) over the top values at re, im, depth first: block k of
// the leaf length is preceded by the stages above it of every block that starts with it, and
// followed by the stages back of every block that ends with it, longest last. A stage with
// zero or lower is always taken apart from the leaves. No recursion: the wide form inlines
// it all.
template <class V>
void walk(float* re, float* im, const float* kr, const float* ki, const Stages& st,
          const Walk& how) {
  const std::int64_t top = st.top;
  std::int32_t depth = 0; // the leaves' stage
  std::int64_t leaf = top;
  while (leaf > BLOCK || (depth == 0 && (how.zero || how.lower))) {
    leaf /= 4;
    ++depth;
  }
  for (std::int64_t k = 0; k < top; k += leaf) {
    std::int64_t len = top;
    for (std::int32_t s = 0; s < depth && how.forward; ++s, len /= 4) {
      if (k % len != 0) continue;
      if (s == 0 && how.zero) {
        forward4<true>(re + k, im + k, st.at(s, len));
      } else {
        forward4<false>(re + k, im + k, st.at(s, len));
      }
    }
    if (how.forward) forward_block<V>(re + k, im + k, leaf, st, depth);
    if (how.product) multiply(re + k, im + k, kr + k, ki + k, leaf);
    if (!how.back) continue;
    back_block<V>(re + k, im + k, leaf, st, depth);
    len = leaf * 4;
    for (std::int32_t s = depth - 1; s >= 0; --s, len *= 4) {
      const std::int64_t start = k + leaf - len;
      if ((k + leaf) % len != 0) continue;
      if (s == 0 && how.lower) {
        back4<true>(re + start, im + start, st.at(s, len));
      } else {
        back4<false>(re + start, im + start, st.at(s, len));
      }
    }
  }
}
} // namespace

// Both tables hold at most STEP entries of two values; the size grows with count.
std::size_t ExactAngles::storage_size(std::int64_t count) {
  return static_cast<std::size_t>(4 * (std::int64_t{1} << angle_shift(count)));
}

ExactAngles::ExactAngles(double a, double d, std::int64_t count, double* storage,
                         RootFunction root_of)
    : shift_(angle_shift(count)), step_(std::int64_t{1} << shift_) {
  const std::int64_t nhi = (count + step_ - 1) / step_;
  double* coarse = storage;
  double* fine = storage + 2 * nhi;
  const auto root = [&](std::int64_t j, double* at) {
    const RootPair r = root_of(a * static_cast<double>(j) / d);
    at[0] = r.cos;
    at[1] = r.sin;
  };
  for (std::int64_t h = 0; h < nhi; ++h) root(h * step_, coarse + 2 * h);
  for (std::int64_t l = 0; l < step_; ++l) root(l, fine + 2 * l);
  coarse_ = coarse;
  fine_ = fine;
}

// Coarse root by coarse root, the fine ones in a row: the same products as operator().
void ExactAngles::round_all(std::int64_t count, float* __restrict c, float* __restrict s) const {
  for (std::int64_t base = 0; base < count; base += step_) {
    const double ch = coarse_[2 * (base >> shift_)], sh = coarse_[2 * (base >> shift_) + 1];
    const std::int64_t n = std::min(step_, count - base);
    const double* __restrict fine = fine_;
    for (std::int64_t l = 0; l < n; ++l) {
      const double cl = fine[2 * l], sl = fine[2 * l + 1];
      c[base + l] = static_cast<float>(ch * cl - sh * sl);
      s[base + l] = static_cast<float>(sh * cl + ch * sl);
    }
  }
}

// The twiddle tables of the stages from length 16 up, in the order of the forward stages:
// the radix-2 stage holds cos, sin of w^j, j < M/2; a radix-4 stage cos, sin of w^j, w^2j,
// w^3j, j < q, six rows of q values; each row is followed by PAD unused values.
std::int64_t twiddle_size(std::int64_t m) {
  std::int64_t size = 0;
  std::int64_t len = m;
  if (odd_power(m)) {
    size += 2 * (m / 2 + PAD);
    len = m / 2;
  }
  for (; len >= 16; len /= 4) size += 6 * (len / 4 + PAD);
  return size;
}

// The first quarter of the roots, w_M^k for k < M/4, is evaluated in double from the exact
// angles -2 pi k / M and rounded once; every other entry is one of those roots times a power
// of -i, exactly.
void build_twiddles(std::int64_t m, float* tw, double* angles) {
  const std::int64_t quarter = m / 4;
  const ExactAngles exact(-2.0 * CHIRP_PI, static_cast<double>(m), quarter, angles);
  // The first stage's first row (cos of w^j) and its second (sin) start with the quarter.
  const bool odd = odd_power(m);
  const std::int64_t q0 = odd ? m / 2 : m / 4;
  float* c0 = tw;
  float* s0 = tw + q0 + PAD;
  exact.round_all(quarter, c0, s0);
  std::int64_t len = m;
  float* t = tw;
  if (odd) {
    // The second quarter of the radix-2 row: w^j = w^(j - Q) (-i).
    for (std::int64_t j = quarter; j < m / 2; ++j) {
      c0[j] = s0[j - quarter];
      s0[j] = -c0[j - quarter];
    }
    t += 2 * (m / 2 + PAD);
    len = m / 2;
  }
  for (; len >= 16; len /= 4) {
    const std::int64_t q = len / 4, stride = m / len;
    for (std::int32_t p = 1; p <= 3; ++p) {
      float* c = t + (2 * p - 2) * (q + PAD);
      float* s = t + (2 * p - 1) * (q + PAD);
      if (t == tw && p == 1) continue; // the quarter itself
      fill_roots(c0, s0, quarter, p * stride, q, c, s);
    }
    t += 6 * (q + PAD);
  }
}

namespace {
template <class V>
void forward_impl(float* re, float* im, std::int64_t m, const float* tw) {
  const bool odd = odd_power(m);
  const Stages st(m, tw, odd);
  const Walk how{true, false, false, false, false};
  if (odd) {
    const std::int64_t q = m / 2;
    forward2<false>(re, im, re + q, im + q, tw, tw + q + PAD, q);
    walk<V>(re + q, im + q, nullptr, nullptr, st, how);
  }
  walk<V>(re, im, nullptr, nullptr, st, how);
}

template <class V>
void back_impl(float* re, float* im, std::int64_t m, const float* tw) {
  const bool odd = odd_power(m);
  const Stages st(m, tw, odd);
  const Walk how{false, false, true, false, false};
  walk<V>(re, im, nullptr, nullptr, st, how);
  if (odd) {
    const std::int64_t q = m / 2;
    walk<V>(re + q, im + q, nullptr, nullptr, st, how);
    back2<false>(re, im, re + q, im + q, tw, tw + q + PAD, q);
  }
}

template <class V>
void convolve_impl(float* re, float* im, const float* kr, const float* ki, std::int64_t m,
                   const float* tw) {
  const bool odd = odd_power(m);
  const Stages st(m, tw, odd);
  if (odd) {
    const std::int64_t q = m / 2;
    const Walk how{true, true, true, false, false};
    forward2<true>(re, im, re + q, im + q, tw, tw + q + PAD, q);
    walk<V>(re, im, kr, ki, st, how);
    walk<V>(re + q, im + q, kr + q, ki + q, st, how);
    back2<true>(re, im, re + q, im + q, tw, tw + q + PAD, q);
  } else {
    walk<V>(re, im, kr, ki, st, {true, true, true, true, true});
  }
}

} // namespace

void forward_transform(float* re, float* im, std::int64_t m, const float* tw) {
  forward_impl<Float4>(re, im, m, tw);
}
void back_transform(float* re, float* im, std::int64_t m, const float* tw) {
  back_impl<Float4>(re, im, m, tw);
}
void convolve(float* re, float* im, const float* kr, const float* ki, std::int64_t m,
              const float* tw) {
  convolve_impl<Float4>(re, im, kr, ki, m, tw);
}

FFT_WIDE void forward_transform_wide(float* re, float* im, std::int64_t m, const float* tw) {
  forward_impl<Float8>(re, im, m, tw);
}
FFT_WIDE void back_transform_wide(float* re, float* im, std::int64_t m, const float* tw) {
  back_impl<Float8>(re, im, m, tw);
}
FFT_WIDE void convolve_wide(float* re, float* im, const float* kr, const float* ki, std::int64_t m,
                            const float* tw) {
  convolve_impl<Float8>(re, im, kr, ki, m, tw);
}

} // namespace keldranor::fft_detail
