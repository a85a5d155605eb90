// A rainflow counter for tests, built another way than the stand-in's: the four-point rule
// applied by brute force.
#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

namespace keldranor::test {

// The reference: the reversals of the history (repeats dropped, then every point that lies
// strictly between its neighbours), from which the four-point rule removes, anywhere and in any
// order, an inner range b-c not larger than both of its neighbouring ranges a-b and c-d as one
// full cycle; what remains is counted as half cycles. On a history as recorded this counts the
// same ranges as the three-point rule with its starting point.
inline std::map<double, double> four_point_counts(const std::vector<double>& series) {
  std::vector<double> v;
  for (double x : series) {
    if (v.empty() || x != v.back()) v.push_back(x);
  }
  std::vector<double> r;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i == 0 || i + 1 == v.size() || (v[i] - v[i - 1] > 0) != (v[i + 1] - v[i] > 0)) {
      r.push_back(v[i]);
    }
  }
  std::map<double, double> counts;
  for (bool removed = true; removed;) {
    removed = false;
    for (std::size_t i = 0; i + 3 < r.size(); ++i) {
      const double inner = std::fabs(r[i + 1] - r[i + 2]);
      if (inner <= std::fabs(r[i] - r[i + 1]) && inner <= std::fabs(r[i + 2] - r[i + 3])) {
        counts[inner] += 1.0;
        r.erase(r.begin() + std::ptrdiff_t(i) + 1, r.begin() + std::ptrdiff_t(i) + 3);
        removed = true;
        break;
      }
    }
  }
  for (std::size_t i = 1; i < r.size(); ++i) counts[std::fabs(r[i] - r[i - 1])] += 0.5;
  return counts;
}

} // namespace keldranor::test
