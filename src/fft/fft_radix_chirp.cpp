// Chirp-z pass: the p-point transform of each group for a long prime p, in order p log p
// instead of the general odd kernel's p^2, as a convolution.
//
// With c_k = e^(i sigma pi k^2 / p), and qr = (q^2 + r^2 - (q - r)^2) / 2,
//   y_q = sum_r x_r e^(i sigma 2 pi q r / p) = c_q * sum_r (x_r c_r) * conj(c_(q - r)),
// a convolution of the chirped inputs with the conjugate chirp. It is carried out cyclically
// over M >= 2p - 1 points, M a power of two, by the library's own radix-4 and radix-2 passes:
// the chirped inputs padded with zeros are transformed, multiplied by the transform of the
// conjugate chirp (built once per prime and call), and transformed back; the outputs q < p
// are multiplied by c_q. The forward transform leaves its values digit-reversed; the product
// is stored back in natural order through the digit-reversal table (an exchange of pairs, the
// list of a power of two being symmetric), so the transform back needs no permutation of its
// own, and its digit-reversed outputs are read through the same table.
//
// Precision. The chirp is held in double: its angle pi (k^2 mod 2p) / p is reduced exactly in
// integers and evaluated in double, and the products with the chirp at both ends are formed in
// double and rounded once, as is the pointwise product with the kernel. The two transforms of
// M points and the kernel are single precision; their rounding stays within that of a direct
// power-of-two transform of M points, well inside the accuracy of the mixed-radix passes.
//
// Threshold. The general odd kernel costs about p^2 / 2 multiply-adds per group, the
// convolution two transforms of M points and three sweeps; measured on one group (a prime
// length) and on many groups (2^k times a prime), the general kernel stops being the faster at
// CHIRP_THRESHOLD. The rotations of the mixed-radix structure around the pass are unchanged: as
// after the general kernel, the rotation pass follows when the pass is not the last.
#include <cmath>
#include <utility>

#include "fft/fft_factor.hpp"
#include "fft/fft_kernels.hpp"
#include "fft/fft_passes.hpp"

namespace keldranor::fft_detail {

namespace {
constexpr std::int32_t CHIRP_THRESHOLD = 170;
std::int32_t threshold_in_use = CHIRP_THRESHOLD;

// Builds the digit-reversal table and factor list of M, the chirp of p and the kernel.
void prepare(std::int32_t p, bool plus, ChirpWork& w) {
  const std::int32_t m = chirp_length(p);
  if (w.length != m) {
    std::int32_t nsquare = 0;
    factor_length(m, w.factors, w.nfactor, nsquare);
    // Element t, with digits d1 .. dk (radices f1 .. fk, f1 most significant), holds the
    // transform value of index d1 + d2 f1 + ... + dk f1 ... f(k-1). Every radix is a power of
    // two, so the reversal moves bits: the image of each single bit, then every t from t
    // without its lowest bit.
    // Bit b of t (weight 2^b) lies in digit i when weight_in(i) <= 2^b < weight_in(i) f_i; it
    // moves to the same place within the digit at weight_out(i).
    std::int32_t image[32] = {};
    std::int32_t weight_in = m, weight_out = 1;
    for (std::int32_t i = 0; i < w.nfactor; ++i) {
      const std::int32_t f = w.factors[i];
      weight_in /= f;
      for (std::int32_t d = 1; d < f; d *= 2) {
        image[__builtin_ctz(static_cast<unsigned>(weight_in * d))] = weight_out * d;
      }
      weight_out *= f;
    }
    w.order[0] = 0;
    for (std::int32_t t = 1; t < m; ++t) {
      w.order[t] = w.order[t & (t - 1)] | image[__builtin_ctz(static_cast<unsigned>(t))];
    }
    w.length = m;
  }

  // e^(i sigma pi j / p) for j = k^2 mod 2p, from two short tables of exact angles: j = hi
  // STEP + lo, so that only about 2 sqrt(2p) sines and cosines are evaluated; each entry is the
  // product of two double values, within a few units of double rounding.
  const double pi = 3.14159265358979323846;
  const double sigma = plus ? 1.0 : -1.0;
  const std::int64_t period = 2 * static_cast<std::int64_t>(p); // k^2 / p counts modulo 2
  std::int64_t step = 1;
  while (step * step < period) ++step;
  const auto root = [&](std::int64_t j) {
    const double angle = sigma * pi * static_cast<double>(j) / p;
    return std::pair<double, double>{std::cos(angle), std::sin(angle)};
  };
  // The coarse roots go into the kernel's storage, the fine ones into the buffer's, both
  // free until the kernel is built below.
  auto* coarse = reinterpret_cast<double*>(w.kernel);
  auto* fine = reinterpret_cast<double*>(w.buffer);
  for (std::int64_t h = 0; h * step < period; ++h) {
    const auto [c, s] = root(h * step);
    coarse[2 * h] = c;
    coarse[2 * h + 1] = s;
  }
  for (std::int64_t l = 0; l < step; ++l) {
    const auto [c, s] = root(l);
    fine[2 * l] = c;
    fine[2 * l + 1] = s;
  }
  for (std::int64_t k = 0; k < p; ++k) {
    const std::int64_t j = (k * k) % period, h = j / step, l = j % step;
    const double ch = coarse[2 * h], sh = coarse[2 * h + 1];
    const double cl = fine[2 * l], sl = fine[2 * l + 1];
    w.chirp[2 * k] = ch * cl - sh * sl;
    w.chirp[2 * k + 1] = sh * cl + ch * sl;
  }

  // The conjugate chirp at the cyclic offsets -(p - 1) .. p - 1, divided by M (exactly).
  const double scale = 1.0 / m;
  for (std::int32_t t = 0; t < m; ++t) w.kernel[t] = {0.0f, 0.0f};
  for (std::int32_t k = 0; k < p; ++k) {
    const Complex b{static_cast<float>(w.chirp[2 * k] * scale),
                    static_cast<float>(-w.chirp[2 * k + 1] * scale)};
    w.kernel[k] = b;
    if (k > 0) w.kernel[m - k] = b;
  }
  power_of_two_passes(&w.kernel[0].re, m, {w.factors, static_cast<std::size_t>(w.nfactor)}, false);
  w.factor = p;
}

inline Complex product(Complex a, Complex b) {
  const double re = static_cast<double>(a.re) * b.re - static_cast<double>(a.im) * b.im;
  const double im = static_cast<double>(a.re) * b.im + static_cast<double>(a.im) * b.re;
  return {static_cast<float>(re), static_cast<float>(im)};
}

template <class Values>
void chirp_group(const Values& x, std::int64_t v0, std::int64_t stride, std::int32_t p,
                 const ChirpWork& w) {
  const std::int32_t m = w.length;
  const std::span<const std::int32_t> factors(w.factors, static_cast<std::size_t>(w.nfactor));
  const double* c = w.chirp;
  Complex* b = w.buffer;
  for (std::int32_t r = 0; r < p; ++r) {
    const Complex z = load(x, v0 + r * stride);
    const double cr = c[2 * r], sr = c[2 * r + 1];
    b[r] = {static_cast<float>(cr * z.re - sr * z.im), static_cast<float>(sr * z.re + cr * z.im)};
  }
  for (std::int32_t t = p; t < m; ++t) b[t] = {0.0f, 0.0f};
  power_of_two_passes(&b[0].re, m, factors, false);

  // Element t holds transform value order[t]: the products go to their natural places.
  for (std::int32_t t = 0; t < m; ++t) {
    const std::int32_t u = w.order[t];
    if (u == t) {
      b[t] = product(b[t], w.kernel[t]);
    } else if (u > t) {
      const Complex at_t = product(b[t], w.kernel[t]);
      b[t] = product(b[u], w.kernel[u]);
      b[u] = at_t;
    }
  }
  power_of_two_passes(&b[0].re, m, factors, true);

  // Convolution value q sits at element order[q] (the reversal is its own inverse).
  for (std::int32_t q = 0; q < p; ++q) {
    const Complex z = b[w.order[q]];
    const double cq = c[2 * q], sq = c[2 * q + 1];
    store(x, v0 + q * stride,
          {static_cast<float>(cq * z.re - sq * z.im), static_cast<float>(sq * z.re + cq * z.im)});
  }
}
} // namespace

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
