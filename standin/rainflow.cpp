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

std::vector<RainflowCycle> rainflow_count(const std::vector<double>& series) {
  std::vector<RainflowCycle> cycles;
  std::vector<double> stack; // stack[0] is the starting point
  for (double point : turning_points(series)) {
    stack.push_back(point);
    while (stack.size() >= 3) {
      const std::size_t n = stack.size();
      const double x = std::fabs(stack[n - 1] - stack[n - 2]);
      const double y = std::fabs(stack[n - 2] - stack[n - 3]);
      if (x < y) break;
      if (n == 3) {
        // Y holds the starting point: half a cycle, and the start moves to Y's second point.
        cycles.push_back({y, 0.5});
        stack.erase(stack.begin());
      } else {
        cycles.push_back({y, 1.0});
        stack[n - 3] = stack[n - 1];
        stack.resize(n - 2);
      }
    }
  }
  for (std::size_t i = 1; i < stack.size(); ++i) {
    cycles.push_back({std::fabs(stack[i] - stack[i - 1]), 0.5});
  }
  return cycles;
}

} // namespace keldranor::standin
