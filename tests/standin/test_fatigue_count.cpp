// The fatigue count as a run keeps it, step by step in flat memory, against the count of the
// whole history at once: the same DELs to the bit, and cycles.bin holding the same cycles.

#include "damage_equivalent_load.hpp"
#include "fatigue_count.hpp"
#include "rainflow.hpp"
#include "spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/scratch.hpp"

using namespace keldranor::standin;
namespace fs = std::filesystem;

namespace {

struct CycleRecord {
  int channel, code;
  float range, mean;
};

float le_float(const unsigned char* p) {
  const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                             std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  float v = 0.0f;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// cycles.bin decoded: its header line, then 10-byte little-endian records.
std::vector<CycleRecord> read_cycles(const fs::path& path, std::string& header) {
  const std::string bytes = keldranor::test_support::read_file(path);
  const std::size_t eol = bytes.find('\n');
  header = bytes.substr(0, eol + 1);
  std::vector<CycleRecord> records;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + eol + 1;
  const std::size_t n = (bytes.size() - eol - 1) / CYCLE_RECORD_BYTES;
  EXPECT_EQ((bytes.size() - eol - 1) % CYCLE_RECORD_BYTES, 0u) << "a torn record";
  for (std::size_t i = 0; i < n; ++i, p += CYCLE_RECORD_BYTES) {
    records.push_back({p[0], p[1], le_float(p + 2), le_float(p + 6)});
  }
  return records;
}

TEST(FatigueCount, StreamedCountGivesTheWholeHistorysDelsAndCycles) {
  keldranor::test_support::ScratchDir dir("fatigue-count");
  ASSERT_TRUE(dir.ok());
  const std::vector<std::int32_t> woehler = {1, 3, 4, 10, 20};
  const double dt = 0.05;
  // Six kinds of load: turbulent, a free decay (its residue grows with every oscillation), a
  // constant, a ramp, a large-offset one and one with plateaus of repeated values.
  const std::size_t n = 20000;
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<std::vector<double>> series(FATIGUE_CHANNELS);
  FatigueCount count(woehler, dt);
  ASSERT_TRUE(count.open(dir.path() / "cycles.bin")) << count.error();
  float ar = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    ar = 0.95f * ar + noise(rng);
    const double t = double(k) * dt;
    const float loads[FATIGUE_CHANNELS] = {
        ar * 1e5f,        float(3e6 * std::exp(-t / 200.0) * std::sin(t)),
        -9.81e5f,         float(k) * 10.0f,
        4e7f + ar * 2e4f, std::round(ar) * 100.0f};
    for (int i = 0; i < FATIGUE_CHANNELS; ++i) series[std::size_t(i)].push_back(loads[i]);
    count.add(float(t), loads);
  }
  std::vector<ChannelFatigue> result;
  ASSERT_TRUE(count.finish(result)) << count.error();
  EXPECT_FALSE(fs::exists(dir.path() / "cycles.bin.part"));
  EXPECT_FALSE(fs::exists(dir.path() / "cycles.bin.ranges"));

  std::string header;
  const std::vector<CycleRecord> records = read_cycles(dir.path() / "cycles.bin", header);
  EXPECT_EQ(header, "KELDRANOR cycles 1 FX FY FZ MX MY MZ\n");
  ASSERT_EQ(result.size(), std::size_t(FATIGUE_CHANNELS));
  for (int i = 0; i < FATIGUE_CHANNELS; ++i) {
    SCOPED_TRACE("channel " + std::to_string(i));
    const std::vector<RainflowCycle> whole = rainflow_count(series[std::size_t(i)]);
    for (std::size_t j = 0; j < woehler.size(); ++j) {
      const double expected = damage_equivalent_load(whole, woehler[j], double(n) * dt);
      EXPECT_EQ(result[std::size_t(i)].dels[j], expected) << "m = " << woehler[j];
    }
    std::vector<CycleRecord> mine;
    for (const CycleRecord& r : records) {
      if (r.channel == i) mine.push_back(r);
    }
    ASSERT_EQ(mine.size(), whole.size());
    for (std::size_t c = 0; c < whole.size(); ++c) {
      EXPECT_EQ(mine[c].code, whole[c].count == 1.0 ? 2 : 1) << c;
      EXPECT_EQ(mine[c].range, float(whole[c].range)) << c;
      EXPECT_EQ(mine[c].mean, float(whole[c].mean)) << c;
    }
  }
  // The constant load counts nothing and its DEL is 0; the free decay's residue is all its
  // reversals, half cycles of shrinking range.
  EXPECT_EQ(result[2].dels[1], 0.0);
}

TEST(FatigueCount, CycleMeansAndCodesOfTheStandardsExample) {
  // Half cycles -2..1, 1..-3, -3..5 and the residue 5..-4, -4..4, 4..-2, with the full cycle
  // -1..3 (mean 1) closed when 3 is followed by -4.
  const std::vector<RainflowCycle> cycles = rainflow_count({-2, 1, -3, 5, -1, 3, -4, 4, -2});
  const std::vector<std::vector<double>> expected = {{3, 0.5, -0.5}, {4, 0.5, -1},  {4, 1, 1},
                                                     {8, 0.5, 1},    {9, 0.5, 0.5}, {8, 0.5, 0},
                                                     {6, 0.5, 1}};
  ASSERT_EQ(cycles.size(), expected.size());
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    EXPECT_EQ(cycles[i].range, expected[i][0]) << i;
    EXPECT_EQ(cycles[i].count, expected[i][1]) << i;
    EXPECT_EQ(cycles[i].mean, expected[i][2]) << i;
  }
}

TEST(FatigueCount, AFolderThatCannotTakeCyclesBinIsNamedWithTheReason) {
  FatigueCount count({3}, 0.1);
  EXPECT_FALSE(count.open("/nonexistent-folder/cycles.bin"));
  EXPECT_NE(count.error().find("/nonexistent-folder/cycles.bin.part: No such file or directory"),
            std::string::npos)
      << count.error();
}

TEST(SeriesSpectrum, ALongRecordGivesWelchsEstimateOfTheWholeSeries) {
  // Past 32768 samples the series is no longer kept: the estimate must still be the one of
  // the whole record, segment for segment.
  const double dt = 0.1;
  std::mt19937 rng(3);
  std::normal_distribution<double> e(0.0, 1.0);
  for (std::size_t n : {std::size_t(1000), std::size_t(32768), std::size_t(50001)}) {
    SCOPED_TRACE(n);
    std::vector<double> x(n);
    double prev = 0.0;
    for (double& v : x) v = prev = 0.9 * prev + e(rng);
    SeriesSpectrum series;
    series.set_step(dt);
    for (double v : x) series.add(v);
    EXPECT_EQ(series.kept().size(), n < 32768 ? n : 0u);
    WelchEstimate streamed, whole;
    ASSERT_TRUE(series.estimate(dt, streamed));
    ASSERT_TRUE(welch(x, dt, welch_segment_length(n), whole));
    EXPECT_EQ(streamed.segments, whole.segments);
    EXPECT_EQ(streamed.density, whole.density);
    EXPECT_EQ(streamed.frequency, whole.frequency);
  }
}

} // namespace
