// Chirp-z pass: the p-point transform of each group for a long prime p, in order p log p
// instead of the general odd kernel's p^2, as a convolution.
//
// With c_k = e^(i sigma pi k^2 / p), and qr = (q^2 + r^2 - (q - r)^2) / 2,
//   y_q = sum_r x_r e^(i sigma 2 pi q r / p) = c_q * sum_r (x_r c_r) * conj(c_(q - r)),
// a convolution of the chirped inputs with the conjugate chirp. It is carried out cyclically
// over M >= 2p - 1 points, M a power of two: the chirped inputs padded with zeros are
// transformed, multiplied by the transform of the conjugate chirp (the kernel, built once per
// prime and call), and transformed back; the outputs q < p are multiplied by c_q.
//
// The two transforms of M points are internal (only the convolution matters), so the pass has
// its own: split real and imaginary arrays, radix-4 stages (and one radix-2 stage when log2 M
// is odd) with a twiddle table per stage, inner loops over the butterflies of a block at unit
// stride that the compiler turns into vector code. Forward is decimation in frequency, which
// leaves the values digit-reversed; the kernel is built by the same transform, so the product
// is formed element by element in that order, and the transform back, decimation in time,
// takes that order and gives natural order: no permutation inside the convolution. The real
// and imaginary arrays and the rows of the tables stand a cache line apart, so that the
// streams of a long stage, a power of two apart, do not fall into the same cache sets.
//
// Precision. The chirp's angle pi (k^2 mod 2p) / p is reduced exactly in integers and
// evaluated in double, and the chirp rounded once to single precision (held in double it
// gains nothing measurable, and its storage, 8 bytes per value, costs time of its own: fresh
// pages for every call); the products with the chirp at both ends are formed in double and
// rounded once, as is the pointwise product with the kernel. The twiddles are
// evaluated in double and rounded once (the first quarter of the M-th roots; the others are
// those times a power of -i, exactly). The butterflies and the kernel are single precision;
// with exact twiddles their rounding is below that of the mixed-radix passes of M points.
//
// Threshold. The general odd kernel costs about p^2 / 2 multiply-adds per group, the
// convolution two transforms of M points and three sweeps; measured on one group (a prime
// length) and on many groups (2^k times a prime), the general kernel stops being the faster at
// CHIRP_THRESHOLD. The rotations of the mixed-radix structure around the pass are unchanged: as
// after the general kernel, the rotation pass follows when the pass is not the last.
#include <cmath>
#include <utility>

#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

namespace {
constexpr std::int32_t CHIRP_THRESHOLD = 170;
std::int32_t threshold_in_use = CHIRP_THRESHOLD;
constexpr double PI = 3.14159265358979323846;
// Values between the real and the imaginary array and between the rows of a twiddle table,
// one cache line: the streams of a stage, a power of two apart, would otherwise all fall into
// the same sets of the caches.
constexpr std::int64_t PAD = 16;

// The convolution's own transform of M = 2^k points, on split real and imaginary arrays, in place.
// Forward: decimation in frequency, a radix-2 stage of length M first when k is odd, then radix-4
// stages of lengths L = M or M/2 down to 4; the result is digit-reversed. Back: decimation in time,
// the same stages in reverse order with the conjugate rotations, taking that digit-reversed order
// and giving natural order, unscaled (M times the inverse). A stage of length L and quarter q = L/4
// multiplies output m of butterfly j by w^(m j), w = e^(-2 pi i / L), taken from its own table.

// Whether log2 m is odd, for m a power of two: the transform then has one radix-2 stage.
bool odd_power(std::int64_t m) {
  bool odd = false;
  for (; m > 1; m /= 2) odd = !odd;
  return odd;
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

// Fills the tables. The first quarter of the roots, w_M^k for k < M/4, is evaluated in double
// from two short tables of exact angles (k = hi STEP + lo, about 2 sqrt(M) sines and cosines,
// each entry the product of two double values) and rounded once; every other entry is one of
// those roots times a power of -i, exactly. scratch: at least 2 sqrt(M) + 8 doubles.
void build_twiddles(std::int64_t m, float* tw, double* scratch) {
  const std::int64_t quarter = m / 4;
  std::int32_t shift = 0;
  while ((std::int64_t{1} << (2 * shift)) < quarter) ++shift;
  const std::int64_t step = std::int64_t{1} << shift;
  const std::int64_t nhi = (quarter + step - 1) / step;
  double* coarse = scratch;
  double* fine = scratch + 2 * nhi;
  for (std::int64_t h = 0; h < nhi; ++h) {
    const double a = -2.0 * PI * static_cast<double>(h * step) / static_cast<double>(m);
    coarse[2 * h] = std::cos(a);
    coarse[2 * h + 1] = std::sin(a);
  }
  for (std::int64_t l = 0; l < step; ++l) {
    const double a = -2.0 * PI * static_cast<double>(l) / static_cast<double>(m);
    fine[2 * l] = std::cos(a);
    fine[2 * l + 1] = std::sin(a);
  }
  // The first stage's first row (cos of w^j) and its second (sin) start with the quarter.
  const bool odd = odd_power(m);
  const std::int64_t q0 = odd ? m / 2 : m / 4;
  float* c0 = tw;
  float* s0 = tw + q0 + PAD;
  for (std::int64_t k = 0; k < quarter; ++k) {
    const std::int64_t h = k >> shift, l = k & (step - 1);
    const double ch = coarse[2 * h], sh = coarse[2 * h + 1];
    const double cl = fine[2 * l], sl = fine[2 * l + 1];
    c0[k] = static_cast<float>(ch * cl - sh * sl);
    s0[k] = static_cast<float>(sh * cl + ch * sl);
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

// One radix-2 decimation-in-frequency stage over all M points.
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

// The q radix-4 butterflies of one block of a stage, member m of butterfly j at j + m q.
void forward4(float* __restrict r0, float* __restrict i0, float* __restrict r1,
              float* __restrict i1, float* __restrict r2, float* __restrict i2,
              float* __restrict r3, float* __restrict i3, const float* __restrict w,
              std::int64_t q) {
  const float* __restrict c1 = w;
  const float* __restrict s1 = w + 1 * (q + PAD);
  const float* __restrict c2 = w + 2 * (q + PAD);
  const float* __restrict s2 = w + 3 * (q + PAD);
  const float* __restrict c3 = w + 4 * (q + PAD);
  const float* __restrict s3 = w + 5 * (q + PAD);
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

void back4(float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
           float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
           const float* __restrict w, std::int64_t q) {
  const float* __restrict c1 = w;
  const float* __restrict s1 = w + 1 * (q + PAD);
  const float* __restrict c2 = w + 2 * (q + PAD);
  const float* __restrict s2 = w + 3 * (q + PAD);
  const float* __restrict c3 = w + 4 * (q + PAD);
  const float* __restrict s3 = w + 5 * (q + PAD);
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
    for (std::int64_t b = 0; b < m; b += len) {
      float* r = re + b;
      float* i = im + b;
      forward4(r, i, r + q, i + q, r + 2 * q, i + 2 * q, r + 3 * q, i + 3 * q, tw, q);
    }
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
    for (std::int64_t b = 0; b < m; b += len) {
      float* r = re + b;
      float* i = im + b;
      back4(r, i, r + q, i + q, r + 2 * q, i + 2 * q, r + 3 * q, i + 3 * q, tw + offset, q);
    }
  }
  if (odd) {
    const std::int64_t q = m / 2;
    back2(re, im, re + q, im + q, tw, tw + q + PAD, q);
  }
}

// Builds the twiddle tables of M, the chirp of p and the kernel.
void prepare(std::int32_t p, bool plus, ChirpWork& w) {
  const std::int32_t m = chirp_length(p);
  float* kr = w.kernel;
  float* ki = w.kernel + m + PAD;
  float* tw = w.kernel + 2 * (m + PAD);
  auto* scratch = reinterpret_cast<double*>(w.buffer); // M doubles, free until the groups
  if (w.length != m) {
    build_twiddles(m, tw, scratch);
    w.length = m;
  }

  // e^(i sigma pi j / p) for j = k^2 mod 2p, from two short tables of exact angles: j = hi
  // STEP + lo, STEP the power of two of at least sqrt(2p), so that only about 3 sqrt(2p)
  // sines and cosines are evaluated; each entry is the product of two double values, within
  // a few units of double rounding, rounded once to single precision. j follows k by
  // (k + 1)^2 = k^2 + 2k + 1.
  const double sigma = plus ? 1.0 : -1.0;
  const std::int64_t period = 2 * static_cast<std::int64_t>(p); // k^2 / p counts modulo 2
  std::int32_t shift = 0;
  while ((std::int64_t{1} << (2 * shift)) < period) ++shift;
  const std::int64_t step = std::int64_t{1} << shift;
  const std::int64_t nhi = (period + step - 1) / step;
  const auto root = [&](std::int64_t j) {
    const double angle = sigma * PI * static_cast<double>(j) / p;
    return std::pair<double, double>{std::cos(angle), std::sin(angle)};
  };
  double* coarse = scratch;
  double* fine = scratch + 2 * nhi;
  for (std::int64_t h = 0; h < nhi; ++h) {
    const auto [c, s] = root(h * step);
    coarse[2 * h] = c;
    coarse[2 * h + 1] = s;
  }
  for (std::int64_t l = 0; l < step; ++l) {
    const auto [c, s] = root(l);
    fine[2 * l] = c;
    fine[2 * l + 1] = s;
  }
  std::int64_t j = 0; // k^2 mod 2p
  for (std::int64_t k = 0; k < p; ++k) {
    const std::int64_t h = j >> shift, l = j & (step - 1);
    const double ch = coarse[2 * h], sh = coarse[2 * h + 1];
    const double cl = fine[2 * l], sl = fine[2 * l + 1];
    w.chirp[2 * k] = static_cast<float>(ch * cl - sh * sl);
    w.chirp[2 * k + 1] = static_cast<float>(sh * cl + ch * sl);
    j += 2 * k + 1;
    while (j >= period) j -= period;
  }

  // The conjugate chirp at the cyclic offsets -(p - 1) .. p - 1, divided by M (exactly).
  const double scale = 1.0 / m;
  for (std::int32_t t = 0; t < m; ++t) kr[t] = ki[t] = 0.0f;
  for (std::int32_t k = 0; k < p; ++k) {
    const auto br = static_cast<float>(w.chirp[2 * k] * scale);
    const auto bi = static_cast<float>(-w.chirp[2 * k + 1] * scale);
    kr[k] = br;
    ki[k] = bi;
    if (k > 0) {
      kr[m - k] = br;
      ki[m - k] = bi;
    }
  }
  forward_transform(kr, ki, m, tw);
  w.factor = p;
}

// The product of the group's transform with the kernel, element by element in their common
// digit-reversed order, in double and rounded once.
void multiply(float* __restrict br, float* __restrict bi, const float* __restrict kr,
              const float* __restrict ki, std::int64_t m) {
  for (std::int64_t t = 0; t < m; ++t) {
    const double re = static_cast<double>(br[t]) * kr[t] - static_cast<double>(bi[t]) * ki[t];
    const double im = static_cast<double>(br[t]) * ki[t] + static_cast<double>(bi[t]) * kr[t];
    br[t] = static_cast<float>(re);
    bi[t] = static_cast<float>(im);
  }
}

template <class Values>
void chirp_group(const Values& x, std::int64_t v0, std::int64_t stride, std::int32_t p,
                 ChirpWork& w) {
  const std::int64_t m = w.length;
  const float* c = w.chirp;
  float* br = w.buffer;
  float* bi = w.buffer + m + PAD;
  const float* tw = w.kernel + 2 * (m + PAD);
  for (std::int32_t r = 0; r < p; ++r) {
    const Complex z = load(x, v0 + r * stride);
    const double cr = c[2 * r], sr = c[2 * r + 1];
    br[r] = static_cast<float>(cr * z.re - sr * z.im);
    bi[r] = static_cast<float>(sr * z.re + cr * z.im);
  }
  for (std::int64_t t = p; t < m; ++t) br[t] = bi[t] = 0.0f;
  forward_transform(br, bi, m, tw);
  multiply(br, bi, w.kernel, w.kernel + m + PAD, m);
  back_transform(br, bi, m, tw);
  for (std::int32_t q = 0; q < p; ++q) {
    const double cq = c[2 * q], sq = c[2 * q + 1];
    const float zr = br[q], zi = bi[q];
    store(x, v0 + q * stride,
          {static_cast<float>(cq * zr - sq * zi), static_cast<float>(sq * zr + cq * zi)});
  }
}
} // namespace

std::size_t chirp_kernel_size(std::int32_t m) {
  return static_cast<std::size_t>(2 * (m + PAD) + twiddle_size(m));
}
std::size_t chirp_buffer_size(std::int32_t m) { return static_cast<std::size_t>(2 * (m + PAD)); }

std::int32_t chirp_threshold() { return threshold_in_use; }

std::int32_t chirp_length(std::int32_t p) {
  std::int32_t m = 1;
  while (m < 2 * p - 1) m *= 2;
  return m;
}

template <class Values>
void chirp_pass(Values x, const PassGeometry& g, RotationStep step, ChirpWork& work) {
  const std::int32_t p = g.factor;
  if (work.factor != p) prepare(p, g.inverse, work);
  const std::int64_t blocks = g.ntotal / g.span;
  for (std::int64_t k = 0; k < blocks; ++k) {
    for (std::int64_t t = 0; t < g.rotations; ++t) {
      for (std::int64_t i = 0; i < g.jc; ++i) {
        chirp_group(x, k * g.span + t * g.jc + i, g.stride, p, work);
      }
    }
  }
  if (g.rotations > 1) rotation_pass(x, g, step);
}

template void chirp_pass(ContiguousValues, const PassGeometry&, RotationStep, ChirpWork&);
template void chirp_pass(StridedValues, const PassGeometry&, RotationStep, ChirpWork&);

} // namespace keldranor::fft_detail

namespace keldranor::testing {
void fft_chirp_from(std::int32_t p) {
  fft_detail::threshold_in_use = p >= 7 ? p : fft_detail::CHIRP_THRESHOLD;
}
} // namespace keldranor::testing
