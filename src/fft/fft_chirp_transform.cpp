#include "fft/fft_chirp_transform.hpp"

#include <cmath>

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

// w_M^k = e^(-2 pi i k / M) for k < M from the values of the first quarter, quarter[k] for
// k < M/4 (cos, -sin), by exact multiplications by -i.
struct Roots {
  const float* c;
  const float* s;
  std::int64_t quarter;
  std::pair<float, float> operator()(std::int64_t k) const {
    const std::int64_t r = k / quarter, k0 = k % quarter;
    const float a = c[k0], b = s[k0];
    switch (r) {
    case 0: return {a, b};
    case 1: return {b, -a};
    case 2: return {-a, -b};
    default: return {-b, a};
    }
  }
};

// One radix-2 decimation-in-frequency stage over all M points: the halves of the real parts
// at a0r, a1r, of the imaginary parts at a0i, a1i, q = M / 2 each.
void forward2(float* __restrict a0r, float* __restrict a0i, float* __restrict a1r,
              float* __restrict a1i, const float* __restrict c, const float* __restrict s,
              std::int64_t q) {
  for (std::int64_t j = 0; j < q; ++j) {
    const float xr = a0r[j], xi = a0i[j], yr = a1r[j], yi = a1i[j];
    const float dr = xr - yr, di = xi - yi;
    a0r[j] = xr + yr;
    a0i[j] = xi + yi;
    a1r[j] = c[j] * dr - s[j] * di;
    a1i[j] = s[j] * dr + c[j] * di;
  }
}

void back2(float* __restrict a0r, float* __restrict a0i, float* __restrict a1r,
           float* __restrict a1i, const float* __restrict c, const float* __restrict s,
           std::int64_t q) {
  for (std::int64_t j = 0; j < q; ++j) {
    const float yr = c[j] * a1r[j] + s[j] * a1i[j];
    const float yi = c[j] * a1i[j] - s[j] * a1r[j];
    const float xr = a0r[j], xi = a0i[j];
    a0r[j] = xr + yr;
    a0i[j] = xi + yi;
    a1r[j] = xr - yr;
    a1i[j] = xi - yi;
  }
}

// The q radix-4 butterflies of one block of a stage, member m of butterfly j at re[j + m q],
// im[j + m q].
void forward4(float* __restrict re, float* __restrict im, const float* tw, std::int64_t q) {
  // The rows of the stage's table: member m's cos and sin of w^(m j) for j < q.
  const float* __restrict c1 = tw;
  const float* __restrict s1 = tw + (q + PAD);
  const float* __restrict c2 = tw + 2 * (q + PAD);
  const float* __restrict s2 = tw + 3 * (q + PAD);
  const float* __restrict c3 = tw + 4 * (q + PAD);
  const float* __restrict s3 = tw + 5 * (q + PAD);
  float* r0 = re;
  float* r1 = re + q;
  float* r2 = re + 2 * q;
  float* r3 = re + 3 * q;
  float* i0 = im;
  float* i1 = im + q;
  float* i2 = im + 2 * q;
  float* i3 = im + 3 * q;
  FFT_INDEPENDENT_BUTTERFLIES
  for (std::int64_t j = 0; j < q; ++j) {
    const float t0r = r0[j] + r2[j], t0i = i0[j] + i2[j];
    const float t1r = r0[j] - r2[j], t1i = i0[j] - i2[j];
    const float t2r = r1[j] + r3[j], t2i = i1[j] + i3[j];
    const float t3r = i1[j] - i3[j], t3i = r3[j] - r1[j]; // -i (a1 - a3)
    const float y1r = t1r + t3r, y1i = t1i + t3i;
    const float y2r = t0r - t2r, y2i = t0i - t2i;
    const float y3r = t1r - t3r, y3i = t1i - t3i;
    r0[j] = t0r + t2r;
    i0[j] = t0i + t2i;
    r1[j] = c1[j] * y1r - s1[j] * y1i;
    i1[j] = s1[j] * y1r + c1[j] * y1i;
    r2[j] = c2[j] * y2r - s2[j] * y2i;
    i2[j] = s2[j] * y2r + c2[j] * y2i;
    r3[j] = c3[j] * y3r - s3[j] * y3i;
    i3[j] = s3[j] * y3r + c3[j] * y3i;
  }
}

void back4(float* __restrict re, float* __restrict im, const float* tw, std::int64_t q) {
  // The rows of the stage's table: member m's cos and sin of w^(m j) for j < q.
  const float* __restrict c1 = tw;
  const float* __restrict s1 = tw + (q + PAD);
  const float* __restrict c2 = tw + 2 * (q + PAD);
  const float* __restrict s2 = tw + 3 * (q + PAD);
  const float* __restrict c3 = tw + 4 * (q + PAD);
  const float* __restrict s3 = tw + 5 * (q + PAD);
  float* r0 = re;
  float* r1 = re + q;
  float* r2 = re + 2 * q;
  float* r3 = re + 3 * q;
  float* i0 = im;
  float* i1 = im + q;
  float* i2 = im + 2 * q;
  float* i3 = im + 3 * q;
  FFT_INDEPENDENT_BUTTERFLIES
  for (std::int64_t j = 0; j < q; ++j) {
    const float y0r = r0[j], y0i = i0[j];
    const float y1r = c1[j] * r1[j] + s1[j] * i1[j], y1i = c1[j] * i1[j] - s1[j] * r1[j];
    const float y2r = c2[j] * r2[j] + s2[j] * i2[j], y2i = c2[j] * i2[j] - s2[j] * r2[j];
    const float y3r = c3[j] * r3[j] + s3[j] * i3[j], y3i = c3[j] * i3[j] - s3[j] * r3[j];
    const float u0r = y0r + y2r, u0i = y0i + y2i;
    const float u1r = y0r - y2r, u1i = y0i - y2i;
    const float u2r = y1r + y3r, u2i = y1i + y3i;
    const float u3r = y3i - y1i, u3i = y1r - y3r; // i (y1 - y3)
    r0[j] = u0r + u2r;
    i0[j] = u0i + u2i;
    r1[j] = u1r + u3r;
    i1[j] = u1i + u3i;
    r2[j] = u0r - u2r;
    i2[j] = u0i - u2i;
    r3[j] = u1r - u3r;
    i3[j] = u1i - u3i;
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
  for (std::int64_t k = 0; k < quarter; ++k) {
    const auto [c, s] = exact(k);
    c0[k] = static_cast<float>(c);
    s0[k] = static_cast<float>(s);
  }
  const Roots root{c0, s0, quarter};
  std::int64_t len = m;
  float* t = tw;
  if (odd) {
    for (std::int64_t j = quarter; j < m / 2; ++j) {
      const auto [c, s] = root(j);
      c0[j] = c;
      s0[j] = s;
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
      for (std::int64_t j = 0; j < q; ++j) {
        const auto [cv, sv] = root(p * j * stride);
        c[j] = cv;
        s[j] = sv;
      }
    }
    t += 6 * (q + PAD);
  }
}

void forward_transform(float* re, float* im, std::int64_t m, const float* tw) {
  std::int64_t len = m;
  if (odd_power(m)) {
    const std::int64_t q = m / 2;
    forward2(re, im, re + q, im + q, tw, tw + q + PAD, q);
    tw += 2 * (q + PAD);
    len = q;
  }
  for (; len >= 16; len /= 4) {
    const std::int64_t q = len / 4;
    for (std::int64_t b = 0; b < m; b += len) forward4(re + b, im + b, tw, q);
    tw += 6 * (q + PAD);
  }
  forward4_last(re, im, m);
}

void back_transform(float* re, float* im, std::int64_t m, const float* tw) {
  const bool odd = odd_power(m);
  const std::int64_t top = odd ? m / 2 : m;
  // The tables stand in forward order, the smallest stage last: walk them back from the end.
  std::int64_t offset = twiddle_size(m);
  back4_last(re, im, m);
  for (std::int64_t len = 16; len <= top; len *= 4) {
    const std::int64_t q = len / 4;
    offset -= 6 * (q + PAD);
    for (std::int64_t b = 0; b < m; b += len) back4(re + b, im + b, tw + offset, q);
  }
  if (odd) {
    const std::int64_t q = m / 2;
    back2(re, im, re + q, im + q, tw, tw + q + PAD, q);
  }
}

FFT_WIDE void forward_transform_wide(float* re, float* im, std::int64_t m, const float* tw) {
  forward_transform(re, im, m, tw);
}
FFT_WIDE void back_transform_wide(float* re, float* im, std::int64_t m, const float* tw) {
  back_transform(re, im, m, tw);
}

} // namespace keldranor::fft_detail
