// The fatigue count of the six loads as a run goes: each step's loads go into a rainflow
// counter per channel, every cycle closed is written to cycles.bin at once, and the extremes'
// times are kept, so that the memory stays the same however long the run. The DELs need the
// largest range, known only at the end: the exact ranges wait in a scratch file beside
// cycles.bin (10 bytes a cycle) and are summed from it in their counted order at the end.
#pragma once

#include "rainflow.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace keldranor::standin {

inline constexpr int FATIGUE_CHANNELS = 6;
inline constexpr const char* CYCLES_HEADER = "KELDRANOR cycles 1 FX FY FZ MX MY MZ\n";
inline constexpr std::size_t CYCLE_RECORD_BYTES = 10;
inline constexpr std::uint8_t CYCLE_FULL = 2; // the count code of a full cycle
inline constexpr std::uint8_t CYCLE_HALF = 1; // of a half cycle

// What summary.json gives of a channel beside its statistics.
struct ChannelFatigue {
  bool counted = false;     // the channel had a step
  float time_of_max = 0.0f; // TSIM of the first step that reaches the maximum
  float time_of_min = 0.0f; // of the first that reaches the minimum
  std::vector<double> dels; // 1-Hz DEL per Woehler exponent; NaN when not known
};

class FatigueCount {
public:
  FatigueCount(std::vector<std::int32_t> woehler, double dt);
  ~FatigueCount();
  FatigueCount(const FatigueCount&) = delete;
  FatigueCount& operator=(const FatigueCount&) = delete;

  // Creates `path`.part with the header and the scratch file `path`.ranges; false when one
  // cannot be created (error() names it and says why).
  bool open(const std::filesystem::path& path);
  // One step: TSIM and FEXT(1..6). A write that fails is kept in failed() and error().
  void add(float time, const float* loads);
  // Counts the residues, sums the DELs, renames cycles.bin into place and removes the scratch
  // file. False when a file could not be written whole (error() says which and why): then no
  // cycles.bin is left, and the DELs are NaN when the scratch file was what failed.
  bool finish(std::vector<ChannelFatigue>& result);
  // Removes the temporary files without finishing.
  void abandon();
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::int64_t steps() const { return steps_; }

private:
  void cycle(int channel, const RainflowCycle& c);
  void fail(const std::filesystem::path& file, const std::string& reason);
  bool sum_ranges(std::vector<std::vector<double>>& damage);

  std::vector<std::int32_t> woehler_;
  double dt_;
  std::vector<RainflowCounter> counters_;
  std::FILE* cycles_ = nullptr;
  std::FILE* ranges_ = nullptr;
  std::filesystem::path path_, part_, scratch_;
  double largest_[FATIGUE_CHANNELS] = {};
  float max_[FATIGUE_CHANNELS] = {}, min_[FATIGUE_CHANNELS] = {};
  ChannelFatigue extremes_[FATIGUE_CHANNELS];
  std::int64_t steps_ = 0;
  bool failed_ = false;
  std::string error_;
};

} // namespace keldranor::standin
