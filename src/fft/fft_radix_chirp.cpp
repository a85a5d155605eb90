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
// its own (fft_chirp_transform.hpp): forward leaves the values digit-reversed; the kernel is
// built by the same transform, so the product is formed element by element in that order, and
// the transform back takes that order and gives natural order: no permutation inside the
// convolution.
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
// length) and on 64 and 1024 groups (2^k times a prime), the general kernel stops being the
// faster at CHIRP_THRESHOLD (97: 4.8 against 4.7 us in one group, 246 against 134 us in 64;
// from 71 up the convolution wins only among many groups). The rotations of the mixed-radix
// structure around the pass are unchanged: as after the general kernel, the rotation pass follows
// when the pass is not the last.
#include "fft/fft_chirp_transform.hpp"
#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

namespace {
constexpr std::int32_t CHIRP_THRESHOLD = 97;
std::int32_t threshold_in_use = CHIRP_THRESHOLD;
constexpr std::int64_t PAD = CHIRP_PAD;

// The kernel's transform and the convolution, of the baseline or of the wide kernels.
template <bool Wide>
void forward(float* re, float* im, std::int64_t m, const float* tw) {
  if constexpr (Wide) {
    forward_transform_wide(re, im, m, tw);
  } else {
    forward_transform(re, im, m, tw);
  }
}
template <bool Wide>
void convolution(float* re, float* im, const float* kr, const float* ki, std::int64_t m,
                 const float* tw) {
  if constexpr (Wide) {
    convolve_wide(re, im, kr, ki, m, tw);
  } else {
    convolve(re, im, kr, ki, m, tw);
  }
}

// Builds the twiddle tables of M, the chirp of p and the kernel.
template <bool Wide>
void prepare(std::int32_t p, bool plus, ChirpWork& w) {
  const std::int32_t m = chirp_length(p);
  float* kr = w.kernel;
  float* ki = w.kernel + m + PAD;
  float* tw = w.kernel + 2 * (m + PAD);
  if (w.length != m) {
    build_twiddles(m, tw, w.angles);
    w.length = m;
  }

  // e^(i sigma pi j / p) for j = k^2 mod 2p from the exact angles, rounded once to single
  // precision. j follows k by (k + 1)^2 = k^2 + 2k + 1.
  const std::int64_t period = 2 * static_cast<std::int64_t>(p); // k^2 / p counts modulo 2
  const ExactAngles exact((plus ? 1.0 : -1.0) * CHIRP_PI, static_cast<double>(p), period, w.angles);
  std::int64_t j = 0; // k^2 mod 2p
  for (std::int64_t k = 0; k < p; ++k) {
    const auto [c, s] = exact(j);
    w.chirp[2 * k] = static_cast<float>(c);
    w.chirp[2 * k + 1] = static_cast<float>(s);
    j += 2 * k + 1;
    while (j >= period) j -= period;
  }

  // The conjugate chirp at the cyclic offsets -(p - 1) .. p - 1, divided by M (exactly).
  const double scale = 1.0 / m;
  for (std::int32_t t = p; t <= m - p; ++t) kr[t] = ki[t] = 0.0f; // the others are set below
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
  forward<Wide>(kr, ki, m, tw);
  w.factor = p;
}

template <bool Wide, class Values>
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
  // The zeros up to M: those of the first half are stored, the second half is taken as zeros.
  for (std::int64_t t = p; t < m / 2; ++t) br[t] = bi[t] = 0.0f;
  convolution<Wide>(br, bi, w.kernel, w.kernel + m + PAD, m, tw); // q < p <= M/2 is written
  for (std::int32_t q = 0; q < p; ++q) {
    const double cq = c[2 * q], sq = c[2 * q + 1];
    const float zr = br[q], zi = bi[q];
    store(x, v0 + q * stride,
          {static_cast<float>(cq * zr - sq * zi), static_cast<float>(sq * zr + cq * zi)});
  }
}
template <bool Wide, class Values>
void run_chirp_pass(Values x, const PassGeometry& g, RotationStep step, ChirpWork& work) {
  const std::int32_t p = g.factor;
  if (work.factor != p) prepare<Wide>(p, g.inverse, work);
  // The groups one after another, as they share the buffer.
  for_each_group_in_turn(g, [&](std::int64_t v) { chirp_group<Wide>(x, v, g.stride, p, work); });
  if (g.rotations <= 1) return;
  if constexpr (Wide) {
    rotation_pass_wide(x, g, step);
  } else {
    rotation_pass(x, g, step);
  }
}
} // namespace

std::size_t chirp_kernel_size(std::int32_t m) {
  return static_cast<std::size_t>(2 * (m + PAD) + twiddle_size(m));
}
std::size_t chirp_buffer_size(std::int32_t m) { return static_cast<std::size_t>(2 * (m + PAD)); }
std::size_t chirp_angles_size(std::int32_t p) {
  // The chirp's 2p angles outnumber the twiddles' M / 4 < p, and those of any smaller prime.
  return ExactAngles::storage_size(2 * static_cast<std::int64_t>(p));
}

std::int32_t chirp_threshold() { return threshold_in_use; }

std::int32_t chirp_length(std::int32_t p) {
  std::int32_t m = 1;
  while (m < 2 * p - 1) m *= 2;
  return m;
}

template <class Values>
void chirp_pass(Values x, const PassGeometry& g, RotationStep step, ChirpWork& work) {
  run_either([&](auto wide) { run_chirp_pass<decltype(wide)::value>(x, g, step, work); });
}

template void chirp_pass(ContiguousValues, const PassGeometry&, RotationStep, ChirpWork&);
template void chirp_pass(StridedValues, const PassGeometry&, RotationStep, ChirpWork&);

} // namespace keldranor::fft_detail

namespace keldranor::testing {
void fft_chirp_from(std::int32_t p) {
  fft_detail::threshold_in_use = p >= 7 ? p : fft_detail::CHIRP_THRESHOLD;
}
} // namespace keldranor::testing
