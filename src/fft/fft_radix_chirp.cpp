// Chirp-z pass: the p-point transform of each group for a long prime p, in order p log p
// instead of the general odd kernel's p^2, as a convolution.
//
// With c_k = e^(i sigma pi k^2 / p), and qr = (q^2 + r^2 - (q - r)^2) / 2,
//   y_q = sum_r x_r e^(i sigma 2 pi q r / p) = c_q * sum_r (x_r c_r) * conj(c_(q - r)),
// a convolution of the chirped inputs with the conjugate chirp. It is carried out cyclically
// over M >= 2p - 1 points, M a power of two, by the library's own radix-4 and radix-2 passes:
// the chirped inputs padded with zeros are transformed, multiplied by the transform of the
// conjugate chirp (built once per prime and call), and transformed back; the outputs q < p
// are multiplied by c_q. The forward transform leaves its values digit-reversed, and so is the
// kernel: the product is formed in that order, element by element. The list of a power of two
// is symmetric in its square digits around at most one other digit, so the first stage of the
// permutation (a tiled exchange of the square digits) puts the product into natural order for
// the transform back, and its result again for the outputs.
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

// Builds the factor list of M, the chirp of p and the kernel.
void prepare(std::int32_t p, bool plus, ChirpWork& w) {
  const std::int32_t m = chirp_length(p);
  if (w.length != m) {
    factor_length(m, w.factors, w.nfactor, w.nsquare);
    w.length = m;
  }
  const std::span<const std::int32_t> factors(w.factors, static_cast<std::size_t>(w.nfactor));

  // e^(i sigma pi j / p) for j = k^2 mod 2p, from two short tables of exact angles: j = hi
  // STEP + lo, STEP the power of two of at least sqrt(2p), so that only about 3 sqrt(2p)
  // sines and cosines are evaluated; each entry is the product of two double values, within
  // a few units of double rounding. j follows k by (k + 1)^2 = k^2 + 2k + 1.
  const double pi = 3.14159265358979323846;
  const double sigma = plus ? 1.0 : -1.0;
  const std::int64_t period = 2 * static_cast<std::int64_t>(p); // k^2 / p counts modulo 2
  std::int32_t shift = 0;
  while ((std::int64_t{1} << (2 * shift)) < period) ++shift;
  const std::int64_t step = std::int64_t{1} << shift;
  const auto root = [&](std::int64_t j) {
    const double angle = sigma * pi * static_cast<double>(j) / p;
    return std::pair<double, double>{std::cos(angle), std::sin(angle)};
  };
  // The coarse roots go into the kernel's storage, the fine ones into the buffer's, both
  // free until the kernel is built below (each holds M >= 2p - 1 complex values, far more).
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
  std::int64_t j = 0; // k^2 mod 2p
  for (std::int64_t k = 0; k < p; ++k) {
    const std::int64_t h = j >> shift, l = j & (step - 1);
    const double ch = coarse[2 * h], sh = coarse[2 * h + 1];
    const double cl = fine[2 * l], sl = fine[2 * l + 1];
    w.chirp[2 * k] = ch * cl - sh * sl;
    w.chirp[2 * k + 1] = sh * cl + ch * sl;
    j += 2 * k + 1;
    while (j >= period) j -= period;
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
  power_of_two_passes(&w.kernel[0].re, m, factors, false);
  w.factor = p;
}

inline Complex product(Complex a, Complex b) {
  const double re = static_cast<double>(a.re) * b.re - static_cast<double>(a.im) * b.im;
  const double im = static_cast<double>(a.re) * b.im + static_cast<double>(a.im) * b.re;
  return {static_cast<float>(re), static_cast<float>(im)};
}

template <class Values>
void chirp_group(const Values& x, std::int64_t v0, std::int64_t stride, std::int32_t p,
                 ChirpWork& w) {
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

  // Both transforms are digit-reversed alike: the product element by element, then natural
  // order for the transform back.
  for (std::int32_t t = 0; t < m; ++t) b[t] = product(b[t], w.kernel[t]);
  reverse_square_digits(&b[0].re, m, factors, w.nsquare, w.weights);
  power_of_two_passes(&b[0].re, m, factors, true);
  reverse_square_digits(&b[0].re, m, factors, w.nsquare, w.weights);

  for (std::int32_t q = 0; q < p; ++q) {
    const Complex z = b[q];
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
