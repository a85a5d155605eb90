// Kaimal spectrum of the longitudinal wind speed, IEC 61400-1 form with its normal turbulence.
// FMIN, DF [Hz], UMEAN [m/s], TURB [-], LAMBDA [m] -> pairs (f [Hz], S(f) [(m/s)^2/Hz]).
//   S(f) = 4 sigma^2 (L/U) / (1 + 6 f L/U)^(5/3),  sigma = TURB (0.75 U + 5.6),  L = 8.1 LAMBDA.
#include "wind/kaimal.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "platform/elementary.hpp"
#include "platform/format.hpp"

namespace keldranor {

void KAIMAL(const float& FMIN, const std::int32_t& NT, const float& DF, const float& UMEAN,
            const float& TURB, const float& LAMBDA, float* SPECTRUM, std::int32_t& status) {
  // Every pair is written below; a refused spectrum is left all zero. (Filled only then: a
  // pass over the whole array first would be one more touch of fresh memory for nothing.)
  const std::int32_t npairs = std::max<std::int32_t>(NT, 0);
  const auto refuse = [&](std::string_view what) {
    std::fill(SPECTRUM, SPECTRUM + 2 * static_cast<std::ptrdiff_t>(npairs), 0.0f);
    console_free_line({" ERROR : Not possible to generate Kaimal spectrum "});
    console_free_line({what});
    status = -2;
  };

  const float L = 8.1f * LAMBDA;                     // integral length scale [m]
  const float sigma = (0.75f * UMEAN + 5.6f) * TURB; // standard deviation [m/s]

  if (UMEAN <= 0.0f) return refuse("         when the mean wind speed is zero or negative. ");
  // A negative length scale gives a negative amplitude and, at higher frequencies, a negative
  // base of the real power: no spectrum exists, and a series built from it would carry NaN
  // wind speeds into every load. Refused like a mean wind speed that is not positive.
  if (!(LAMBDA >= 0.0f)) {
    return refuse("         when the turbulence scale parameter LAMBDA is negative. ");
  }
  if (NT <= 0) return;

  const float A = 4.0f * sigma * sigma * L / UMEAN;
  const float exponent = 5.0f / 3.0f;
  // In chunks: the bases of a chunk, their powers side by side, then the densities.
  constexpr std::int32_t CHUNK = 256;
  float base[CHUNK], power[CHUNK];
  for (std::int32_t k0 = 0; k0 < NT; k0 += CHUNK) {
    const std::int32_t count = std::min(CHUNK, NT - k0);
    for (std::int32_t i = 0; i < count; ++i) {
      const float f = static_cast<float>(k0 + i) * DF + FMIN;
      SPECTRUM[2 * (k0 + i)] = f;
      base[i] = 1.0f + 6.0f * f * L / UMEAN; // at least 1: L >= 0
    }
    elementary::pow_many(base, exponent, power, static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) SPECTRUM[2 * (k0 + i) + 1] = A / power[i];
  }
}

} // namespace keldranor
