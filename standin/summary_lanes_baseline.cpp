// The summary's kernels two lanes at a time, for every processor (SSE2 on x86).
#include "summary_lanes.hpp"

namespace keldranor::standin::summary_lanes {

void line_variances_baseline(const LineGrid& g, std::int64_t first, std::int64_t count,
                             double* out) {
  line_variances_lanes<2>(g, first, count, out);
}

void scatter_terms_baseline(const LineGrid& g, double record, std::int64_t first,
                            std::int64_t count, const double* lines, double* terms) {
  scatter_terms_lanes<2>(g, record, first, count, lines, terms);
}

} // namespace keldranor::standin::summary_lanes
