// keldranor-run: the stand-in host. Loads libkeldranor.so as the simulation host does, calls
// gfexfo_ once per time step with the body moving harmonically, and sums the run up.

#include "body_motion.hpp"
#include "case_file.hpp"
#include "host_arrays.hpp"
#include "library_loader.hpp"
#include "report.hpp"
#include "statistics.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#ifndef KELDRANOR_DEFAULT_LIBRARY
// Must be a string literal, since the usage text joins it to its neighbours at compile time.
#define KELDRANOR_DEFAULT_LIBRARY "libkeldranor.so"
#endif

namespace {

namespace fs = std::filesystem;
using namespace keldranor::standin;

// Status 2 is the library's own, when it ends the process over an unreadable input line or
// invalid notch filter parameters; the stand-in's statuses keep clear of it.
constexpr int EXIT_LIBRARY_FAILED = 1; // the library reported failure or returned no number
constexpr int EXIT_BAD_CASE = 3;       // usage or case file
constexpr int EXIT_NO_LIBRARY = 4;     // library or output folder not usable

// The caller picks the stream: requested help goes to standard output with status 0, help after a
// bad command line to the error output with status 3.
void usage(std::ostream& out) {
  out << "Usage: keldranor-run [--library PATH] [--output DIR] CASE_FILE\n"
         "\n"
         "Runs a load case through the wind turbine library as the simulation host would:\n"
         "one call of gfexfo_ per time step, the body moving as the case file prescribes.\n"
         "\n"
         "  -l, --library PATH  library to load (default " KELDRANOR_DEFAULT_LIBRARY ")\n"
         "  -o, --output DIR    folder to run in; the result file, fort.98 and fort.99 land\n"
         "                      there (created when missing; default: the current folder)\n"
         "  -h, --help          this text\n"
         "\n"
         "Exit status: 0 success, 1 the library reported failure, 2 the library ended the\n"
         "process over an input it could not read, 3 a bad case file or command line, 4 the\n"
         "library or the output folder cannot be used.\n"
         "See docs/standin.md for the case file format.\n";
}

// The name the host passes for an input file: absolute when it fits the 120-character field,
// otherwise relative to the folder the library runs in.
bool host_file_name(const fs::path& file, const fs::path& run_dir, std::string& name) {
  // A name of exactly 120 characters still passes; one of 121 falls back to the relative form.
  // That form is worked out from the text of the two paths alone and is empty when none exists,
  // which counts as not fitting.
  name = file.string();
  if (name.size() <= std::size_t(keldranor::host_args::FILNAM_FIELD)) return true;
  name = file.lexically_relative(run_dir).string();
  return !name.empty() && name.size() <= std::size_t(keldranor::host_args::FILNAM_FIELD);
}

// Looks at the whole of fext, not just the six loads, so a NaN or infinity in the tail entries
// also ends the run.
bool finite_loads(const HostArrays& h) {
  for (float f : h.fext) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

} // namespace

// Everything that can be checked without the library comes first: command line, case file, output
// folder, file names. Then the library is loaded, the working folder changed and the steps run.
// Each failure returns at once with the status of its kind.
int main(int argc, char** argv) {
  std::string library = KELDRANOR_DEFAULT_LIBRARY;
  std::string output;
  std::string case_arg;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      usage(std::cout);
      return 0;
    }
    // The next argument is taken as the value whatever it looks like, even with a leading dash.
    // Below, arg[1] is 'l' only for the short form, as the long one has a second dash there; hence
    // the extra comparison with the full name.
    if (arg == "-l" || arg == "--library" || arg == "-o" || arg == "--output") {
      if (i + 1 >= argc) {
        std::cerr << "keldranor-run: " << arg << " needs a value\n";
        usage(std::cerr);
        return EXIT_BAD_CASE;
      }
      (arg[1] == 'l' || arg == "--library" ? library : output) = argv[++i];
    } else if (arg.rfind("--library=", 0) == 0) {
      // The prefix is 10 characters long, so "--library=a.so" leaves "a.so".
      library = arg.substr(10);
    } else if (arg.rfind("--output=", 0) == 0) {
      output = arg.substr(9);
    } else if (!arg.empty() && arg[0] == '-') {
      // A case file whose name starts with a dash also ends up here; it has to be given with a
      // folder, such as ./-case.
      std::cerr << "keldranor-run: unknown option " << arg << "\n";
      usage(std::cerr);
      return EXIT_BAD_CASE;
    } else if (case_arg.empty()) {
      case_arg = arg;
    } else {
      std::cerr << "keldranor-run: one case file at a time (the library holds one model per "
                   "process); got "
                << case_arg << " and " << arg << "\n";
      return EXIT_BAD_CASE;
    }
  }
  if (case_arg.empty()) {
    usage(std::cerr);
    return EXIT_BAD_CASE;
  }

  CaseSettings settings;
  std::string error;
  if (!read_case_file(case_arg, settings, error)) {
    std::cerr << "keldranor-run: " << error << "\n";
    return EXIT_BAD_CASE;
  }

  std::error_code ec;
  fs::path run_dir = output.empty() ? fs::current_path(ec) : fs::path(output);
  // The error code is not tested here, because the is_directory check below decides whether the
  // folder can be used, whether it was just created or already there.
  if (!output.empty()) fs::create_directories(run_dir, ec);
  // Made absolute while the starting folder is still current; after the change of folder below, a
  // relative path would point elsewhere.
  run_dir = fs::absolute(run_dir, ec).lexically_normal();
  if (!fs::is_directory(run_dir, ec)) {
    std::cerr << "keldranor-run: cannot use the output folder " << run_dir.string() << "\n";
    return EXIT_NO_LIBRARY;
  }
  // A path with a folder in it is made absolute; a bare name is left to the loader's search.
  if (fs::path(library).has_parent_path()) {
    library = fs::absolute(library, ec).lexically_normal().string();
  }

  std::string wind_name, turbine_name;
  if (!host_file_name(settings.wind_file, run_dir, wind_name)) {
    std::cerr << "keldranor-run: " << case_arg << ": WIND: " << settings.wind_file.string()
              << " does not fit the host's 120-character file name, not even relative to "
              << run_dir.string() << "\n";
    return EXIT_BAD_CASE;
  }
  if (!host_file_name(settings.turbine_file, run_dir, turbine_name)) {
    std::cerr << "keldranor-run: " << case_arg << ": TURBINE: " << settings.turbine_file.string()
              << " does not fit the host's 120-character file name, not even relative to "
              << run_dir.string() << "\n";
    return EXIT_BAD_CASE;
  }

  HostArrays host;
  if (!host_arrays_init(host, settings, wind_name, turbine_name, settings.result_file)) {
    std::cerr << "keldranor-run: a file name does not fit its 120-character field\n";
    return EXIT_BAD_CASE;
  }

  std::string load_error;
  void* handle = load_library(library, load_error);
  if (handle == nullptr) {
    std::cerr << "keldranor-run: cannot load the library " << library << ": " << load_error << "\n";
    return EXIT_NO_LIBRARY;
  }
  // The cast checks nothing: gfexfo_fn has to match the routine's real argument list, or the call
  // goes wrong at run time.
  auto* gfexfo = reinterpret_cast<gfexfo_fn*>(find_routine(handle, "gfexfo_", load_error));
  if (gfexfo == nullptr) {
    std::cerr << "keldranor-run: " << library << " does not export gfexfo_\n";
    return EXIT_NO_LIBRARY;
  }

  // Comes after the case file and the library have been found from the starting folder, and before
  // the first call, because a relative name from host_file_name holds only from run_dir.
  fs::current_path(run_dir, ec);
  if (ec) {
    std::cerr << "keldranor-run: cannot work in " << run_dir.string() << ": " << ec.message()
              << "\n";
    return EXIT_NO_LIBRARY;
  }

  RunRecord run;
  // The record keeps a pointer, so settings must outlive run and its summary.
  run.settings = &settings;
  run.library = library;
  run.run_dir = run_dir;
  print_run_header(std::cout, run);
  std::cout.flush();

  BodyState state;
  for (std::int64_t k = 0; k < settings.steps; ++k) {
    // Multiplied rather than summed up, so rounding errors do not pile up over a long run: with dt
    // = 0.05, step index 200 is at t = 10.
    const double t = double(k) * settings.dt;
    body_state_at(settings.motion, t, state);
    const std::int32_t ifirst = k == 0 ? 1 : 0;
    // Runs irepeat + 1 times with the same time and body state: once for 0, twice for 1. The
    // repeats of the first step still carry ifirst = 1.
    for (std::int32_t repeat = 0; repeat <= settings.irepeat; ++repeat) {
      host_arrays_set_step(host, settings, t, state, ifirst, repeat);
      host_call(gfexfo, host);
      if (host.ierr != 0) {
        // Pushes out the pending normal output first, so that the message follows it when both
        // streams go to one terminal.
        std::cout.flush();
        std::cerr << "keldranor-run: the library reported failure (IERR = " << host.ierr << ") "
                  << (k == 0 ? std::string("on its first call, which reads the input files")
                             : "at step " + std::to_string(k + 1))
                  << ", t = " << format_fixed(t, 0, 3) << " s"
                  << (repeat ? " (the repeated call)" : "") << ";\n  ";
        const fs::path result = run_dir / settings.result_file;
        if (fs::exists(result, ec)) {
          std::cerr << "its messages above, and in the result file " << result.string()
                    << ", say why\n";
        } else {
          std::cerr << "its messages above say why; it wrote no result file\n";
        }
        return EXIT_LIBRARY_FAILED;
      }
      // Tested before the values are added up, since one NaN would spoil the statistics and make
      // the comparison of repeats meaningless.
      if (!finite_loads(host)) {
        std::cout.flush();
        std::cerr << "keldranor-run: the library returned a load that is not a finite number "
                     "at step "
                  << k + 1 << ", t = " << format_fixed(t, 0, 3) << " s, with IERR = 0\n";
        return EXIT_LIBRARY_FAILED;
      }
      // Only a step's first call enters the statistics, so repeats do not give a step extra
      // weight. Its loads are kept as the reference for the repeats that follow.
      if (repeat == 0) {
        for (int i = 0; i < 6; ++i) run.loads[i].add(host.fext[i]);
        // Counts entries, not steps: a single step can add up to three.
        for (int i = 6; i < 9; ++i) {
          if (host.fext[i] != 0.0f) ++run.nonzero_tail;
        }
        for (int i = 0; i < 6; ++i) run.first_call[i] = host.fext[i];
      } else {
        ++run.repeats;
        for (int i = 0; i < 6; ++i) {
          // An exact comparison, without tolerance. The break makes a repeat count once, however
          // many of its six loads differ.
          if (host.fext[i] != run.first_call[i]) {
            ++run.repeats_differing;
            break;
          }
        }
      }
    }
    ++run.steps_done;
  }
  // The first step is at t = 0, so 100 steps of 0.1 s end at 9.9 s, not 10 s.
  run.t_last = double(settings.steps - 1) * settings.dt;

  std::cout.flush();
  std::fflush(stdout);
  print_summary(std::cout, run);
  std::cout.flush();
  return 0;
}
