/*
 * Reduces counted load cycles to one equivalent range. The vector form finds the largest range,
 * sums each cycle's damage relative to it and leaves the division by time and the root to
 * damage_equivalent_load_of_sum, which a caller holding its own sum can use directly.
 */
#include "damage_equivalent_load.hpp"
#include "elementary/double_functions.hpp"

#include <limits>

namespace keldranor::standin {

double damage_equivalent_load_of_sum(double damage, double largest, std::int32_t m,
                                     double duration) {
  if (m < 1 || !(duration > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  if (!(largest > 0.0)) return 0.0;
  // For full cycles of range 10 and 5 with m = 2, damage is 1 + 0.25 = 1.25; over 5 s the rate is
  // 0.25, its root 0.5, and the result 5.
  const double rate = damage / duration;
  return largest * (m == 1 ? rate : portable::pow(rate, 1.0 / double(m)));
}

double damage_equivalent_load(const std::vector<RainflowCycle>& cycles, std::int32_t m,
                              double duration) {
  if (m < 1 || !(duration > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  double largest = 0.0;
  for (const RainflowCycle& c : cycles) {
    if (c.range > largest) largest = c.range;
  }
  if (!(largest > 0.0)) return 0.0;
  double damage = 0.0; // sum n_i (S_i / S_max)^m
  for (const RainflowCycle& c : cycles) damage += relative_damage(c.range, c.count, largest, m);
  return damage_equivalent_load_of_sum(damage, largest, m, duration);
}

} // namespace keldranor::standin
