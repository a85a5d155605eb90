// The 1-Hz damage-equivalent load of a rainflow count: the range that, repeated once a second
// over the record, does the damage of the counted cycles under a Woehler curve N S^m = const.
#pragma once

#include "rainflow.hpp"

#include <cstdint>
#include <vector>

namespace keldranor::standin {

// DEL = (sum n_i S_i^m / T)^(1/m) in double precision, for a Woehler exponent m >= 1 and a
// record of `duration` T seconds. S^m by repeated multiplication of S / S_max (no overflow
// for any exponent), the root through the portable power, so that every platform gives the
// same bits. 0 when no range is above 0; NaN when m < 1 or T is not positive.
double damage_equivalent_load(const std::vector<RainflowCycle>& cycles, std::int32_t m,
                              double duration);

} // namespace keldranor::standin
