#include "run.hpp"

#include "path_text.hpp"
#include "body_motion.hpp"
#include "check_case.hpp"
#include "coupled_run.hpp"
#include "library_loader.hpp"
#include "console_tap.hpp"
#include "library_messages.hpp"
#include "loads_csv.hpp"
#include "output_names.hpp"
#include "output_estimate.hpp"
#include "loads_out.hpp"
#include "fatigue_count.hpp"
#include "host_array_dump.hpp"
#include "file_guard.hpp"
#include "summary_json.hpp"
#include "post_run.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

namespace keldranor::standin {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t TRACE_POLL_STEPS = 64; // about 80 kB of fort.98 per poll
constexpr double DEGREES_PER_RADIAN = 180.0 / 3.14159265358979323846;

// The outputs being written, for the exit handler when the library ends the process.
LoadsCsv* open_loads = nullptr;
LoadsOut* open_table = nullptr;
FatigueCount* open_fatigue = nullptr;

void usage(std::ostream& out) {
  out << "Usage: keldranor-run [--library PATH] [--output DIR] CASE_FILE\n"
         "       keldranor-run --check [--library PATH] [--output DIR] CASE_FILE\n"
         "       keldranor-run --post [--dt S] [--result NAME] RUN_DIR...\n"
         "\n"
         "Runs a load case through the wind turbine library as the simulation host would:\n"
         "one call of gfexfo_ per time step, the body moving as the case file prescribes, or\n"
         "as a floating platform that answers the loads (PLATFORM).\n"
         "\n"
         "  -l, --library PATH  library to load (default: the one beside this program,\n"
         "                      "
      << default_library()
      << ")\n"
         "  -o, --output DIR    folder to run in; the result file, fort.98 and fort.99 land\n"
         "                      there (created when missing; default: the current folder)\n"
         "      --check         check the case file, the files it names and the outputs\n"
         "                      without running: prints CASE_FILE: ok when a run would start\n"
         "      --dump-host-arrays FILE\n"
         "                      write to FILE what each call gives the library of the body's\n"
         "                      state (docs/standin.md gives the layout), for other hosts\n"
         "      --post          write summary.json, loads.out and cycles.bin from the traces a\n"
         "                      host left in each RUN_DIR (--post --help says more)\n"
         "  -h, --help          this text\n"
         "      --version       the version of the stand-in and the library it was built with\n"
         "      --print-keys    the case file's keys and the wind file's values, one a line,\n"
         "                      for tools that write case files\n"
         "\n"
         "Exit status: 0 success, 1 the library reported failure, 2 the library ended the\n"
         "process over an input it could not read, 3 a bad case file or command line, 4 the\n"
         "library or the output folder cannot be used, 5 a coupled platform left its linear\n"
         "model (a state that is not finite, or an angle of 30 degrees).\n"
         "\n"
         "Case file: KEY = VALUE lines, # starts a comment. The keys:\n"
      << case_file_keys() << "See docs/standin.md for the case file format.\n";
}

// Empty when `dump` (--dump-host-arrays) is none of the run's inputs or other outputs, else what
// it is: the dump is created afresh, which would remove that file.
std::string dump_collision(const CaseSettings& settings, const std::string& library,
                           const fs::path& run_dir, const fs::path& dump) {
  std::vector<fs::path> taken = {settings.case_file, settings.wind_file, settings.turbine_file,
                                 path_from_text(library), run_dir / settings.result_file};
  if (settings.motion_from_file) taken.push_back(settings.motion_table.file);
  if (settings.coupled) taken.push_back(settings.platform.file);
  if (settings.coupled && settings.platform.has_wave) taken.push_back(settings.platform.wave.file);
  for (const char* name :
       {"fort.98", "fort.99", "fort.86", LOADS_CSV, SUMMARY_JSON, LOADS_OUT, CYCLES_BIN})
    taken.push_back(run_dir / name);
  for (const fs::path& file : taken) {
    if (same_file(dump, file))
      return "--dump-host-arrays " + path_text(dump) + " is " + path_text(file) +
             ", which the run reads or writes: name another file";
  }
  return "";
}

// The name the host passes for an input file: absolute when it fits the 120-character field,
// otherwise relative to the folder the library runs in.
bool host_file_name(const fs::path& file, const fs::path& run_dir, std::string& name) {
  name = file.string();
  if (name.size() <= std::size_t(keldranor::host_args::FILNAM_FIELD)) return true;
  name = file.lexically_relative(run_dir).string();
  return !name.empty() && name.size() <= std::size_t(keldranor::host_args::FILNAM_FIELD);
}

bool finite_loads(const HostArrays& h) {
  for (float f : h.fext) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

// Keeps the loads of a step's first call (into loads.out and the fatigue count), and checks a
// repeated call against them.
void record_call(RunRecord& record, const HostArrays& host, const BodyState& state,
                 std::int32_t repeat, LoadsOut& table, FatigueCount& fatigue) {
  if (repeat == 0) {
    for (int i = 0; i < 6; ++i) record.loads[i].add(host.fext[i]);
    StepRecord step;
    step.time = host.rcall[host_args::RCALL_TSIM - 1];
    for (int i = 0; i < 6; ++i) step.loads[i] = host.fext[i];
    for (int i = 0; i < 3; ++i) {
      step.motion[i] = static_cast<float>(state.position[i]);
      step.motion[3 + i] = static_cast<float>(state.angles[i] * DEGREES_PER_RADIAN);
      step.rate[i] = static_cast<float>(state.rate[i]);
      step.rate[3 + i] = static_cast<float>(state.rate[3 + i] * DEGREES_PER_RADIAN);
    }
    if (record.settings != nullptr && record.settings->coupled) {
      for (int i = 0; i < 6; ++i) record.motion[i].add(step.motion[i]);
    }
    table.step(step);
    fatigue.add(step.time, step.loads);
    ++record.steps_recorded;
    for (int i = 6; i < 9; ++i) {
      if (host.fext[i] != 0.0f) ++record.nonzero_tail;
    }
    for (int i = 0; i < 6; ++i) record.first_call[i] = host.fext[i];
    return;
  }
  ++record.repeats;
  for (int i = 0; i < 6; ++i) {
    if (host.fext[i] != record.first_call[i]) {
      ++record.repeats_differing;
      break;
    }
  }
}

} // namespace

int parse_arguments(int argc, const char* const* argv, const char* version, Arguments& args,
                    std::ostream& out, std::ostream& err) {
  args.library = default_library();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      usage(out);
      return EXIT_OK;
    }
    if (arg == "--version") {
      out << "keldranor-run " << version << "\n";
      return EXIT_OK;
    }
    if (arg == "--print-keys") {
      out << key_table();
      return EXIT_OK;
    }
    if (arg == "--check") {
      args.check = true;
      continue;
    }
    if (arg == "--dump-host-arrays") {
      if (i + 1 >= argc) {
        err << "keldranor-run: " << arg << " needs a value\n";
        return EXIT_BAD_CASE;
      }
      // Absolute now: the run moves into its output folder before it writes.
      args.dump_host_arrays = fs::absolute(path_from_text(argv[++i]));
      continue;
    }
    if (arg == "-l" || arg == "--library" || arg == "-o" || arg == "--output") {
      if (i + 1 >= argc) {
        err << "keldranor-run: " << arg << " needs a value\n";
        usage(err);
        return EXIT_BAD_CASE;
      }
      (arg[1] == 'l' || arg == "--library" ? args.library : args.output) = argv[++i];
    } else if (arg.rfind("--library=", 0) == 0) {
      args.library = arg.substr(10);
    } else if (arg.rfind("--output=", 0) == 0) {
      args.output = arg.substr(9);
    } else if (!arg.empty() && arg[0] == '-') {
      err << "keldranor-run: unknown option " << arg << "\n";
      usage(err);
      return EXIT_BAD_CASE;
    } else if (args.case_file.empty()) {
      args.case_file = arg;
    } else {
      err << "keldranor-run: one case file at a time (the library holds one model per "
             "process); got "
          << args.case_file << " and " << arg << "\n";
      return EXIT_BAD_CASE;
    }
  }
  if (args.case_file.empty()) {
    usage(err);
    return EXIT_BAD_CASE;
  }
  return CONTINUE;
}

// A library named by a relative path with a folder in it is made absolute; a bare name is
// left to the loader's search. An absolute path, the default among them, is kept as it is: on
// Windows the round trip through a path would read its UTF-8 in the ANSI code page.
static std::string library_to_load(const std::string& library) {
  const fs::path given = path_from_text(library);
  if (!given.has_parent_path() || given.is_absolute()) return library;
  std::error_code ec;
  return path_text(fs::absolute(given, ec).lexically_normal());
}

bool open_entry_routine(const std::string& library, gfexfo_fn*& entry, std::string& error) {
  std::string reason;
  void* handle = load_library(library, reason);
  if (handle == nullptr) {
    error = "cannot load the library " + library + ": " + reason;
    return false;
  }
  entry = reinterpret_cast<gfexfo_fn*>(find_routine(handle, "gfexfo_", reason));
  if (entry == nullptr) {
    error = library + " does not export gfexfo_";
    return false;
  }
  return true;
}

bool host_input_names(const CaseSettings& settings, const fs::path& run_dir, std::string& wind,
                      std::string& turbine) {
  return host_file_name(settings.wind_file, run_dir, wind) &&
         host_file_name(settings.turbine_file, run_dir, turbine);
}

bool fitting_input_names(const Arguments& args, const CaseSettings& settings,
                         const fs::path& run_dir, std::string& wind, std::string& turbine,
                         std::ostream& err) {
  if (!host_file_name(settings.wind_file, run_dir, wind)) {
    err << "keldranor-run: " << args.case_file << ": WIND: " << settings.wind_file.string()
        << " does not fit the host's 120-character file name, not even relative to "
        << run_dir.string() << "\n";
    return false;
  }
  if (!host_file_name(settings.turbine_file, run_dir, turbine)) {
    err << "keldranor-run: " << args.case_file << ": TURBINE: " << settings.turbine_file.string()
        << " does not fit the host's 120-character file name, not even relative to "
        << run_dir.string() << "\n";
    return false;
  }
  return true;
}

// Reads the case file into run.settings and gives the output folder, absolute: -o, else the
// current folder.
bool read_case(const Arguments& args, PreparedRun& run, fs::path& run_dir, std::ostream& err) {
  std::string error;
  if (!read_case_file(path_from_text(args.case_file), run.settings, error)) {
    err << "keldranor-run: " << error << "\n";
    return false;
  }
  run.case_read = true;
  std::error_code ec;
  run_dir = args.output.empty() ? fs::current_path(ec) : path_from_text(args.output);
  run_dir = fs::absolute(run_dir, ec).lexically_normal();
  return true;
}

int prepare_check(const Arguments& args, PreparedRun& run, std::ostream& err) {
  CaseSettings& settings = run.settings;
  std::string error;
  if (!read_case(args, run, run.run_dir, err)) return EXIT_BAD_CASE;
  std::string wind_name, turbine_name;
  if (!fitting_input_names(args, settings, run.run_dir, wind_name, turbine_name, err)) {
    return EXIT_BAD_CASE;
  }
  run.library = library_to_load(args.library);
  if (const std::string clash = output_collision(settings, run.library, run.run_dir);
      !clash.empty()) {
    err << "keldranor-run: " << clash << "\n";
    return EXIT_BAD_CASE;
  }
  if (const std::string full = disk_space_refusal(settings, run.run_dir); !full.empty()) {
    err << "keldranor-run: " << full << "\n";
    return EXIT_NO_LIBRARY;
  }
  if (!open_entry_routine(run.library, run.gfexfo, error)) {
    err << "keldranor-run: " << error << "\n";
    return EXIT_NO_LIBRARY;
  }
  return CONTINUE;
}

int prepare_run(const Arguments& args, PreparedRun& run, std::ostream& err) {
  CaseSettings& settings = run.settings;
  std::string error;
  fs::path run_dir;
  if (!read_case(args, run, run_dir, err)) return EXIT_BAD_CASE;

  std::error_code ec;
  run.library = library_to_load(args.library);
  run.dump_host_arrays = args.dump_host_arrays;
  if (const std::string clash =
          args.dump_host_arrays.empty()
              ? ""
              : dump_collision(settings, run.library, run_dir, args.dump_host_arrays);
      !clash.empty()) {
    err << "keldranor-run: " << clash << "\n";
    return EXIT_BAD_CASE;
  }
  // Nothing is written, not even the output folder, before the outputs are known to be safe.
  if (const std::string clash = output_collision(settings, run.library, run_dir); !clash.empty()) {
    err << "keldranor-run: " << clash << "\n";
    return EXIT_BAD_CASE;
  }
  if (const std::string full = disk_space_refusal(settings, run_dir); !full.empty()) {
    err << "keldranor-run: " << full << "\n";
    return EXIT_NO_LIBRARY;
  }
  if (!args.output.empty()) fs::create_directories(run_dir, ec);
  if (!fs::is_directory(run_dir, ec)) {
    err << "keldranor-run: cannot use the output folder " << run_dir.string() << "\n";
    return EXIT_NO_LIBRARY;
  }
  run.run_dir = run_dir;
  run.folder_ready = true;

  std::string wind_name, turbine_name;
  if (!fitting_input_names(args, settings, run_dir, wind_name, turbine_name, err)) {
    return EXIT_BAD_CASE;
  }
  if (!host_arrays_init(run.host, settings, wind_name, turbine_name, settings.result_file)) {
    err << "keldranor-run: a file name does not fit its 120-character field\n";
    return EXIT_BAD_CASE;
  }

  if (!open_entry_routine(run.library, run.gfexfo, error)) {
    err << "keldranor-run: " << error << "\n";
    return EXIT_NO_LIBRARY;
  }

  fs::current_path(run_dir, ec);
  if (ec) {
    err << "keldranor-run: cannot work in " << run_dir.string() << ": " << ec.message() << "\n";
    return EXIT_NO_LIBRARY;
  }
  return CONTINUE;
}

namespace {

// Says that the call of step k (from 0) failed with `ierr`, and where the library says why:
// its console messages, and the refusals it wrote in the result file, quoted.
void report_library_failure(const PreparedRun& run, std::int32_t ierr, std::int64_t k,
                            std::int32_t repeat, std::ostream& err) {
  const CaseSettings& settings = run.settings;
  const double t = double(k) * settings.dt;
  std::cout.flush();
  err << "keldranor-run: the library reported failure (IERR = " << ierr << ") "
      << (k == 0 ? std::string("on its first call, which reads the input files")
                 : "at step " + std::to_string(k + 1))
      << ", t = " << format_fixed(t, 0, 3) << " s" << (repeat ? " (the repeated call)" : "")
      << ";\n  ";
  std::error_code ec;
  const fs::path result = run.run_dir / settings.result_file;
  // A result file named like an input is refused by the library, which leaves the input
  // alone: point to it only when it is a result file of this run.
  const bool is_input = fs::equivalent(result, settings.wind_file, ec) ||
                        fs::equivalent(result, settings.turbine_file, ec);
  if (!is_input && fs::exists(result, ec)) {
    err << "its messages above, and in the result file " << result.string() << ", say why\n";
    // Its refusals of input values are written only there: quoted here.
    const std::vector<std::string> lines = result_file_errors(result);
    if (!lines.empty()) err << "  the result file says:\n";
    for (const std::string& line : lines) err << "  " << line << "\n";
  } else {
    err << "its messages above say why; it wrote no result file\n";
  }
}

// The body's state at step time t: the platform's own in a coupled run, else as prescribed.
void body_state_of_step(const CaseSettings& settings, const CoupledBody& body, double t,
                        BodyState& state) {
  if (settings.coupled) {
    coupled_state(body, state);
  } else if (settings.motion_from_file) {
    body_state_at(settings.motion_table, t, state);
  } else {
    body_state_at(settings.motion, t, state);
  }
}

// Surge, sway, heave in m and roll, pitch, yaw in degrees, as the outputs give them.
void motion_of(const BodyState& state, float (&motion)[6]) {
  for (int i = 0; i < 3; ++i) {
    motion[i] = static_cast<float>(state.position[i]);
    motion[3 + i] = static_cast<float>(state.angles[i] * DEGREES_PER_RADIAN);
  }
}

// Takes the platform's step with the loads of the step's first call; true, with the step
// counted and the reason said, when the new state ends the run.
bool platform_stops(const CaseSettings& settings, CoupledBody& body, const BodyState& state,
                    const HostArrays& host, RunRecord& record, std::ostream& err) {
  record.stop_reason = coupled_advance(body, settings, state, host.fext);
  if (record.stop_reason.empty()) return false;
  ++record.steps_done;
  std::cout.flush();
  err << "keldranor-run: the run stops: " << record.stop_reason << "\n";
  return true;
}

} // namespace

namespace {

// The files written as the run goes: every call's loads, the table of the steps, and the
// cycles of the fatigue count.
struct StepOutputs {
  explicit StepOutputs(const CaseSettings& settings) : fatigue(settings.woehler, settings.dt) {}
  LoadsCsv csv;
  LoadsOut table;
  FatigueCount fatigue;
  HostArrayDump dump;
};

bool open_step_outputs(const PreparedRun& run, const char* version, StepOutputs& out,
                       std::ostream& err) {
  const fs::path csv_path = run.run_dir / LOADS_CSV;
  if (!out.csv.open(csv_path, run.settings.coupled)) {
    err << "keldranor-run: cannot write " << csv_path.string() << ": " << out.csv.error()
        << "; the run stops before its first step\n";
    return false;
  }
  // The case file by its name alone: the table is the same wherever the case was run from.
  const std::string case_name = run.settings.case_file.filename().string();
  if (!out.table.open(run.run_dir / LOADS_OUT, version, case_name, run.settings.dt,
                      run.settings.steps, run.settings.coupled) ||
      !out.fatigue.open(run.run_dir / CYCLES_BIN)) {
    err << "keldranor-run: cannot write "
        << (out.table.failed() ? out.table.error() : out.fatigue.error())
        << "; the run stops before its first step\n";
    return false;
  }
  if (!run.dump_host_arrays.empty() && !out.dump.open(run.dump_host_arrays, run.settings.ibody)) {
    err << "keldranor-run: cannot write " << path_text(run.dump_host_arrays) << ": "
        << out.dump.error() << "; the run stops before its first step\n";
    return false;
  }
  return true;
}

// "<file>: <reason>" of the first output that could not be written; empty while all are.
std::string step_output_failure(const PreparedRun& run, const StepOutputs& out) {
  if (out.csv.failed()) return (run.run_dir / LOADS_CSV).string() + ": " + out.csv.error();
  if (out.table.failed()) return out.table.error();
  if (out.fatigue.failed()) return out.fatigue.error();
  return "";
}

// The calls of step k; EXIT_OK or the status that ends the run.
int call_step(PreparedRun& run, RunRecord& record, StepOutputs& out, const CoupledBody& body,
              std::int64_t k, BodyState& state, std::ostream& err) {
  const CaseSettings& settings = run.settings;
  HostArrays& host = run.host;
  const double t = double(k) * settings.dt;
  body_state_of_step(settings, body, t, state);
  const std::int32_t ifirst = k == 0 ? 1 : 0;
  for (std::int32_t repeat = 0; repeat <= settings.irepeat; ++repeat) {
    host_arrays_set_step(host, settings, t, state, ifirst, repeat);
    out.dump.write(host, settings.ibody);
    host_call(run.gfexfo, host);
    ++record.calls;
    float motion[6];
    motion_of(state, motion);
    out.csv.row(host.rcall[host_args::RCALL_TSIM - 1], repeat, host.fext, host.ierr,
                settings.coupled ? motion : nullptr);
    if (const std::string failure = step_output_failure(run, out); !failure.empty()) {
      std::cout.flush();
      err << "keldranor-run: cannot write " << failure << "; the run stops at step " << k + 1
          << ", t = " << format_fixed(t, 0, 3) << " s, and leaves no " << LOADS_CSV << ", "
          << LOADS_OUT << " or " << CYCLES_BIN << "\n";
      return EXIT_NO_LIBRARY;
    }
    if (host.ierr != 0) {
      report_library_failure(run, host.ierr, k, repeat, err);
      ++record.failed_calls;
      return EXIT_LIBRARY_FAILED;
    }
    if (!finite_loads(host)) {
      std::cout.flush();
      err << "keldranor-run: the library returned a load that is not a finite number "
             "at step "
          << k + 1 << ", t = " << format_fixed(t, 0, 3) << " s, with IERR = 0\n";
      ++record.failed_calls;
      return EXIT_LIBRARY_FAILED;
    }
    record_call(record, host, state, repeat, out.table, out.fatigue);
  }
  return EXIT_OK;
}

// Finishes loads.csv, loads.out and cycles.bin after the last step; the run's status, or
// EXIT_NO_LIBRARY when one of a run that went well cannot be written whole.
int finish_step_outputs(PreparedRun& run, RunRecord& record, StepOutputs& out, int status,
                        std::ostream& err) {
  const bool failed_before = status == EXIT_NO_LIBRARY;
  if (failed_before) {
    out.csv.close();
    out.table.abandon();
    out.fatigue.abandon();
    return status;
  }
  const fs::path csv_path = run.run_dir / LOADS_CSV;
  if (!out.csv.close()) {
    err << "keldranor-run: cannot write " << csv_path.string() << ": " << out.csv.error()
        << "; the run leaves no " << LOADS_CSV << "\n";
    status = EXIT_NO_LIBRARY;
  }
  if (!out.table.finish()) {
    err << "keldranor-run: cannot write " << out.table.error() << "; the run leaves no "
        << LOADS_OUT << "\n";
    status = EXIT_NO_LIBRARY;
  }
  if (out.dump.is_open() && !out.dump.close()) {
    err << "keldranor-run: cannot write " << path_text(run.dump_host_arrays) << ": "
        << out.dump.error() << "\n";
    status = EXIT_NO_LIBRARY;
  }
  if (!out.fatigue.finish(record.fatigue)) {
    err << "keldranor-run: cannot write " << out.fatigue.error() << "; the run leaves no "
        << CYCLES_BIN << "\n";
    status = EXIT_NO_LIBRARY;
  }
  return status;
}

} // namespace

int step_run(PreparedRun& run, RunRecord& record, const char* version, std::ostream& err) {
  const CaseSettings& settings = run.settings;
  BodyState state;
  TraceFollower trace98(run.run_dir / "fort.98", settings.dt);
  if (!record.table_wind.empty()) {
    trace98.set_table_range(std::min(record.table_wind.front(), record.table_wind.back()),
                            std::max(record.table_wind.front(), record.table_wind.back()));
  }
  CoupledBody body;
  if (settings.coupled) {
    std::string error;
    if (!coupled_start(body, settings, error)) {
      err << "keldranor-run: " << settings.platform.file.string() << ": " << error << "\n";
      return EXIT_BAD_CASE;
    }
  }
  StepOutputs out(settings);
  if (!open_step_outputs(run, version, out, err)) return EXIT_NO_LIBRARY;
  open_loads = &out.csv;
  open_table = &out.table;
  open_fatigue = &out.fatigue;
  std::vector<TraceRow> rows;
  int status = EXIT_OK;
  for (std::int64_t k = 0; k < settings.steps && status == EXIT_OK; ++k) {
    status = call_step(run, record, out, body, k, state, err);
    if (status != EXIT_OK) break;
    if (settings.coupled && platform_stops(settings, body, state, run.host, record, err)) {
      status = EXIT_PLATFORM_STOPPED;
      break;
    }
    // Every few dozen steps the new lines, still in the page cache, are taken in at once.
    if (k % TRACE_POLL_STEPS == 0) {
      trace98.poll();
      trace98.take_rows(rows);
      out.table.trace_rows(rows);
    }
    ++record.steps_done;
  }
  record.t_last = double(settings.steps - 1) * settings.dt;
  trace98.finish();
  trace98.take_rows(rows);
  out.table.trace_rows(rows);
  record.have_trace = trace98.found();
  record.trace = trace98.trace();
  record.lines99 = count_lines(run.run_dir / "fort.99");
  open_loads = nullptr;
  open_table = nullptr;
  open_fatigue = nullptr;
  status = finish_step_outputs(run, record, out, status, err);
  // A trace the library could not write whole (its own message says why) is no record of
  // the run: the status says so.
  const std::int64_t lines98 = record.have_trace ? record.trace.lines : 0;
  const std::int64_t lines99 = record.lines99 < 0 ? 0 : record.lines99;
  for (const auto& [name, lines] : {std::pair<const char*, std::int64_t>{"fort.98", lines98},
                                    std::pair<const char*, std::int64_t>{"fort.99", lines99}}) {
    if (lines >= record.steps_done) continue;
    const std::string text = (run.run_dir / name).string() + " holds " + std::to_string(lines) +
                             " lines for " + std::to_string(record.steps_done) +
                             " steps: the library could not write it whole";
    std::cout.flush();
    err << "keldranor-run: " << text << "\n";
    record.warnings.push_back(text);
    if (status == EXIT_OK) status = EXIT_NO_LIBRARY;
  }
  return status;
}

namespace {

// The library ends the process itself over an input line it cannot read; summary.json then
// still says so, written from the exit handler with what the run had reached.
struct ExitSummary {
  const RunRecord* record = nullptr;
  std::string version;
  fs::path path;
};
ExitSummary exit_summary;

void write_summary_on_exit() {
  if (exit_summary.record == nullptr) return;
  RunRecord record = *exit_summary.record;
  exit_summary.record = nullptr;
  record.library_lines = console_tap_stop();
  // The rows so far are whole: the file keeps them under its name. The cycles counted so far
  // give the fatigue loads of the summary; loads.out, which waits for the trace, is left out.
  if (open_loads != nullptr) open_loads->close();
  if (open_table != nullptr) open_table->abandon();
  if (open_fatigue != nullptr) open_fatigue->finish(record.fatigue);
  record.warnings.push_back("the library ended the process itself over an input it could not "
                            "read; its message on the error output names the file and line");
  std::string error;
  if (!write_summary_json(exit_summary.path, record, exit_summary.version, EXIT_LIBRARY_ENDED,
                          error)) {
    std::cerr << "keldranor-run: cannot write " << exit_summary.path.string() << ": " << error
              << "\n";
  }
}

// Writes summary.json; returns the run's status, or EXIT_NO_LIBRARY when the summary of a
// run that went well cannot be written whole.
int write_summary(const PreparedRun& run, const RunRecord& record, const char* version,
                  int status) {
  if (!run.case_read || !run.folder_ready) return status;
  const fs::path path = run.run_dir / SUMMARY_JSON;
  std::string error;
  if (!write_summary_json(path, record, version, status, error)) {
    std::cerr << "keldranor-run: cannot write " << path.string() << ": " << error
              << "; the run leaves no " << SUMMARY_JSON << "\n";
    return status == EXIT_OK ? EXIT_NO_LIBRARY : status;
  }
  return status;
}

} // namespace

int run_standin(int argc, const char* const* argv, const char* version) {
#ifdef SIGXFSZ
  // A file-size limit then fails the write that crosses it, which the library and the
  // stand-in report, instead of ending the process in the middle of a line.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  if (is_post_command(argc, argv)) return run_post(argc, argv, version);
  Arguments args;
  int status = parse_arguments(argc, argv, version, args, std::cout, std::cerr);
  if (status != CONTINUE) return status;

  if (args.check) return check_case(args, std::cout, std::cerr);

  PreparedRun run;
  RunRecord record;
  record.settings = &run.settings;
  status = prepare_run(args, run, std::cerr);
  record.library = run.library;
  record.run_dir = run.run_dir;
  if (run.case_read) {
    // The record a whole run leaves: the summary's scatter of the mean over it comes with the
    // band's standard deviation.
    record.wind = read_wind_targets(run.settings.wind_file, run.settings.turbine_file,
                                    double(run.settings.steps) * run.settings.dt);
    if (!read_thrust_table(run.settings.turbine_file, record.table_wind, record.table_ct)) {
      record.table_wind.clear();
      record.table_ct.clear();
    }
  }
  if (status != CONTINUE) return write_summary(run, record, version, status);

  print_run_header(std::cout, record);
  warn_before_run(std::cout, record);
  std::cout.flush();

  // The outputs of an earlier run in the folder go first: a run that fails or is killed
  // leaves none that could pass for its own.
  std::error_code ec;
  fs::remove(run.run_dir / SUMMARY_JSON, ec);
  fs::remove(run.run_dir / LOADS_CSV, ec);
  fs::remove(run.run_dir / LOADS_OUT, ec);
  fs::remove(run.run_dir / CYCLES_BIN, ec);

  exit_summary = ExitSummary{&record, version, run.run_dir / SUMMARY_JSON};
  static const bool registered = std::atexit(write_summary_on_exit) == 0;
  (void)registered;
  // The stand-in's own messages of the stepping come after the tap, which keeps only the
  // library's lines; each of them ends the stepping, so they keep their place.
  std::ostringstream step_messages;
  console_tap_start();
  status = step_run(run, record, version, step_messages);
  exit_summary.record = nullptr;
  record.library_lines = console_tap_stop();
  std::cerr << step_messages.str();
  std::cerr.flush();
  assess_run(record);

  if (status == EXIT_OK) {
    std::cout.flush();
    std::fflush(stdout);
    print_summary(std::cout, record);
    std::cout.flush();
  }
  status = write_summary(run, record, version, status);
  // For the benchmarks (scripts/bench_summary.sh): the summary's own share of the run.
  if (std::getenv("KELDRANOR_SUMMARY_TIMING") != nullptr) {
    std::cerr << "keldranor-run: summary sums " << summary_sums_seconds() * 1e3 << " ms\n";
  }
  return status;
}

} // namespace keldranor::standin
