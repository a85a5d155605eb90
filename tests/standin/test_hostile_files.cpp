// keldranor-run against files that are not what they seem: FIFOs, devices and folders where a
// file is read or written, outputs that are inputs, a full disk, a file-size limit and a
// folder whose name is not UTF-8. Each is refused or reported, never hangs, never writes over
// an input, and never leaves a torn loads.csv or summary.json.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;
using namespace keldranor::test_support;

namespace {

// The library path is fixed at compile time, and the runner is looked for in the same folder, so
// the build has to put both there. SetUp stops each test when the runner is absent.
const fs::path LIBRARY = KELDRANOR_LIBRARY_PATH;
const fs::path RUNNER = fs::path(KELDRANOR_LIBRARY_PATH).parent_path() / "keldranor-run";
const fs::path EXAMPLES = fs::path(KELDRANOR_SOURCE_DIR) / "examples";

// A run that blocks on a FIFO never ends by itself: the runner stops it after this long, and
// the case fails on that. Far above the few tenths of a second these runs take.
constexpr unsigned HANG_LIMIT_SECONDS = 60;

// exit_status means something only when end.exited is true, so the tests assert that first.
// timed_out then tells a hang from death by a signal. out and err hold the whole console text.
struct Ran {
  ProcessEnd end;
  std::string out, err;
};

// Runs keldranor-run with `args` from `dir`, its console in files there.
Ran run_standin(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
  // The library option comes first and the caller's arguments follow. The console files sit in
  // `dir` beside the output folder, not in it, so a check that a refused run created no output
  // folder still holds.
  ProgramRun run;
  run.args = {RUNNER.string(), "--library", LIBRARY.string()};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.workdir = dir;
  run.out_file = dir / (name + ".out");
  run.err_file = dir / (name + ".err");
  run.time_limit_seconds = HANG_LIMIT_SECONDS;
  Ran r;
  r.end = run_program(run);
  r.out = read_file(run.out_file);
  r.err = read_file(run.err_file);
  return r;
}

// The notch example's inputs with a short run, from files in `dir`.
std::string short_case(const fs::path& dir, const std::string& extra = "") {
  // 20 s at 0.1 s gives the 200 steps that the trace_fifo case expects in its message. Other code
  // searches for these lines literally ("DURATION = 20\n", "RESULT = run.res", the WIND and
  // TURBINE lines), so a change of spacing or value here must be made there too. `extra` goes last
  // and brings its own line end.
  return "WIND = " + (dir / "wind.inp").string() + "\nTURBINE = " + (dir / "turbine.inp").string() +
         "\nRESULT = run.res\nDURATION = 20\nDT = 0.1\nHUBPOS = 0 0 90\n" + extra;
}

// The same case over 600 s: 6000 steps, some 8 MB of traces.
std::string replaced_duration(std::string text) {
  // The text must hold this line: with find returning npos, replace throws std::out_of_range, so a
  // changed short_case stops the test instead of quietly running the short case.
  const std::string from = "DURATION = 20\n";
  return text.replace(text.find(from), from.size(), "DURATION = 600\n");
}

// A body at rest, one row per second from 0 to 30 s, which covers the 20 s of the short case.
std::string motion_rows() {
  std::string m = "time,surge,sway,heave,roll,pitch,yaw\n";
  for (int j = 0; j <= 30; ++j) m += std::to_string(j) + ",0,0,0,0,0,0\n";
  return m;
}

// A loads.csv or summary.json is either absent or whole: every row ends, the summary closes.
void expect_whole_outputs(const fs::path& out, bool failed) {
  // An absent file passes. The regular-file test also keeps this check from opening a FIFO left
  // under the name, which would block the test itself, or a folder.
  if (fs::is_regular_file(out / "loads.csv")) {
    const std::string csv = read_file(out / "loads.csv");
    EXPECT_TRUE(!csv.empty() && csv.back() == '\n') << "loads.csv ends in a part of a row";
  }
  if (fs::is_regular_file(out / "summary.json")) {
    const std::string json = read_file(out / "summary.json");
    // The closing brace and line end are the last bytes of a complete summary, so a write cut
    // short anywhere before them shows here.
    EXPECT_TRUE(json.size() > 2 && json.substr(json.size() - 2) == "}\n") << "torn summary.json";
    // A whole summary can still mislead: after a failed run it must not report success.
    if (failed) {
      EXPECT_EQ(json.find("\"exit_status\": 0,"), std::string::npos) << "says 0";
    }
  }
}

// Each test works on copies of the example inputs in a scratch folder that is also the current
// directory, so a run that did write over an input would spoil a copy and not the source tree.
class StandinHostileFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(RUNNER)) << RUNNER << " is not built";
    // A child re-runs the test up to its turn in a folder of its own (support/child.hpp).
    dir_ = is_child_process() ? child_private_dir() : make_scratch_dir("standin-hostile");
    // Checked before anything is written or the directory is changed: with an empty dir_ the
    // copies below would land in the directory the tests were started from.
    ASSERT_FALSE(dir_.empty());
    origin_ = fs::current_path();
    fs::current_path(dir_);
    write_file(dir_ / "wind.inp", read_file(EXAMPLES / "notch" / "wind.inp"));
    write_file(dir_ / "turbine.inp", read_file(EXAMPLES / "notch" / "turbine.inp"));
  }
  void TearDown() override {
    std::error_code ec;
    // The directory is left before its tree is removed. The error_code form does not throw, which
    // matters when SetUp stopped early and origin_ is still empty.
    fs::current_path(origin_, ec);
    // A failed test keeps its folder for inspection, and a child leaves the removal to its parent.
    if (!is_child_process() && !HasFailure()) remove_tree(dir_);
  }
  fs::path dir_, origin_;
};

struct ReaderCase {
  const char* name;
  const char* role; // what the hostile file stands in for: "case", "MOTION", "WIND", "TURBINE"
  const char* kind; // "fifo", "device" or "folder"
  const char* message;
};

// Each case runs twice, with --check and as a plain run, and both must refuse with status 3, name
// the kind of file and leave no output folder. Opening a FIFO without a writer blocks and
// /dev/zero never ends, so a runner that simply read them would hit the time limit.
TEST_F(StandinHostileFiles, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  const ReaderCase cases[] = {
      {"case_fifo", "case", "fifo", "the case file is a FIFO (named pipe), not a regular file"},
      {"case_device", "case", "device", "the case file is a device, not a regular file"},
      {"case_folder", "case", "folder", "the case file is a folder, not a regular file"},
      {"motion_fifo", "MOTION", "fifo", "is a FIFO (named pipe), not a regular file"},
      {"motion_device", "MOTION", "device", "is a device, not a regular file"},
      {"motion_folder", "MOTION", "folder", "is a folder, not a regular file"},
      {"wind_fifo", "WIND", "fifo", "is a FIFO (named pipe), not a regular file"},
      {"turbine_device", "TURBINE", "device", "is a device, not a regular file"},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.kind, role = c.role;
    fs::path hostile = dir_ / (std::string(c.name) + ".in");
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(hostile.c_str(), 0600), 0);
    }
    if (kind == "folder") fs::create_directories(hostile / "inside");
    // The existing device is named instead of making a node, which would need privileges.
    if (kind == "device") hostile = "/dev/zero";
    fs::path case_file = dir_ / (std::string(c.name) + ".txt");
    if (role == "case") {
      // The hostile path is itself the case file, so nothing is written to it: writing to the FIFO
      // would block the test.
      case_file = hostile;
    } else if (role == "MOTION") {
      write_file(case_file, short_case(dir_, "MOTION = " + hostile.string() + "\n"));
    } else {
      std::string text = short_case(dir_);
      const std::string line = (role == "WIND" ? "WIND = " : "TURBINE = ") +
                               (dir_ / (role == "WIND" ? "wind.inp" : "turbine.inp")).string();
      // Only the one input line changes. For wind_fifo, "WIND = <dir>/wind.inp" becomes "WIND =
      // <dir>/wind_fifo.in", and the turbine file stays good, so the refusal can only be about the
      // wind file.
      text.replace(text.find(line), line.size(), role + " = " + hostile.string());
      write_file(case_file, text);
    }
    const fs::path out = dir_ / (std::string(c.name) + "_out");
    // "--run" is just a label for the messages and is not passed on: a run without --check is a
    // real run.
    for (const char* mode : {"--check", "--run"}) {
      std::vector<std::string> args = {"-o", out.string(), case_file.string()};
      if (std::string(mode) == "--check") args.insert(args.begin(), "--check");
      const Ran r = run_standin(dir_, c.name, args);
      ASSERT_TRUE(r.end.exited) << mode << (r.end.timed_out ? ": hung" : ": killed");
      EXPECT_EQ(r.end.exit_status, 3) << mode << "\n" << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << mode << "\n" << r.err;
      if (role != "case") {
        EXPECT_NE(r.err.find(role + ": "), std::string::npos) << r.err;
      }
      EXPECT_FALSE(fs::exists(out)) << mode;
    }
  }
}

// `message` is a part of the expected error text. Where it is empty the search matches at 0, so
// those cases rest on the status and the files.
struct WriterCase {
  const char* name;
  const char* result;   // the RESULT line's value; {dir} stands for the test's folder
  const char* place;    // the input that sits in the output folder under an output's name:
                        // "case:summary.json", "motion:loads.csv", or ""
  const char* prepared; // an output name made hostile before the run: "fifo:loads.csv" ...
  int status;
  const char* message;
};

TEST_F(StandinHostileFiles, OutputsNeverReplaceInputsOrBlock) {
  const WriterCase cases[] = {
      {"result_onto_case", "../result_onto_case.txt", "", "", 3,
       "RESULT: {dir}/result_onto_case.txt is the case file"},
      {"result_onto_wind", "{dir}/wind.inp", "", "", 3, "is the wind specification file (WIND)"},
      {"result_onto_motion", "{dir}/motion.csv", "", "", 3, "is the body motion file (MOTION)"},
      {"result_onto_hard_link", "{dir}/linked.res", "", "link", 3, "is the case file"},
      {"result_onto_loads", "loads.csv", "", "", 3, "is loads.csv, another output of the run"},
      {"result_onto_trace", "fort.98", "", "", 3, "is fort.98, the rotor-load trace"},
      {"case_as_summary", "run.res", "case:summary.json", "", 3,
       "holds the case file ({dir}/case_as_summary_out/summary.json) as summary.json, which the "
       "run writes"},
      {"motion_as_loads", "run.res", "motion:loads.csv", "", 3,
       "holds the body motion file (MOTION) ({dir}/motion_as_loads_out/loads.csv) as loads.csv"},
      // Output names that something else holds: taken over afresh, or refused by name.
      {"loads_fifo", "run.res", "", "fifo:loads.csv", 0, ""},
      {"summary_part_fifo", "run.res", "", "fifo:summary.json.part", 0, ""},
      {"trace_fifo", "run.res", "", "fifo:fort.98", 4, "fort.98 holds 0 lines for 200 steps"},
      {"loads_folder", "run.res", "", "folder:loads.csv", 4, "/loads.csv: "},
      {"table_folder", "run.res", "", "folder:loads.out", 4, "/loads.out: "},
      {"cycles_folder", "run.res", "", "folder:cycles.bin", 4, "/cycles.bin: "},
      {"result_onto_cycles", "cycles.bin", "", "", 3, "is cycles.bin, another output of the run"},
  };
  const auto expand = [&](std::string s) {
    for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;)
      s.replace(at, 5, dir_.string());
    return s;
  };
  write_file(dir_ / "motion.csv", motion_rows());
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string place = c.place, prepared = c.prepared;
    const fs::path out = dir_ / (std::string(c.name) + "_out");
    fs::path case_file = dir_ / (std::string(c.name) + ".txt");
    fs::path motion = dir_ / "motion.csv";
    if (place == "case:summary.json") case_file = out / "summary.json";
    if (place == "motion:loads.csv") motion = out / "loads.csv";
    if (!place.empty()) {
      fs::create_directories(out);
      write_file(motion, motion_rows());
    }
    const std::string text = short_case(dir_, "MOTION = " + motion.string() + "\n");
    std::string with_result = text;
    with_result.replace(with_result.find("RESULT = run.res"), 16, "RESULT = " + expand(c.result));
    write_file(case_file, with_result);
    if (prepared == "link") fs::create_hard_link(case_file, dir_ / "linked.res");
    if (prepared.rfind("fifo:", 0) == 0 || prepared.rfind("folder:", 0) == 0) {
      fs::create_directories(out);
      const fs::path name = out / prepared.substr(prepared.find(':') + 1);
      if (prepared[0] == 'f' && prepared[1] == 'i')
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      else
        fs::create_directories(name / "inside");
    }
    const std::string before = read_file(case_file), motion_before = read_file(motion);
    const Ran r = run_standin(dir_, c.name, {"-o", out.string(), case_file.string()});
    ASSERT_TRUE(r.end.exited) << (r.end.timed_out ? "hung" : "killed");
    EXPECT_EQ(r.end.exit_status, c.status) << r.err;
    EXPECT_NE(r.err.find(expand(c.message)), std::string::npos) << r.err;
    EXPECT_EQ(read_file(case_file), before);
    EXPECT_EQ(read_file(motion), motion_before);
    EXPECT_EQ(read_file(dir_ / "wind.inp"), read_file(EXAMPLES / "notch" / "wind.inp"));
    if (c.status == 3 && place.empty()) {
      EXPECT_FALSE(fs::exists(out)) << "written before refusal";
    }
    if (c.status == 0) {
      EXPECT_TRUE(fs::is_regular_file(out / "loads.csv"));
      EXPECT_TRUE(fs::is_regular_file(out / "summary.json"));
      EXPECT_EQ(read_file(out / "loads.csv").find("time [s],repeat"), 0u);
    }
    if (place.empty()) expect_whole_outputs(out, c.status != 0);
  }
}

TEST_F(StandinHostileFiles, AFolderNameThatIsNotUtf8GivesValidJson) {
  // "café" in Latin-1: the byte 0xE9 alone is no UTF-8. summary.json writes it as the
  // character of its Latin-1 reading, with the path's bytes in hex beside it, and a valid
  // UTF-8 name stays as it is.
  const fs::path latin1 = dir_ / "caf\xe9";
  const fs::path utf8 = dir_ / "caf\xc3\xa9";
  for (const fs::path& folder : {latin1, utf8}) {
    fs::create_directories(folder);
    write_file(folder / "case.txt", short_case(dir_));
    const Ran r = run_standin(dir_, "utf8",
                              {"-o", (folder / "out").string(), (folder / "case.txt").string()});
    ASSERT_TRUE(r.end.exited);
    ASSERT_EQ(r.end.exit_status, 0) << r.err;
    const std::string json = read_file(folder / "out" / "summary.json");
    const bool is_latin1 = folder == latin1;
    const std::string shown = is_latin1 ? "caf\\u00e9" : "caf\xc3\xa9";
    EXPECT_NE(json.find("\"case\": \"" + (dir_ / shown / "case.txt").string() + "\""),
              std::string::npos)
        << json.substr(0, 300);
    if (is_latin1) {
      EXPECT_EQ(json.find('\xe9'), std::string::npos) << "a raw Latin-1 byte";
      // The bytes themselves beside each path that is not UTF-8, so that it can be rebuilt.
      for (const auto& [key, path] : {std::pair<std::string, fs::path>{"case", folder / "case.txt"},
                                      {"output_folder", folder / "out"}}) {
        std::string hex;
        for (const unsigned char b : path.string()) {
          const char digits[] = "0123456789abcdef";
          hex += digits[b >> 4];
          hex += digits[b & 15];
        }
        EXPECT_NE(json.find("\"" + key + "_bytes\": \"" + hex + "\""), std::string::npos)
            << key << ": " << json.substr(0, 400);
      }
    } else {
      EXPECT_EQ(json.find("_bytes\""), std::string::npos) << "bytes of a UTF-8 path";
    }
  }
}

TEST_F(StandinHostileFiles, ValuesSinglePrecisionCannotStepWithAreRefusedNamingTheKey) {
  struct Case {
    const char* values; // replace DURATION = 20 and DT = 0.1
    const char* message;
  };
  const std::vector<Case> cases = {
      {"DURATION = 20\nDT = 1e-46\n", ":5: DT: 1e-46 is 0 in single precision"},
      {"DURATION = 20\nDT = 1e-40\n", ":5: DT: 1e-40 is a subnormal number"},
      {"DURATION = 1e-300\nDT = 0.1\n", ":4: DURATION: 1e-300 is 0 in single precision"},
      {"DURATION = 20\nDT = 0.1\nRHO = 1e-39\n", ":6: RHO: 1e-39 is a subnormal number"},
      {"DURATION = 20\nDT = 0.1\nPITCH = 2 1e-45\n",
       ":6: PITCH: the period 1e-45 is a subnormal number"},
      {"DURATION = 20000\nDT = 0.001\n",
       ":5: DT: steps of 0.001 s are shorter than the spacing of single-precision times at the "
       "run's end, t = 20000 s, where they lie 0.00195312 s apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    std::string text = short_case(dir_);
    text.replace(text.find("DURATION = 20\nDT = 0.1\n"), 23, c.values);
    write_file(dir_ / "tiny.txt", text);
    const Ran r = run_standin(dir_, "tiny", {"-o", (dir_ / "tiny").string(), "tiny.txt"});
    ASSERT_TRUE(r.end.exited);
    EXPECT_EQ(r.end.exit_status, 3) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A step of a few spacings runs, warned of.
  std::string text = short_case(dir_);
  text.replace(text.find("DURATION = 20\nDT = 0.1\n"), 23, "DURATION = 1000\nDT = 0.005\n");
  write_file(dir_ / "few.txt", text);
  const Ran r = run_standin(dir_, "few", {"-o", (dir_ / "few").string(), "few.txt"});
  ASSERT_TRUE(r.end.exited);
  EXPECT_EQ(r.end.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("Warning: steps of 0.005 s are 81.9 spacings of single-precision times"),
            std::string::npos)
      << r.out;
}

TEST_F(StandinHostileFiles, ACheckInADeepFolderPassesWhatTheRunThereRuns) {
  // Inputs whose absolute names pass the host's 120 characters: the run passes them relative
  // to its output folder, and the check must reach them by the same names.
  fs::path deep = dir_;
  while (deep.string().size() < 130) deep /= "deeper-folder";
  struct Case {
    const char* name;
    fs::path inputs; // where the wind and turbine files lie
  };
  const std::vector<Case> cases = {{"beside the output folder", deep},
                                   {"inside the output folder", deep / "out"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(deep / "out");
    fs::create_directories(c.inputs);
    write_file(c.inputs / "wind.inp", read_file(dir_ / "wind.inp"));
    write_file(c.inputs / "turbine.inp", read_file(dir_ / "turbine.inp"));
    write_file(deep / "case.txt", short_case(c.inputs));
    const std::string out = (deep / "out").string(), case_file = (deep / "case.txt").string();
    const Ran checked = run_standin(dir_, "deep", {"--check", "-o", out, case_file});
    ASSERT_TRUE(checked.end.exited);
    EXPECT_EQ(checked.end.exit_status, 0) << checked.err;
    EXPECT_EQ(checked.out, case_file + ": ok\n");
    for (const auto& entry : fs::directory_iterator(deep)) {
      EXPECT_EQ(entry.path().filename().string().find(".out.check-"), std::string::npos)
          << "the check's folder stays behind";
    }
    const Ran ran = run_standin(dir_, "deep", {"-o", out, case_file});
    ASSERT_TRUE(ran.end.exited);
    EXPECT_EQ(ran.end.exit_status, 0) << ran.err;
  }
}

class StandinFullDisk : public StandinHostileFiles {};

// Fills the file system of `folder` with a file there, up to its last byte.
void fill_disk(const fs::path& folder) {
  std::FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
  if (filler == nullptr) return;
  const std::vector<char> block(1 << 16, 'x');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {}
  while (std::fwrite(block.data(), 1, 1, filler) == 1) {}
  std::fclose(filler);
}

TEST_F(StandinFullDisk, AFullDiskEndsTheRunNamingTheFileAndLeavesNoTornOutput) {
  const fs::path mount = dir_ / "small";
  fs::create_directories(mount);
  const std::string cmd = "mount -t tmpfs -o size=300k tmpfs '" + mount.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount permission)";
  }
  // 600 s cannot fit 300 kB: refused before a file is written, with the estimate.
  write_file(dir_ / "long.txt", replaced_duration(short_case(dir_)));
  const Ran refused =
      run_standin(dir_, "full", {"-o", (mount / "out").string(), (dir_ / "long.txt").string()});
  const bool folder_made = fs::exists(mount / "out");
  std::system(("umount '" + mount.string() + "'").c_str());
  ASSERT_TRUE(refused.end.exited);
  EXPECT_EQ(refused.end.exit_status, 4) << refused.err;
  EXPECT_NE(refused.err.find("the outputs of 6000 steps can take up to 13 MB (fort.98 7.7 MB"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("has 307 kB free"), std::string::npos) << refused.err;
  EXPECT_FALSE(folder_made) << "the refused run made its output folder";

  // A disk that another writer fills while the run goes: the run ends at the write that fails.
  const std::string big = "mount -t tmpfs -o size=40m tmpfs '" + mount.string() + "'";
  ASSERT_EQ(std::system(big.c_str()), 0);
  std::string text = short_case(dir_);
  text.replace(text.find("DURATION = 20\n"), 14, "DURATION = 1500\n");
  write_file(dir_ / "longer.txt", text);
  Ran r;
  std::thread run([&] {
    r = run_standin(dir_, "full", {"-o", (mount / "out").string(), (dir_ / "longer.txt").string()});
  });
  for (int i = 0; i < 2000 && !fs::exists(mount / "out" / "fort.98"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fill_disk(mount);
  run.join();
  fs::remove(mount / "filler");
  const std::string left_loads = read_file(mount / "out" / "loads.csv");
  expect_whole_outputs(mount / "out", true);
  std::vector<std::string> parts;
  for (const auto& entry : fs::directory_iterator(mount / "out")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".part") != std::string::npos || name.find(".ranges") != std::string::npos) {
      parts.push_back(name);
    }
  }
  std::system(("umount '" + mount.string() + "'").c_str());
  ASSERT_TRUE(r.end.exited);
  EXPECT_EQ(r.end.exit_status, 4) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find((mount / "out").string()), std::string::npos) << r.err;
  EXPECT_TRUE(parts.empty()) << "a temporary stays behind: " << parts.front();
}

class StandinFileSizeLimit : public StandinHostileFiles {};

TEST_F(StandinFileSizeLimit, AFileSizeLimitEndsTheRunNamingTheFileAndLeavesNoTornOutput) {
  // 40 kB: the summary (2 kB) fits, the traces and loads.csv of 6000 steps do not.
  constexpr rlim_t LIMIT = 40 * 1024;
  write_file(dir_ / "long.txt", replaced_duration(short_case(dir_)));
  // By default SIGXFSZ kills the process that passes the limit; when ignored, the write fails with
  // EFBIG instead. The runner inherits either setting and must end with status 4 in both.
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ default");
    const std::string out = ignored ? "ignored" : "default";
    // The limit is set in a child because an unprivileged process cannot raise its hard limit
    // again, and the test process still has to write files afterwards. The runner inherits it from
    // the child.
    const ChildOutcome child = run_in_child([&] {
      const struct rlimit limit = {LIMIT, LIMIT};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
      // The parent's checks below look under its own dir_, whereas the child's dir_ is a private
      // folder, so the current directory is used here.
      const fs::path here = fs::current_path();
      const Ran r =
          run_standin(here, out, {"-o", (here / out).string(), (here / "long.txt").string()});
      // Death by a signal is passed on as 100 plus its number, for example 109 for signal 9, which
      // cannot be mistaken for the expected 4.
      leave_child(r.end.exited ? r.end.exit_status : 100 + r.end.signal);
    });
    ASSERT_TRUE(child.exited);
    const std::string err = read_file(dir_ / (out + ".err"));
    EXPECT_EQ(child.exit_status, 4) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_NE(err.find((dir_ / out / "loads.csv").string() + ": File too large"), std::string::npos)
        << err;
    expect_whole_outputs(dir_ / out, true);
    // expect_whole_outputs accepts a missing summary; this line does not. The summary fits under
    // the limit, so it must be there and carry the failure status.
    EXPECT_NE(read_file(dir_ / out / "summary.json").find("\"exit_status\": 4,"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / out / "loads.csv.part"));
  }
}

} // namespace

#endif // _WIN32
