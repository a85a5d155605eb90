#pragma once
#include <cstdint>

namespace keldranor {

// Piecewise-linear interpolation in the table X[0..N-1], Y[0..N-1] with linear extrapolation
// along the end segments. status = -1 when N < 1 (never set to 0).
void TABLE_INTERP(const float* X, const float* Y, const std::int32_t& N, const float& x, float& y,
                  float& slope, std::int32_t& status);

// Bisection on an ascending (X(1) < X(N)) or descending table: for an ascending table the
// number of leading points with X(k) <= x, for a descending one those with X(k) >= x.
std::int32_t TABLE_SEARCH(const float* X, const std::int32_t& N, const float& x);

} // namespace keldranor
