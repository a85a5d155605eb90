// Single-precision elementary functions that give the same result on every platform.
//
// The C libraries' float versions of sin, cos, exp and pow are not correctly rounded, and
// they differ between platforms by one unit in the last place on a small fraction of
// arguments; a generated wind series would then differ in its last printed digits from one
// operating system to the next for the same seed. Each function here evaluates in double and
// rounds once to single precision. The double results of the C libraries are accurate to well
// under one single-precision unit, so the rounded values agree everywhere except in the rare
// case of a double result that falls within a double rounding error of a halfway point between
// two floats, and they are the correctly rounded value nearly always, which the float versions
// are not.
//
// sqrt and floor need no such path: IEEE 754 requires them correctly rounded (floor exact), so
// their float versions agree on every platform.
#pragma once

#include <cmath>

namespace keldranor::elementary {

inline float sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
inline float pow(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

} // namespace keldranor::elementary
