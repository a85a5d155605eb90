#pragma once

#include <cstdint>

#include "fft/fft_types.hpp"

namespace keldranor {

// Unscaled transform, in place and in natural order, of every line of one dimension: ntotal
// values in all, lines of n elements spaced nspan / n values apart (nspan = n times the extents
// of the faster dimensions). Only the lowest bit of `inverse` counts: set gives the exponent
// sign plus. Does nothing for n <= 1; otherwise FFT_STATUS holds the outcome.
void FFT_DRIVER(FftData data, std::int32_t ntotal, std::int32_t n, std::int32_t nspan,
                std::int32_t inverse);

} // namespace keldranor
