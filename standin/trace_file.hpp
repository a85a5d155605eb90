// Reading the library's channel-98 trace (64 fields per step) as the run goes, for the run
// summary: each line is taken in once, right after the call that wrote it.
#pragma once

#include "line_joiner.hpp"

#include "spectrum.hpp"
#include "statistics.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace keldranor::standin {

// Fields of the channel-98 line (1-based, as the docs number them). The stand-in sees
// nothing of the library but its C header, so these are its own; a test holds them to the
// library's table of the fields (model/trace_fields.hpp).
inline constexpr int TRACE_FIELDS = 64;
inline constexpr int TRACE_FIELD_WIDTH = 20; // two blanks and F18.5
inline constexpr int FIELD_TIME = 1;
inline constexpr int FIELD_UC = 2; // controller wind speed
inline constexpr int FIELD_CT = 6;
inline constexpr int FIELD_CP = 7;
inline constexpr int FIELD_POWER = 8;
inline constexpr int FIELD_THRUST = 9;
inline constexpr int FIELD_WIND = 10; // wind speed of the series at the simulation time
inline constexpr int FIELD_UAX = 11;  // axial relative wind at the hub
inline constexpr int FIELD_UN = 48;   // axial relative wind of the notch path

// The fields of one line that loads.out tables; NaN for a line without 64 readable numbers.
struct TraceRow {
  double uc, ct, cp, power, thrust, wind, uax;
};

struct RotorTrace {
  std::int64_t lines = 0;
  std::int64_t malformed = 0; // lines without 64 readable numbers (asterisks, say)
  Stats time, uc, ct, cp, power, thrust, wind, uax, un;
  SeriesSpectrum wind_series;          // U(t) of every well-formed line, for its spectrum
  double uc_low = 0.0, uc_high = -1.0; // the thrust table's wind range, when set before
  std::int64_t uc_outside = 0;         // well-formed lines whose U_c lies outside [uc_low, uc_high]
  std::vector<TraceRow> rows;          // every line, in order, until taken
};

// Follows a trace file that another party appends to. The file is opened on the first poll
// that finds it, so a trace of an earlier run is never read: poll only after the call that
// writes the first line of this run.
class TraceFollower {
public:
  // `dt`, the run's time step, is the sampling step of the wind series' spectrum.
  explicit TraceFollower(std::filesystem::path path, double dt = 0.0) : path_(std::move(path)) {
    trace_.wind_series.set_step(dt);
  }
  // The range of U_c counted as inside the thrust table, before the first poll.
  void set_table_range(double low, double high) {
    trace_.uc_low = low;
    trace_.uc_high = high;
  }
  ~TraceFollower();
  TraceFollower(const TraceFollower&) = delete;
  TraceFollower& operator=(const TraceFollower&) = delete;

  // Takes in every complete line written since the last poll.
  void poll();
  // Takes in the rest, a last line without its line end included.
  void finish();
  // Takes in text that comes from elsewhere (a compressed trace), in pieces as they come,
  // and at the end the last line without its line end.
  void take(const char* data, std::size_t size);
  void end_of_text();
  bool found() const { return file_ != nullptr; }
  const RotorTrace& trace() const { return trace_; }
  // Moves the lines read since the last take into `rows`, so that they are not kept.
  void take_rows(std::vector<TraceRow>& rows) {
    rows.clear();
    rows.swap(trace_.rows);
  }

private:
  void take_line(const char* line, std::size_t size);

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  LineJoiner lines_;
  RotorTrace trace_;
};

// Reads a whole trace file; false when it cannot be opened.
bool read_rotor_trace(const std::filesystem::path& path, RotorTrace& trace);

// Lines in a text file; -1 when it cannot be opened.
std::int64_t count_lines(const std::filesystem::path& path);

} // namespace keldranor::standin
