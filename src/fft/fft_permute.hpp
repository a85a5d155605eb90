#pragma once

#include <cstdint>
#include <span>

#include "fft/fft_types.hpp"

namespace keldranor {

// Moves the digit-reversed results of FFT_PASSES into natural order, in place, in every line
// of the dimension (ntotal, n, nspan): first by pairwise exchange of the square digits, then by
// rotating the cycles of the square-free digits. factors holds the m = factors.size() entries
// of the list, q of them square; maxfactor is its largest entry. FFT_STATUS receives the
// outcome of the two work-storage requests; on a refusal the data stay digit-reversed.
void FFT_PERMUTE(FftData data, std::int32_t ntotal, std::int32_t n, std::int32_t nspan,
                 std::span<std::int32_t> factors, std::int32_t q, std::int32_t maxfactor);

} // namespace keldranor
