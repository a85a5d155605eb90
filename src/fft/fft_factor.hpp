#pragma once

#include <cstdint>

namespace keldranor {

// Splits the transform length n >= 2 into the ordered factor list of FFT_STATE: FACTORS,
// NFACTOR and NSQUARE (the square factors at the front, mirrored at the back, the
// square-free factors in between).
void FFT_FACTOR(std::int32_t n);

} // namespace keldranor
