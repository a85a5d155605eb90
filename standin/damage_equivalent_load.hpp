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

// The term n (S / S_max)^m of one cycle, as damage_equivalent_load adds it.
inline double relative_damage(double range, double count, double largest, std::int32_t m) {
  const double r = range / largest;
  double power = r;
  for (std::int32_t k = 1; k < m; ++k) power *= r;
  return count * power;
}

// The DEL from `damage`, the sum of relative_damage over the cycles in their order, and the
// largest range `largest`: what damage_equivalent_load returns for the same cycles.
double damage_equivalent_load_of_sum(double damage, double largest, std::int32_t m,
                                     double duration);

} // namespace keldranor::standin
