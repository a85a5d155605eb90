// loads.out: the loads and the main rotor-trace fields of every time step as a tab-separated
// text table in the layout of OpenFAST's text outputs, which pyDatView, openfast_toolbox and
// pCrunch read: six title lines, a row of channel names starting with Time, a row of units in
// parentheses, then one row per step.
#pragma once

#include "step_record.hpp"
#include "trace_file.hpp"

#include <cstdint>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace keldranor::standin {

inline constexpr int LOADS_OUT_TITLE_LINES = 6;
inline constexpr const char* LOADS_OUT_NAMES =
    "Time\tU\tU_ax\tU_c\tCt\tCp\tP\tF_"
    "T\tSurge\tSway\tHeave\tRoll\tPitch\tYaw\tFX\tFY\tFZ\tMX\tMY\tMZ";
inline constexpr const char* LOADS_OUT_UNITS =
    "(s)\t(m/s)\t(m/s)\t(m/"
    "s)\t(-)\t(-)\t(W)\t(N)\t(m)\t(m)\t(m)\t(deg)\t(deg)\t(deg)\t(N)\t(N)\t(N)"
    "\t(N-m)\t(N-m)\t(N-m)";
// A coupled run's table adds the six rates of the body's motion after MZ.
inline constexpr const char* LOADS_OUT_RATE_NAMES =
    "\tSurgeVel\tSwayVel\tHeaveVel\tRollVel\tPitchVel\tYawVel";
inline constexpr const char* LOADS_OUT_RATE_UNITS =
    "\t(m/s)\t(m/s)\t(m/s)\t(deg/s)\t(deg/s)\t(deg/s)";

// The table written as the run goes, row by row into a temporary `path`.part that is renamed
// at the end, so that a reader never sees half a table. A step waits for its line of the
// trace (read every few dozen steps) and then goes out with it; a step whose line has not come
// after LOADS_OUT_TRACE_LAG steps goes out without it. The title line gives the planned steps;
// a run that stops early has it rewritten at the end (the rows copied once).
inline constexpr std::size_t LOADS_OUT_TRACE_LAG = 1 << 16;

class LoadsOut {
public:
  LoadsOut() = default;
  ~LoadsOut() { abandon(); }
  LoadsOut(const LoadsOut&) = delete;
  LoadsOut& operator=(const LoadsOut&) = delete;

  // Creates the temporary and writes the title lines for `planned` steps; false when it
  // cannot be created (error() names the file and says why).
  // With `rates`, each row ends in the six rates of the motion (a coupled run).
  bool open(const std::filesystem::path& path, const std::string& version,
            const std::string& case_name, double dt, std::int64_t planned, bool rates = false);
  void step(const StepRecord& step);
  // The trace lines read since the last call, in order: line k belongs to step k.
  void trace_rows(const std::vector<TraceRow>& rows);
  // Writes the steps still waiting (without a trace line where none came), fixes the title
  // for the steps written and renames the table into place. False when it could not be
  // written whole: then no table and no temporary is left, and error() says why.
  bool finish();
  // Removes the temporary without finishing.
  void abandon();
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::int64_t rows() const { return written_; }

private:
  void emit(const StepRecord& step, const TraceRow& row);
  void flush_buffer(bool all);
  void fail(const std::string& reason);
  bool retitle();

  std::FILE* file_ = nullptr;
  std::filesystem::path path_, part_;
  std::string version_, case_name_, buffer_;
  double dt_ = 0.0;
  std::int64_t planned_ = 0, written_ = 0, rows_seen_ = 0;
  std::size_t title_bytes_ = 0;    // bytes of the title lines
  std::deque<StepRecord> waiting_; // steps without their trace line yet
  std::deque<TraceRow> early_;     // trace lines ahead of their step
  std::int64_t skip_rows_ = 0;     // lines of steps that went out without them
  bool failed_ = false;
  bool rates_ = false;
  std::string error_;
};

// Writes the table of `steps`, in order, each beside trace.rows of the same index (NaN where
// the trace has no line for it or a field no number), through LoadsOut; `version`, `case_name`
// and `dt` go into the title lines. Values print in their shortest exact form, a whole number
// with ".0". False when it cannot be written, with the reason in `error`.
bool write_loads_out(const std::filesystem::path& path, const std::vector<StepRecord>& steps,
                     const RotorTrace& trace, const std::string& version,
                     const std::string& case_name, double dt, std::string* error = nullptr);

} // namespace keldranor::standin
