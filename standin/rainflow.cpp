#include "rainflow.hpp"

#include <cmath>

namespace keldranor::standin {

std::vector<double> turning_points(const std::vector<double>& series) {
  std::vector<double> points;
  for (double x : series) {
    if (!points.empty() && x == points.back()) continue; // a plateau is one point
    const std::size_t n = points.size();
    // Still rising (or still falling): the last point was no reversal, the new one replaces it.
    if (n >= 2 && (points[n - 2] < points[n - 1]) == (points[n - 1] < x)) {
      points.back() = x;
    } else {
      points.push_back(x);
    }
  }
  return points;
}

void RainflowCounter::add(double x) {
  if (points_ > 0 && x == last_) return; // a plateau is one point
  // Still rising (or still falling): the last point was no reversal, the new one replaces it.
  if (points_ >= 2 && (before_last_ < last_) == (last_ < x)) {
    last_ = x;
    return;
  }
  // A new turning point: the one before it is final and goes onto the stack.
  if (points_ > 0) push(last_);
  before_last_ = last_;
  last_ = x;
  ++points_;
}

void RainflowCounter::count(double a, double b, double n) {
  sink_(RainflowCycle{std::fabs(b - a), n, (a + b) / 2.0});
}

void RainflowCounter::push(double point) {
  stack_.push_back(point);
  while (stack_.size() >= 3) {
    const std::size_t n = stack_.size();
    const double x = std::fabs(stack_[n - 1] - stack_[n - 2]);
    const double y = std::fabs(stack_[n - 2] - stack_[n - 3]);
    if (x < y) break;
    if (n == 3) {
      // Y holds the starting point: half a cycle, and the start moves to Y's second point.
      count(stack_[0], stack_[1], 0.5);
      stack_.erase(stack_.begin());
    } else {
      count(stack_[n - 3], stack_[n - 2], 1.0);
      stack_[n - 3] = stack_[n - 1];
      stack_.resize(n - 2);
    }
  }
}

void RainflowCounter::finish() {
  if (points_ > 0) push(last_);
  for (std::size_t i = 1; i < stack_.size(); ++i) count(stack_[i - 1], stack_[i], 0.5);
  stack_.clear();
  points_ = 0;
}

std::vector<RainflowCycle> rainflow_count(const std::vector<double>& series) {
  std::vector<RainflowCycle> cycles;
  RainflowCounter counter([&cycles](const RainflowCycle& c) { cycles.push_back(c); });
  for (double x : series) counter.add(x);
  counter.finish();
  return cycles;
}

} // namespace keldranor::standin
