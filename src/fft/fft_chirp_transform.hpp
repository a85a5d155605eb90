// The chirp-z pass's own transform of M = 2^k points, on split real and imaginary arrays, in
// place; only the convolution of the pass sees it, so it keeps whatever order suits it.
//
// Forward is decimation in frequency: a radix-2 stage of length M first when k is odd, then
// radix-4 stages of lengths L = M or M/2 down to 4, leaving the values digit-reversed. Back is
// decimation in time: the same stages in reverse order with the conjugate rotations, taking
// that digit-reversed order and giving natural order, unscaled (M times the inverse). A stage of
// length L and quarter q = L/4 multiplies output m of butterfly j by w^(m j), w = e^(-2 pi i / L),
// taken from its own table. The real and imaginary arrays and the rows of the tables stand
// CHIRP_PAD values apart beyond their length, one cache line, so that the streams of a long
// stage, a power of two apart, do not fall into the same cache sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "fft/fft_kernels.hpp"
#include "fft/fft_roots.hpp"

namespace keldranor::fft_detail {

inline constexpr double CHIRP_PI = 3.14159265358979323846;
inline constexpr std::int64_t CHIRP_PAD = 16;

// cos and sin, in double, of the exact angles a j / d for 0 <= j < count, from two short
// tables: j = hi STEP + lo, STEP the power of two of at least sqrt(count), so that only about
// 2 sqrt(count) sines and cosines are evaluated; each value is the product of a coarse and a fine
// root, within a few units of double rounding. The tables live in storage of storage_size(count)
// doubles that the caller holds, which also serves any smaller count.
class ExactAngles {
public:
  static std::size_t storage_size(std::int64_t count);
  ExactAngles(double a, double d, std::int64_t count, double* storage,
              RootFunction root = kernel_root);
  std::pair<double, double> operator()(std::int64_t j) const {
    const std::int64_t h = j >> shift_, l = j & (step_ - 1);
    const double ch = coarse_[2 * h], sh = coarse_[2 * h + 1];
    const double cl = fine_[2 * l], sl = fine_[2 * l + 1];
    return {ch * cl - sh * sl, sh * cl + ch * sl};
  }
  // The values of j < count rounded to single precision: c[j], s[j] from (*this)(j).
  void round_all(std::int64_t count, float* c, float* s) const;

private:
  std::int32_t shift_ = 0;
  std::int64_t step_ = 1;
  const double* coarse_;
  const double* fine_;
};

// Values of the twiddle tables of M points.
std::int64_t twiddle_size(std::int64_t m);
// Fills the twiddle tables of M points; angles: ExactAngles::storage_size(M / 4) doubles.
void build_twiddles(std::int64_t m, float* tw, double* angles);
// The forward transform (digit-reversed result) and the one back (natural-order result).
void forward_transform(float* re, float* im, std::int64_t m, const float* tw);
void back_transform(float* re, float* im, std::int64_t m, const float* tw);
// The cyclic convolution of the M values at re, im with the kernel whose forward transform is
// kr, ki (digit-reversed): the forward transform, the product with the kernel in double rounded
// once per value, and the transform back, with the bits of those three in turn. The values from
// M/2 on are taken as zeros and not read, and only the results below M/2 are written.
void convolve(float* re, float* im, const float* kr, const float* ki, std::int64_t m,
              const float* tw);
// The same compiled for AVX2 (FFT_WIDE in fft_kernels.hpp), with the same bits.
void forward_transform_wide(float* re, float* im, std::int64_t m, const float* tw);
void back_transform_wide(float* re, float* im, std::int64_t m, const float* tw);
void convolve_wide(float* re, float* im, const float* kr, const float* ki, std::int64_t m,
                   const float* tw);

} // namespace keldranor::fft_detail
