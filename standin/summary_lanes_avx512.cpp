// The summary's kernels eight lanes at a time, compiled for AVX-512 (F and DQ): for a
// processor where processor_has_avx512() holds. What the kernels use besides their own text is
// included first, outside the AVX-512 region, so that it stays compiled for the baseline.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "elementary/double_functions.hpp"
#include "summary_lines.hpp"

namespace keldranor::standin::summary_lanes {

bool processor_has_avx512() {
#if KELDRANOR_WIDE_DOUBLES
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
  }();
  return supported;
#else
  return false;
#endif
}

} // namespace keldranor::standin::summary_lanes

#if KELDRANOR_WIDE_DOUBLES
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif

#include "summary_lanes.hpp"

namespace keldranor::standin::summary_lanes {

void line_variances_avx512(const LineGrid& g, std::int64_t first, std::int64_t count, double* out) {
  line_variances_lanes<8>(g, first, count, out);
}

void scatter_terms_avx512(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                          const double* lines, double* terms) {
  scatter_terms_lanes<8>(g, record, first, count, lines, terms);
}

} // namespace keldranor::standin::summary_lanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
namespace keldranor::standin::summary_lanes {

// Without a wide path the baseline's kernels stand in.
void line_variances_avx512(const LineGrid& g, std::int64_t first, std::int64_t count, double* out) {
  line_variances_baseline(g, first, count, out);
}

void scatter_terms_avx512(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                          const double* lines, double* terms) {
  scatter_terms_baseline(g, record, first, count, lines, terms);
}

} // namespace keldranor::standin::summary_lanes
#endif
