/*
 * Turns a stream of six-channel load steps into a cycle file, the times of the extremes and
 * damage-equivalent loads. After open, add feeds the rainflow counters, which call back into
 * cycle; that appends to both files and tracks each channel's largest range. finish flushes the
 * counters, reads the scratch file back through sum_ranges and puts the finished file in place.
 * The first failure is latched in failed_ and stops further cycle records.
 */
#include "fatigue_count.hpp"
#include "damage_equivalent_load.hpp"
#include "file_guard.hpp"

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

namespace keldranor::standin {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t SCRATCH_RECORD = 10; // channel, count code, the range as a double
constexpr std::size_t BUFFER = 1 << 16;

std::string system_reason() { return std::error_code(errno, std::generic_category()).message(); }

void put_le32(unsigned char* p, float value) {
  // Shifting the bits out gives the same file on hosts of either byte order: 1.0f, 0x3F800000, is
  // written as 00 00 80 3F.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

} // namespace

FatigueCount::FatigueCount(std::vector<std::int32_t> woehler, double dt)
    : woehler_(std::move(woehler)), dt_(dt) {
  counters_.reserve(FATIGUE_CHANNELS);
  for (int i = 0; i < FATIGUE_CHANNELS; ++i) {
    // The callback holds `this`, so the object must stay at one address; the deleted copy
    // operations, which also rule out moving, see to that.
    counters_.emplace_back([this, i](const RainflowCycle& c) { cycle(i, c); });
  }
}

FatigueCount::~FatigueCount() { abandon(); }

void FatigueCount::fail(const fs::path& file, const std::string& reason) {
  if (!failed_) error_ = file.string() + ": " + reason;
  failed_ = true;
}

bool FatigueCount::open(const fs::path& path) {
  path_ = path;
  part_ = path;
  part_ += ".part";
  scratch_ = path;
  scratch_ += ".ranges";
  std::string reason;
  cycles_ = create_fresh(part_, reason);
  if (cycles_ == nullptr) {
    fail(part_, reason);
    return false;
  }
  ranges_ = create_fresh(scratch_, reason);
  if (ranges_ == nullptr) {
    fail(scratch_, reason);
    abandon();
    return false;
  }
  // setvbuf has to come before the first write to a stream, hence before the header.
  std::setvbuf(cycles_, nullptr, _IOFBF, BUFFER);
  std::setvbuf(ranges_, nullptr, _IOFBF, BUFFER);
  if (std::fputs(CYCLES_HEADER, cycles_) < 0) fail(part_, system_reason());
  return !failed_;
}

void FatigueCount::add(float time, const float* loads) {
  for (int i = 0; i < FATIGUE_CHANNELS; ++i) {
    const float v = loads[i];
    // Strict comparison keeps the first time of an extreme: for loads 3, 7, 7 the maximum's time
    // is that of the second step. The steps_ == 0 case replaces the initial zeros, which would
    // hide a maximum below zero; steps_ therefore rises only after the channel loop.
    if (steps_ == 0 || v > max_[i]) {
      max_[i] = v;
      extremes_[i].time_of_max = time;
    }
    if (steps_ == 0 || v < min_[i]) {
      min_[i] = v;
      extremes_[i].time_of_min = time;
    }
    extremes_[i].counted = true;
    counters_[std::size_t(i)].add(double(v));
  }
  ++steps_;
}

void FatigueCount::cycle(int channel, const RainflowCycle& c) {
  if (c.range > largest_[channel]) largest_[channel] = c.range;
  if (failed_ || cycles_ == nullptr) return;
  const std::uint8_t code = c.count == 1.0 ? CYCLE_FULL : CYCLE_HALF;
  unsigned char record[CYCLE_RECORD_BYTES];
  record[0] = static_cast<unsigned char>(channel);
  record[1] = code;
  put_le32(record + 2, static_cast<float>(c.range));
  put_le32(record + 6, static_cast<float>(c.mean));
  if (std::fwrite(record, 1, sizeof record, cycles_) != sizeof record) {
    fail(part_, system_reason());
    return;
  }
  unsigned char exact[SCRATCH_RECORD];
  exact[0] = record[0];
  exact[1] = code;
  // The full double is kept in the machine's own byte order, since this same object reads it back;
  // the rounded float of cycles.bin would alter the sums.
  std::memcpy(exact + 2, &c.range, sizeof c.range);
  if (std::fwrite(exact, 1, sizeof exact, ranges_) != sizeof exact) fail(scratch_, system_reason());
}

// The sums n (S / S_max)^m of every channel and exponent, adding the cycles in the order they
// were counted, as damage_equivalent_load does.
bool FatigueCount::sum_ranges(std::vector<std::vector<double>>& damage) {
  damage.assign(FATIGUE_CHANNELS, std::vector<double>(woehler_.size(), 0.0));
  // Closing pushes buffered records out before the file is reopened. ranges_ is cleared even on
  // failure, so abandon cannot close it twice.
  const bool closed = std::fclose(ranges_) == 0;
  ranges_ = nullptr;
  if (!closed) {
    fail(scratch_, system_reason());
    return false;
  }
  std::FILE* in = open_regular_for_reading(scratch_);
  if (in == nullptr) {
    fail(scratch_, "cannot be read back: " + system_reason());
    return false;
  }
  // The size is a whole number of records, so none straddles two reads; a short read means the end
  // or an error.
  std::vector<unsigned char> block(SCRATCH_RECORD * 4096);
  while (true) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    for (std::size_t at = 0; at + SCRATCH_RECORD <= got; at += SCRATCH_RECORD) {
      const int channel = block[at];
      const double count = block[at + 1] == CYCLE_FULL ? 1.0 : 0.5;
      double range = 0.0;
      std::memcpy(&range, &block[at + 2], sizeof range);
      const double largest = largest_[channel];
      // Without a range above 0, relative_damage would divide by zero.
      if (!(largest > 0.0)) continue;
      for (std::size_t j = 0; j < woehler_.size(); ++j) {
        damage[std::size_t(channel)][j] += relative_damage(range, count, largest, woehler_[j]);
      }
    }
    if (got < block.size()) break;
  }
  const bool read = !std::ferror(in);
  if (!read) fail(scratch_, system_reason());
  std::fclose(in);
  return read;
}

bool FatigueCount::finish(std::vector<ChannelFatigue>& result) {
  result.assign(extremes_, extremes_ + FATIGUE_CHANNELS);
  const bool opened = cycles_ != nullptr;
  // This must precede sum_ranges: the residues also arrive through cycle, adding records and
  // perhaps raising largest_.
  for (RainflowCounter& counter : counters_) counter.finish();
  std::vector<std::vector<double>> damage;
  const bool summed = opened && !failed_ && sum_ranges(damage);
  const double duration = double(steps_) * dt_;
  for (int i = 0; i < FATIGUE_CHANNELS; ++i) {
    for (std::size_t j = 0; j < woehler_.size(); ++j) {
      result[std::size_t(i)].dels.push_back(
          summed ? damage_equivalent_load_of_sum(damage[std::size_t(i)][j], largest_[i],
                                                 woehler_[j], duration)
                 : std::numeric_limits<double>::quiet_NaN());
    }
  }
  if (cycles_ != nullptr) {
    // Buffered write errors may surface only here, so both results are checked before the rename.
    if (std::fflush(cycles_) != 0) fail(part_, system_reason());
    if (std::fclose(cycles_) != 0) fail(part_, system_reason());
    cycles_ = nullptr;
  }
  std::string reason;
  if (opened && !failed_ && !replace_with(part_, path_, reason)) fail(path_, reason);
  abandon();
  return !failed_;
}

void FatigueCount::abandon() {
  if (cycles_ != nullptr) std::fclose(cycles_);
  if (ranges_ != nullptr) std::fclose(ranges_);
  cycles_ = ranges_ = nullptr;
  if (path_.empty()) return;
  // After a good finish the part is renamed already; the scratch file always goes.
  std::error_code ec;
  fs::remove(part_, ec);
  fs::remove(scratch_, ec);
  // With path_ empty, a second call, such as the destructor's after finish, returns before
  // removing anything.
  path_.clear();
}

} // namespace keldranor::standin
