// The summary's lines and scatter terms a vector at a time, in every width the processor runs,
// against the functions of one frequency at a time, bit for bit.

#include "../../standin/summary_lines.hpp"
#include "elementary/double_functions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace keldranor;
using namespace keldranor::standin;

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using LineKernel = void (*)(const LineGrid&, std::int64_t, std::int64_t, double*);
using ScatterKernel = void (*)(const LineGrid&, double, std::int64_t, std::int64_t, const double*,
                               double*);

struct Width {
  const char* name;
  bool runs;
  LineKernel lines;
  ScatterKernel scatter;
};

std::vector<Width> widths() {
  return {{"two lanes", true, summary_lanes::line_variances_baseline,
           summary_lanes::scatter_terms_baseline},
          {"four lanes", wide_vectors::processor_has_avx2(), summary_lanes::line_variances_wide,
           summary_lanes::scatter_terms_wide},
          {"eight lanes", summary_lanes::processor_has_avx512(),
           summary_lanes::line_variances_avx512, summary_lanes::scatter_terms_avx512}};
}

struct GridCase {
  const char* what;
  double umean, tslen, fmin, fmax;
  std::int32_t icoh, nrint;
};

WindTargets targets(const GridCase& c) {
  WindTargets w;
  w.umean = c.umean;
  w.turb = 0.14;
  w.lambda = 42.0;
  w.tslen = c.tslen;
  w.fmin = c.fmin;
  w.fmax = c.fmax;
  w.icoh = c.icoh;
  w.nrint = c.nrint;
  w.radius = 63.0;
  return w;
}

// The line of frequency f as the one-value functions give it.
double line_of(const WindTargets& w, double f, double df) {
  double s = kaimal_density(w, f);
  if (w.icoh == 1) s *= coherence_factor(w, f);
  return s * df;
}

const GridCase GRID_CASES[] = {
    // Up to 6 Hz the outer rings' terms fall below what the inner ones' sum can show and are
    // left out; 7199 lines end in a partial vector of every width.
    {"rings left out, partial vector", 11.4, 600.0, 0.0, 5.999, 1, 11},
    {"one ring", 11.4, 600.0, 0.0, 2.0, 1, 1},
    {"no coherence", 11.4, 600.0, 0.0, 6.0, 0, 10},
    // In a slow wind the exponents leave the series' range (e^x below every normal double,
    // then zero): the lanes fall back on exp(), and an innermost term of zero bounds nothing.
    {"exponents beyond the series' range", 0.1, 300.0, 0.0, 6.0, 1, 10},
    // Below f = -U / (6 L) the Kaimal base is negative: its logarithm is NaN in every lane.
    {"negative frequencies", 11.4, 300.0, -1.0, 1.0, 1, 4},
};

TEST(SummaryLines, EveryWidthGivesTheLinesOfOneFrequencyAtATime) {
  for (const GridCase& c : GRID_CASES) {
    const WindTargets w = targets(c);
    const std::int64_t nt = grid_points(w);
    ASSERT_GT(nt, 1) << c.what;
    const LineGrid g = line_grid(w);
    std::vector<double> expected(static_cast<std::size_t>(nt - 1));
    for (std::int64_t k = 1; k < nt; ++k)
      expected[static_cast<std::size_t>(k - 1)] = line_of(w, w.fmin + double(k) * g.df, g.df);
    for (const Width& width : widths()) {
      if (!width.runs) continue;
      std::vector<double> lines(expected.size(), -1.0);
      width.lines(g, 1, nt - 1, lines.data());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(same_bits(lines[i], expected[i]))
            << c.what << ", " << width.name << ": line " << i + 1 << " " << lines[i] << " against "
            << expected[i];
      }
      // A stretch from inside the grid, shorter than a block: it writes its lines only.
      std::vector<double> part(15, -1.0);
      width.lines(g, 101, 13, part.data());
      for (std::size_t i = 0; i < 13; ++i) {
        ASSERT_TRUE(same_bits(part[i], expected[100 + i])) << c.what << ", " << width.name;
      }
      EXPECT_EQ(part[13], -1.0) << c.what << ", " << width.name;
    }
  }
}

TEST(SummaryLines, EveryWidthGivesTheScatterTermsOfOneLineAtATime) {
  const WindTargets w = targets(GRID_CASES[0]);
  const std::int64_t nt = grid_points(w);
  const LineGrid g = line_grid(w);
  std::vector<double> lines(static_cast<std::size_t>(nt - 1));
  summary_lanes::line_variances_baseline(g, 1, nt - 1, lines.data());
  constexpr double TWO_PI = 6.283185307179586;
  // An instant (every x below 1e-4), records of a second and more, and ones so long that the
  // phases go beyond the lanes' own reduction (cos() itself takes them).
  for (const double record : {1e-9, 1.0, 37.5, 3e6, 1e16}) {
    std::vector<double> expected(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double x = TWO_PI * (w.fmin + double(i + 1) * g.df) * record;
      const double v = lines[i];
      expected[i] = x < 1e-4 ? v : 2.0 * v * (1.0 - portable::cos(x)) / (x * x);
    }
    for (const Width& width : widths()) {
      if (!width.runs) continue;
      std::vector<double> terms(lines.size() + 1, -1.0);
      width.scatter(g, record, 1, nt - 1, lines.data(), terms.data());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(same_bits(terms[i], expected[i]))
            << width.name << ", record " << record << ": line " << i + 1;
      }
      EXPECT_EQ(terms[lines.size()], -1.0) << width.name;
    }
  }
}

} // namespace
