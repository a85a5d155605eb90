#pragma once
#include <cstdint>

namespace keldranor {

// Fluctuating wind speed UWIND[0..NT-1] from the one-sided spectrum (NT pairs) with seeded
// random phases and one inverse transform. status = 0 on entry, -1 on failure.
void TIMGEN(const std::int32_t& NT, const std::int32_t& ISEED, const float& DF,
            const float* SPECTRUM, float* UWIND, std::int32_t& status);

} // namespace keldranor
