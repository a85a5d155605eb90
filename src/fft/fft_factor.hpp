#pragma once

#include <cstdint>

namespace keldranor {

// Splits the transform length n >= 2 into the ordered factor list of FFT_STATE: FACTORS,
// NFACTOR and NSQUARE (the square factors at the front, mirrored at the back, the
// square-free factors in between).
void FFT_FACTOR(std::int32_t n);

namespace fft_detail {
// The same list for n written to factors (room for 32 entries), nfactor and nsquare.
void factor_length(std::int32_t n, std::int32_t* factors, std::int32_t& nfactor,
                   std::int32_t& nsquare);
} // namespace fft_detail

} // namespace keldranor
