// Rainflow counting of a load history by the three-point method: the turning points taken one
// by one onto a stack, closed cycles counted as they appear, the residue as half cycles.
#pragma once

#include <vector>

namespace keldranor::standin {

// One counted range: a full cycle (count 1) or a half cycle (count 0.5).
struct RainflowCycle {
  double range = 0.0;
  double count = 0.0;
};

// The turning points of `series`: its first and last values and every peak and valley
// between them. A run of equal values is one point; no gate, so every reversal counts.
std::vector<double> turning_points(const std::vector<double>& series);

// The ranges of `series` in the order they are counted, not binned. With X the range of the
// last two points on the stack and Y the one before it: while X >= Y, Y is counted, as one
// cycle (both its points dropped) or, when it holds the stack's first point, as half a cycle
// (that point dropped). The ranges left on the stack at the end are half cycles. Values must be
// finite.
std::vector<RainflowCycle> rainflow_count(const std::vector<double>& series);

} // namespace keldranor::standin
