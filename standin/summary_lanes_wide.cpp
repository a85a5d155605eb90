// The summary's kernels four lanes at a time, compiled for AVX2: for a processor where
// wide_vectors::processor_has_avx2() holds. What the kernels use besides their own text is
// included first, outside the AVX2 region, so that it stays compiled for the baseline.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "elementary/double_functions.hpp"
#include "summary_lines.hpp"

#if KELDRANOR_WIDE_DOUBLES
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "summary_lanes.hpp"

namespace keldranor::standin::summary_lanes {

void line_variances_wide(const LineGrid& g, std::int64_t first, std::int64_t count, double* out) {
  line_variances_lanes<4>(g, first, count, out);
}

void scatter_terms_wide(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                        const double* lines, double* terms) {
  scatter_terms_lanes<4>(g, record, first, count, lines, terms);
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
void line_variances_wide(const LineGrid& g, std::int64_t first, std::int64_t count, double* out) {
  line_variances_baseline(g, first, count, out);
}

void scatter_terms_wide(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                        const double* lines, double* terms) {
  scatter_terms_baseline(g, record, first, count, lines, terms);
}

} // namespace keldranor::standin::summary_lanes
#endif
