// Running statistics in double precision (Welford's update), for the run summary.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace keldranor::standin {

struct Stats {
  std::int64_t count = 0;
  double mean = 0.0;
  double m2 = 0.0;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();

  void add(double x) {
    ++count;
    const double d = x - mean;
    mean += d / double(count);
    m2 += d * (x - mean);
    if (x < min) min = x;
    if (x > max) max = x;
  }
  // Population standard deviation: the series is the whole record, not a sample of it.
  double stddev() const { return count > 0 ? std::sqrt(m2 / double(count)) : 0.0; }
};

} // namespace keldranor::standin
