// Rainflow counting of a load history by the three-point method: the turning points taken one
// by one onto a stack, closed cycles counted as they appear, the residue as half cycles.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace keldranor::standin {

// One counted range: a full cycle (count 1) or a half cycle (count 0.5), with the mean of its
// two points.
struct RainflowCycle {
  double range = 0.0;
  double count = 0.0;
  double mean = 0.0;
};

// The turning points of `series`: its first and last values and every peak and valley
// between them. A run of equal values is one point; no gate, so every reversal counts.
std::vector<double> turning_points(const std::vector<double>& series);

// The count as the values arrive, one at a time: each cycle goes to the sink the moment it
// closes, and only the stack of the open residue is kept (its ranges shrink from the bottom
// up, so it holds a converging run of reversals: a few dozen points for a turbulent load,
// one per oscillation for a free decay). With X the range of the last two points on the stack
// and Y the one before it: while X >= Y, Y is counted, as one cycle (both its points dropped)
// or, when it holds the stack's first point, as half a cycle (that point dropped). finish()
// counts the ranges left on the stack as half cycles. Values must be finite.
class RainflowCounter {
public:
  using Sink = std::function<void(const RainflowCycle&)>;
  explicit RainflowCounter(Sink sink) : sink_(std::move(sink)) {}

  void add(double value);
  // Counts the residue and empties the counter for another history.
  void finish();
  // Points held: the open residue and the last (not yet final) turning point.
  std::size_t held() const { return stack_.size() + (points_ > 0 ? 1 : 0); }

private:
  void push(double point);
  void count(double a, double b, double n);

  Sink sink_;
  std::vector<double> stack_; // stack_[0] is the starting point
  double last_ = 0.0;         // the latest turning point, replaced while the load runs on
  double before_last_ = 0.0;  // the turning point before it
  std::size_t points_ = 0;    // turning points so far
};

// The ranges of `series` in the order they are counted, not binned: RainflowCounter over the
// whole series.
std::vector<RainflowCycle> rainflow_count(const std::vector<double>& series);

} // namespace keldranor::standin
