#include "post_run.hpp"

#include "path_text.hpp"
#include "host_traces.hpp"
#include "fatigue_count.hpp"
#include "loads_out.hpp"
#include "output_names.hpp"
#include "report.hpp"
#include "result_echo.hpp"
#include "summary_json.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace keldranor::standin {
namespace {

namespace fs = std::filesystem;

constexpr int EXIT_POST_BAD = 3;              // a prepared case that is wrong, no time step
constexpr int EXIT_POST_NO_USE = 4;           // traces that cannot be read, outputs not written
constexpr int STEP_DIGITS = 6;                // significant digits of a step read off the times
constexpr const char* CASE_NAME = "case.txt"; // the prepared case of a sweep's run folder

// The prepared case of a run folder: case.txt in it, else in the folder above it (a sweep's
// run folder holds case.txt, the host runs in its out/). Empty when neither exists.
fs::path prepared_case(const fs::path& dir) {
  std::error_code ec;
  for (const fs::path& c : {dir / CASE_NAME, dir.parent_path() / CASE_NAME}) {
    if (fs::is_regular_file(c, ec)) return c;
  }
  return {};
}

// The time step read off the trace times: their mean step, to STEP_DIGITS significant
// digits (the times are single-precision numbers); 0 with fewer than two steps.
double step_of_times(const std::vector<StepRecord>& steps) {
  if (steps.size() < 2) return 0.0;
  const double mean =
      (double(steps.back().time) - double(steps.front().time)) / double(steps.size() - 1);
  if (!(mean > 0.0)) return 0.0;
  char buf[64];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, mean, std::chars_format::general, STEP_DIGITS);
  double rounded = mean;
  if (ec == std::errc()) std::from_chars(buf, end, rounded);
  return rounded;
}

// What the summary warns about traces that do not add up.
void trace_warnings(const HostTraces& t, double dt, RunRecord& record) {
  const auto n = std::int64_t(t.steps.size());
  if (t.file98.empty()) {
    record.warnings.push_back("the folder holds no fort.98: the rotor trace is not known");
  } else if (t.rotor.lines != n) {
    record.warnings.push_back("fort.98 has " + std::to_string(t.rotor.lines) + " lines for the " +
                              std::to_string(n) + " steps of fort.99");
  }
  if (t.rotor.malformed > 0) {
    record.warnings.push_back(std::to_string(t.rotor.malformed) +
                              " lines of fort.98 do not hold 64 numbers (a field too wide shows "
                              "asterisks)");
  }
  if (t.malformed99 > 0) {
    record.warnings.push_back(std::to_string(t.malformed99) +
                              " lines of fort.99 do not hold seven numbers and IREPEAT (a field "
                              "too wide shows asterisks): they are left out of the loads");
  }
  if (t.repeats99 > 0) {
    record.warnings.push_back(std::to_string(t.repeats99) +
                              " lines of fort.99 are repeated calls (IREPEAT not 0): left out");
  }
  const double span = double(t.steps.back().time) - double(t.steps.front().time);
  if (n >= 2 && std::fabs(span - double(n - 1) * dt) > 0.5 * dt) {
    record.warnings.push_back("the times of fort.99 span " + format_short(span) + " s over " +
                              std::to_string(n) + " steps, not the " +
                              format_short(double(n - 1) * dt) + " s that steps of " +
                              format_short(dt) + " s make");
  }
}

// The record of the run from its traces: the loads of fort.99's steps, the rotor trace of
// fort.98.
void fill_record(HostTraces& traces, RunRecord& record) {
  for (StepRecord& step : traces.steps) {
    for (int i = 0; i < 6; ++i) record.loads[i].add(step.loads[i]);
    // The traces hold no body positions.
    for (float& m : step.motion) m = std::numeric_limits<float>::quiet_NaN();
  }
  record.steps_done = std::int64_t(traces.steps.size());
  record.t_last = traces.steps.back().time;
  record.steps_recorded = std::int64_t(traces.steps.size());
  record.history = std::move(traces.steps);
  record.have_trace = !traces.file98.empty();
  record.trace = std::move(traces.rotor);
  record.lines99 = traces.lines99;
}

// What the run's inputs say of the wind and the thrust table: the prepared case's files, else
// the echo in the result file `result` (none when empty).
void known_inputs(const fs::path& result, RunRecord& record) {
  const CaseSettings& settings = *record.settings;
  if (record.have_case) {
    record.wind = read_wind_targets(settings.wind_file, settings.turbine_file);
    if (!read_thrust_table(settings.turbine_file, record.table_wind, record.table_ct)) {
      record.table_wind.clear();
      record.table_ct.clear();
    }
  } else if (!result.empty()) {
    ResultEcho echo = read_result_echo(result);
    if (!echo.readable) {
      record.warnings.push_back("the result file " + path_text(result) + " cannot be read");
    }
    record.wind = echo.wind;
    record.table_wind = echo.table_wind;
    record.table_ct = echo.table_ct;
  } else {
    record.wind.why_unknown = "no prepared case in the folder, and no result file named";
  }
}

// Writes cycles.bin, summary.json and loads.out; false with the reason on `err`.
bool write_post_outputs(RunRecord& record, const char* version, std::ostream& err) {
  const fs::path dir = record.run_dir;
  std::string error;
  FatigueCount fatigue(record.settings->woehler, record.settings->dt);
  if (fatigue.open(dir / CYCLES_BIN)) {
    for (const StepRecord& step : record.history) fatigue.add(step.time, step.loads);
  }
  if (!fatigue.finish(record.fatigue)) {
    err << "keldranor-run: cannot write " << fatigue.error() << "\n";
    return false;
  }
  if (!write_summary_json(dir / SUMMARY_JSON, record, version, 0, error)) {
    err << "keldranor-run: cannot write " << path_text(dir / SUMMARY_JSON) << ": " << error << "\n";
    return false;
  }
  const std::string case_name = record.have_case ? path_text(record.settings->case_file.filename())
                                                 : std::string("(none: host traces)");
  if (!write_loads_out(dir / LOADS_OUT, record.history, record.trace, version, case_name,
                       record.settings->dt, &error)) {
    err << "keldranor-run: cannot write " << error << "\n";
    return false;
  }
  return true;
}

} // namespace

int post_folder(const std::string& folder, const PostArguments& args, const char* version,
                std::ostream& out, std::ostream& err) {
  std::error_code ec;
  const fs::path dir = fs::absolute(path_from_text(folder), ec).lexically_normal();
  if (!fs::is_directory(dir, ec)) {
    err << "keldranor-run: " << folder << ": not a folder\n";
    return EXIT_POST_NO_USE;
  }
  CaseSettings settings;
  RunRecord record;
  record.settings = &settings;
  record.host_traces = true;
  record.run_dir = dir;
  std::string error;
  if (const fs::path c = prepared_case(dir); !c.empty()) {
    if (!read_case_file(c, settings, error)) {
      err << "keldranor-run: " << folder << ": the run's prepared case: " << error << "\n";
      return EXIT_POST_BAD;
    }
    record.have_case = true;
  }
  // The result file: --result, else the case's RESULT (which lands in the folder it ran in).
  const std::string result_name = !args.result.empty() ? args.result
                                  : record.have_case   ? settings.result_file
                                                       : std::string();
  known_inputs(result_name.empty() ? fs::path() : dir / path_from_text(result_name), record);
  HostTraces traces;
  if (!read_entry_traces(dir, traces, error)) {
    err << "keldranor-run: " << error << "\n";
    return EXIT_POST_NO_USE;
  }
  if (traces.steps.empty()) {
    err << "keldranor-run: " << path_text(traces.file99) << ": holds no step\n";
    return EXIT_POST_NO_USE;
  }
  const std::string given = args.dt > 0.0 ? "--dt" : record.have_case ? "DT of the case" : "";
  settings.dt = args.dt > 0.0      ? args.dt
                : record.have_case ? settings.dt
                                   : step_of_times(traces.steps);
  if (!(settings.dt > 0.0)) {
    err << "keldranor-run: " << folder << ": no time step: give --dt (the folder has no "
        << CASE_NAME << " and its fort.99 fewer than two steps)\n";
    return EXIT_POST_BAD;
  }
  if (!read_rotor_traces(dir, settings.dt, record.table_wind, traces, error)) {
    err << "keldranor-run: " << error << "\n";
    return EXIT_POST_NO_USE;
  }
  trace_warnings(traces, settings.dt, record);
  const fs::path file99 = traces.file99, file98 = traces.file98;
  fill_record(traces, record);
  assess_run(record);
  if (!write_post_outputs(record, version, err)) return EXIT_POST_NO_USE;
  out << "keldranor-run: " << path_text(dir) << ": " << record.steps_done << " steps of "
      << format_short(settings.dt) << " s (" << (given.empty() ? "the trace times" : given)
      << ") from " << path_text(file99.filename())
      << (file98.empty() ? "" : " and " + path_text(file98.filename())) << ": " << SUMMARY_JSON
      << ", " << LOADS_OUT << ", " << CYCLES_BIN << "\n";
  for (const std::string& w : record.warnings) out << "  Warning: " << w << "\n";
  return 0;
}

} // namespace keldranor::standin
