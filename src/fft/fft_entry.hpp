// In-place, normalised, multi-dimensional complex discrete Fourier transform of any length.
//
// Along each chosen dimension every line x(0..n-1) becomes
//   X(k) = (1/sqrt(N)) * sum_t x(t) * exp(sigma * 2 pi i k t / n),
// sigma = +1 for the inverse direction and -1 otherwise, N being the product of the chosen
// extents: the data are scaled once by sqrt(1/N) before any pass, so both directions are
// unitary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace keldranor {

// Complex data: value p (1-based) is a float real part followed by a float imaginary part at
// base + (p - 1) * step bytes.
struct FftData {
  char* base;
  std::ptrdiff_t step; // bytes between consecutive values, 8 when contiguous
};

// The state the transform's routines share (static storage, zero at load).
struct FftState {
  std::int32_t FACTORS[32];
  std::int32_t NFACTOR;
  std::int32_t NSQUARE;
  std::int32_t MAXFACTOR;
  std::int32_t FFT_STATUS; // 0, or the nonzero code of a refused work-storage request
};
extern FftState FFT_STATE;

// shape: the d extents, first dimension fastest. dims: the dimensions (1..d) to transform, in
// order; absent (std::nullopt) means all of them. inverse: flag word, only its lowest bit
// counts; absent means clear. status: receives FFT_STATUS when not null.
void FFT_ENTRY(FftData data, std::span<const std::int32_t> shape,
               std::optional<std::span<const std::int32_t>> dims,
               std::optional<std::int32_t> inverse, std::int32_t* status);

} // namespace keldranor
