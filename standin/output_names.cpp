/*
 * Compares the paths a run would write with those it reads and words the first clash as a one-line
 * message. output_collision gathers the inputs that the settings put in use and the fixed outputs
 * in the run folder, then checks the result file against both lists, and last the fixed outputs
 * against the inputs. That order decides which message appears when there are several clashes.
 */
#include "output_names.hpp"

#include "path_text.hpp"
#include "file_guard.hpp"

#include <vector>

namespace keldranor::standin {
namespace {

namespace fs = std::filesystem;

// A file to compare: `what` is the wording for the message, `path` the place that is tested.
struct Named {
  std::string what;
  fs::path path;
};

} // namespace

std::string output_collision(const CaseSettings& settings, const std::string& library,
                             const fs::path& run_dir) {
  const std::string case_name = settings.case_file.string();
  std::vector<Named> inputs = {{"the case file", settings.case_file},
                               {"the wind specification file (WIND)", settings.wind_file},
                               {"the turbine input file (TURBINE)", settings.turbine_file}};
  if (settings.motion_from_file)
    inputs.push_back({"the body motion file (MOTION)", settings.motion_table.file});
  if (settings.coupled) inputs.push_back({"the platform file (PLATFORM)", settings.platform.file});
  if (settings.coupled && settings.platform.has_wave)
    inputs.push_back({"the wave-force file (WAVE_FORCE)", settings.platform.wave.file});
  // A bare library name such as "x.dll" has no folder part and so gives no path to compare;
  // "./x.dll" has one and is checked.
  if (path_from_text(library).has_parent_path())
    inputs.push_back({"the library", path_from_text(library)});

  // An absolute result name replaces run_dir in the join. Normalizing turns "sub/../loads.csv"
  // into loads.csv in the run folder, so the clash shows even when `sub` does not exist.
  const fs::path result = (run_dir / settings.result_file).lexically_normal();
  // The library's traces and late result-channel lines, then the stand-in's own files.
  const std::vector<Named> fixed = {
      {"fort.98, the rotor-load trace", run_dir / "fort.98"},
      {"fort.99, the entry trace", run_dir / "fort.99"},
      {"fort.86, where the library writes result-file lines after the result file is closed",
       run_dir / "fort.86"},
      {std::string(LOADS_CSV), run_dir / LOADS_CSV},
      {std::string(LOADS_CSV) + PART_SUFFIX, run_dir / (std::string(LOADS_CSV) + PART_SUFFIX)},
      {std::string(SUMMARY_JSON), run_dir / SUMMARY_JSON},
      {std::string(SUMMARY_JSON) + PART_SUFFIX,
       run_dir / (std::string(SUMMARY_JSON) + PART_SUFFIX)},
      {std::string(LOADS_OUT), run_dir / LOADS_OUT},
      {std::string(LOADS_OUT) + PART_SUFFIX, run_dir / (std::string(LOADS_OUT) + PART_SUFFIX)},
      {std::string(LOADS_OUT) + PART_SUFFIX + "2",
       run_dir / (std::string(LOADS_OUT) + PART_SUFFIX + "2")},
      {std::string(CYCLES_BIN), run_dir / CYCLES_BIN},
      {std::string(CYCLES_BIN) + PART_SUFFIX, run_dir / (std::string(CYCLES_BIN) + PART_SUFFIX)},
      {std::string(CYCLES_BIN) + RANGES_SUFFIX,
       run_dir / (std::string(CYCLES_BIN) + RANGES_SUFFIX)}};

  // Messages about the result file point at the RESULT line of the case, the place where the name
  // can be changed.
  const std::string result_key =
      case_name + ":" + std::to_string(settings.result_line) + ": RESULT: " + result.string();
  for (const Named& in : inputs) {
    if (same_file(result, in.path)) {
      return result_key + " is " + in.what + " (" + in.path.string() +
             "); the run would write over it: give another result file name";
    }
  }
  for (const Named& out : fixed) {
    if (same_file(result, out.path)) {
      return result_key + " is " + out.what +
             ", another output of the run: give another result file name";
    }
  }
  // These output names are constants, so the advice here is another folder and the message carries
  // no line number. The fixed names differ from one another and need no check among themselves.
  for (const Named& out : fixed) {
    for (const Named& in : inputs) {
      if (same_file(out.path, in.path)) {
        return case_name + ": the output folder " + run_dir.string() + " holds " + in.what + " (" +
               in.path.string() + ") as " + out.path.filename().string() +
               ", which the run writes: give another output folder";
      }
    }
  }
  return "";
}

} // namespace keldranor::standin
