// The stand-in's console report: what is run, and the summary at the end.
#pragma once

#include "case_file.hpp"
#include "fatigue_count.hpp"
#include "statistics.hpp"
#include "hub_spectrum.hpp"
#include "step_record.hpp"
#include "trace_file.hpp"
#include "wind_targets.hpp"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace keldranor::standin {

struct RunRecord {
  const CaseSettings* settings = nullptr;
  // Read back from the traces a host left (--post), not run here: summary.json says so and
  // writes what the traces cannot give (mode, calls, the host's status) as null.
  bool host_traces = false;
  bool have_case = false; // host traces: the run's prepared case file was read
  std::string library;
  std::filesystem::path run_dir;
  std::int64_t steps_done = 0;
  double t_last = 0.0;
  Stats loads[6];                // FEXT(1..6) of each step's first call
  float first_call[6] = {};      // loads of the current step's first call
  std::int64_t nonzero_tail = 0; // FEXT(7..9) not 0.0
  std::int64_t repeats = 0;
  std::int64_t repeats_differing = 0;
  bool have_trace = false;   // fort.98 was found
  RotorTrace trace;          // fort.98 as read during the run
  std::int64_t lines99 = -1; // lines of fort.99; -1 when it cannot be opened
  std::int64_t calls = 0;    // calls made, repeated ones included
  std::int64_t failed_calls = 0;

  Stats motion[6];         // a coupled run's motions at each step's first call (m, deg)
  std::string stop_reason; // why a coupled run stopped early; empty when it did not

  // Steps whose first call went into loads.out and the fatigue count, and the count's results
  // for summary.json (one per load channel).
  std::int64_t steps_recorded = 0;
  std::vector<ChannelFatigue> fatigue;
  // The steps of host traces read whole (--post); a run of the stand-in keeps none.
  std::vector<StepRecord> history;

  WindTargets wind;                         // from the case's input files, before the run
  std::vector<double> table_wind, table_ct; // the thrust table in use; empty when unreadable
  double outside_share = -1.0; // steps whose U_c lay outside the thrust table; -1 unknown
  bool have_spectrum = false;
  HubSpectrum spectrum;
  std::vector<std::string> warnings; // for summary.json, as printed
  // The library's own warning and error lines from its console, as it wrote them.
  std::vector<std::string> library_lines;
};

// Share of steps above which the summary warns that U_c left the thrust table.
inline constexpr double OUTSIDE_TABLE_WARNING = 0.01;

// What the run's MODE does to the thrust when it gives none by design; empty otherwise.
std::string zero_thrust_mode(std::int32_t mode);

// Checks before the run that can spare a wasted one: the run going past the wind series, a
// MODE without thrust. Each warning is printed and kept in the record.
void warn_before_run(std::ostream& out, RunRecord& run);

// After the run: the share of steps with U_c outside the thrust table, and the hub wind
// spectrum of a generated series.
void assess_run(RunRecord& run);

// value in fixed notation with `decimals` decimals, right-aligned in `width` columns.
std::string format_fixed(double value, int width, int decimals);

// value in its shortest exact decimal form (0.1, 30, 2.5).
std::string format_short(double value);

void print_run_header(std::ostream& out, const RunRecord& run);

// Prints the summary from the record and the wind files.
void print_summary(std::ostream& out, const RunRecord& run);

} // namespace keldranor::standin
