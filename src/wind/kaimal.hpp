#pragma once
#include <cstdint>

namespace keldranor {

// One-sided Kaimal spectrum of the longitudinal wind speed on the grid f_k = k DF + FMIN,
// k = 0..NT-1. FMIN, DF in Hz, UMEAN in m/s, TURB dimensionless, LAMBDA in m.
// SPECTRUM holds NT pairs (frequency [Hz], density [(m/s)^2/Hz]).
// status = -2 when UMEAN <= 0 or when LAMBDA is negative or not a number (a console message
// says which), otherwise left as it was.
void KAIMAL(const float& FMIN, const std::int32_t& NT, const float& DF, const float& UMEAN,
            const float& TURB, const float& LAMBDA, float* SPECTRUM, std::int32_t& status);

} // namespace keldranor
