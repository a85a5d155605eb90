// The cosines and sines the transform's tables start from: the rotation step of every pass,
// the general odd kernel's table, and the chirp-z pass's exact angles. They come from the
// elementary kernels, in plain IEEE double arithmetic, so that the tables are the same bits on
// every platform (a C library's sin may differ in its last bit, and on 32-bit Windows runs on
// the x87 unit at whatever precision the host has set). The root function is a parameter of
// the table builders so that a tool can build the same tables from another source and compare.
#pragma once

#include <cstdint>

#include "elementary/elementary_kernels.hpp"

namespace keldranor::fft_detail {

struct RootPair {
  double cos, sin;
};
using RootFunction = RootPair (*)(double angle);

// cos and sin of a double angle, |angle| <= 2 pi here, by the kernel.
inline RootPair kernel_root(double angle) {
  const elementary_kernels::SinCos v = elementary_kernels::sincos_kernel(angle);
  return {v.cos, v.sin};
}

// sin x in double, rounded once to single precision: the rotation step of a pass.
inline float rotation_sin(float x, RootFunction root = kernel_root) {
  return static_cast<float>(root(static_cast<double>(x)).sin);
}

// Entries 1..p of the general odd kernel's tables for a prime p >= 7: cos(2 pi j / p) and
// sigma sin(2 pi j / p) for rad2 = sigma 2 pi, at index j - 1.
void build_odd_tables(std::int32_t p, float rad2, float* cos_table, float* sin_table,
                      RootFunction root = kernel_root);

} // namespace keldranor::fft_detail
