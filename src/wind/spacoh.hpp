#pragma once
#include <cstdint>

namespace keldranor {

// Spatial coherence factor over the rotor disc for every frequency of SPECTRUM (NT pairs).
// status = 0 on entry, -2 when NR < 1.
void SPACOH(const float& R, const std::int32_t& NR, const std::int32_t& NT, const float& LAMBDA,
            const float& UMEAN, const float* SPECTRUM, float* COH_FACTOR, std::int32_t& status);

} // namespace keldranor
