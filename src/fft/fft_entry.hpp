// In-place, normalised, multi-dimensional complex discrete Fourier transform of any length.
//
// Along each chosen dimension every line x(0..n-1) becomes
//   X(k) = (1/sqrt(N)) * sum_t x(t) * exp(sigma * 2 pi i k t / n),
// sigma = +1 for the inverse direction and -1 otherwise, N being the product of the chosen
// extents: the data are scaled once by sqrt(1/N) before any pass, so both directions are
// unitary.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "fft/fft_types.hpp"

namespace keldranor {

// shape: the d extents, first dimension fastest. dims: the dimensions (1..d) to transform, in
// order; absent (std::nullopt) means all of them. inverse: flag word, only its lowest bit
// counts; absent means clear. status: receives FFT_STATUS when not null.
void FFT_ENTRY(FftData data, std::span<const std::int32_t> shape,
               std::optional<std::span<const std::int32_t>> dims,
               std::optional<std::int32_t> inverse, std::int32_t* status);

} // namespace keldranor
