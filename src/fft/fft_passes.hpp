#pragma once

#include <cstdint>
#include <span>

#include "fft/fft_entry.hpp"

namespace keldranor {

// One radix pass per entry of the factor list (m = factors.size()) over every line of the
// dimension (ntotal, n, nspan), leaving each line's transform, unscaled, in digit-reversed
// order. Only the lowest bit of `inverse` counts: set gives the exponent sign plus. Sets
// MAXFACTOR; FFT_STATUS receives the outcome of the work-storage requests and releases, and
// on a refused request the data are left untouched.
void FFT_PASSES(FftData data, std::int32_t ntotal, std::int32_t n, std::int32_t nspan,
                std::span<const std::int32_t> factors, std::int32_t inverse);

} // namespace keldranor
