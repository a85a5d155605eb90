/*
 * Transforms one dimension: factors the length, runs the passes over that list, then reorders
 * their digit-reversed result.
 */
#include "fft/fft_driver.hpp"

#include <algorithm>
#include <span>

#include "fft/fft_factor.hpp"
#include "fft/fft_passes.hpp"
#include "fft/fft_permute.hpp"

namespace keldranor {

void FFT_DRIVER(FftData data, std::int32_t ntotal, std::int32_t n, std::int32_t nspan,
                std::int32_t inverse) {
  if (n <= 1) return;
  FftState& st = FFT_STATE;
  FFT_FACTOR(n);
  const std::span<std::int32_t> factors(st.FACTORS, static_cast<std::size_t>(st.NFACTOR));
  // The list is never empty, as n >= 2 here; 1000 gives 5.
  st.MAXFACTOR = *std::max_element(factors.begin(), factors.end());
  FFT_PASSES(data, ntotal, n, nspan, factors, inverse);
  // On failure the reordering is skipped and FFT_ENTRY stops at this status.
  if (st.FFT_STATUS != 0) return;
  FFT_PERMUTE(data, ntotal, n, nspan, factors, st.NSQUARE, st.MAXFACTOR);
}

} // namespace keldranor
