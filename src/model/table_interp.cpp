// Piecewise-linear table look-up: wind speed of the series at a time, coefficient of a rotor
// table at a wind speed. Beyond either end the end segment is extended linearly.
#include "model/table_interp.hpp"

namespace keldranor {

std::int32_t TABLE_SEARCH(const float* X, const std::int32_t& N, const float& x) {
  std::int32_t lo = 0;
  std::int32_t hi = N + 1;
  if (N < 1) return 0; // an empty table has no point at or below anything
  // A table whose first and last abscissae are equal is searched as a descending one.
  const bool ascending = X[0] < X[N - 1];
  while (hi - lo > 1) {
    const std::int32_t mid = (lo + hi) / 2;
    if (ascending ? (x < X[mid - 1]) : (x > X[mid - 1])) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

void TABLE_INTERP(const float* X, const float* Y, const std::int32_t& N, const float& x, float& y,
                  float& slope, std::int32_t& status) {
  if (N == 1) {
    // One point: constant value; the slope is that of the line through the origin.
    y = Y[0];
    if (X[0] != 0.0f) slope = Y[0] / X[0];
    return;
  }
  if (N < 1) {
    status = -1;
    return;
  }

  std::int32_t i = TABLE_SEARCH(X, N, x);
  if (i == 0) i = 1;
  if (i == N) i = N - 1;
  // Segment from point i to point i + 1 (1-based), i.e. X[i - 1] .. X[i].
  const float x0 = X[i - 1];
  const float x1 = X[i];
  const float y0 = Y[i - 1];
  const float y1 = Y[i];

  if (x1 == x0) {
    // A repeated abscissa X(i) = X(i+1) (a step in the table): slope 0, and y = Y(i) when
    // x is at or before X(i) in the table's direction (x <= X(i) ascending, x >= X(i)
    // descending), else Y(i+1). Reached only on an end segment of a monotonic table.
    const bool ascending = X[0] < X[N - 1];
    const bool on_or_before = ascending ? (x <= x0) : (x >= x0);
    slope = 0.0f;
    y = on_or_before ? y0 : y1;
    return;
  }

  slope = (y1 - y0) / (x1 - x0);
  y = y0 + (x - x0) * slope;
}

} // namespace keldranor
