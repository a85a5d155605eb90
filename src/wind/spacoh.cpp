// Coherence factor over the rotor disc, IEC 61400-1 exponential coherence model.
// R, LAMBDA [m], UMEAN [m/s], frequencies [Hz] -> factor [-] per frequency.
//   F(f) = (1/NR) sum over ring mid-radii r of sqrt(exp(-12 sqrt((f r/U)^2 + (0.12 r/Lc)^2))),
//   Lc = 8.1 LAMBDA.
#include "wind/spacoh.hpp"

#include <algorithm>
#include <cmath>

#include "platform/elementary.hpp"
#include "platform/format.hpp"

namespace keldranor {

void SPACOH(const float& R, const std::int32_t& NR, const std::int32_t& NT, const float& LAMBDA,
            const float& UMEAN, const float* SPECTRUM, float* COH_FACTOR, std::int32_t& status) {
  const std::int32_t nfreq = std::max<std::int32_t>(NT, 0);
  std::fill(COH_FACTOR, COH_FACTOR + nfreq, 0.0f);

  const float Lc = 8.1f * LAMBDA; // coherence scale [m]
  status = 0;

  if (NR <= 0) {
    console_free_line({" ERROR : Number of integration points (NR) must be > 0."});
    status = -2;
    return;
  }

  // A rotor of no extent is a single point, fully coherent with itself: the factor tends to 1
  // as R goes to 0 (the ring weights dR/R would be 0/0).
  if (R == 0.0f) {
    std::fill(COH_FACTOR, COH_FACTOR + nfreq, 1.0f);
    return;
  }

  // Rings outermost: each mid-radius is computed once, and every frequency still sums its
  // rings from the hub outwards in single precision.
  const float dR = R / static_cast<float>(NR);
  for (std::int32_t k = 0; k < NR; ++k) {
    const float r = static_cast<float>(k) * dR + dR - 0.5f * dR;
    const float y = 0.12f * r / Lc;
    for (std::int32_t j = 0; j < nfreq; ++j) {
      const float f = SPECTRUM[2 * j];
      const float x = f * r / UMEAN;
      const float coh = elementary::exp(-12.0f * std::sqrt(x * x + y * y));
      COH_FACTOR[j] += std::sqrt(coh) * dR / R;
    }
  }
}

} // namespace keldranor
