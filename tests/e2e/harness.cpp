/*
 * Runs a scenario in a child process and hands its outcome back to the parent. Parent and child
 * both come through run_scenario, and support::next_child decides whether this process must replay
 * an earlier outcome, make the library calls itself, or prepare and start the child. The parent
 * lays out a root directory with the input files in "run" below it, starts the child and then
 * reads back its console, notes and call log. The child changes into "run", loads the library,
 * makes the calls in order and exits, so run_child does not return to the test. Each collected
 * outcome is recorded, because a later child of the same test needs it to follow the test's code
 * to its own scenario.
 */
#include "e2e/harness.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "keldranor.h"
#include "library_loader.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
namespace support = keldranor::test_support;

constexpr unsigned CHILD_TIME_LIMIT_S = 120; // a hung child is killed rather than waited for
constexpr int HARNESS_FAILURE_EXIT = 120;

// What the child leaves for the parent, next to the scenario's working directory: one record
// per call, written as soon as the call returns so that a child that dies keeps them.
constexpr const char* CALLS_FILE = "calls.bin";
constexpr const char* NOTES_FILE = "notes.txt";
constexpr const char* ERROR_FILE = "harness-error.txt";

std::FILE* g_notes = nullptr; // valid in the child while a scenario runs

// The library under test, as the host's loader is given it.
std::string library_path() { return KELDRANOR_LIBRARY_PATH; }

// Host arrays: every entry the library must not read holds a value that would show up
// (NaN, or an absurd integer) if it did.
constexpr std::int32_t UNREAD_INT = INT32_MIN;
const float UNREAD_REAL = std::numeric_limits<float>::quiet_NaN();

// run_child fills entries up to 0-based 11 of ICALL, 4 of RCALL and 717 of IWORK, so the lengths
// must stay above these.
constexpr int ICALL_LENGTH = 20;
constexpr int RCALL_LENGTH = 10;
constexpr int IWORK_LENGTH = 1000;

[[noreturn]] void fail_child(const std::string& text) {
  support::write_file(ERROR_FILE, text);
  support::leave_child(HARNESS_FAILURE_EXIT);
}

// In the child: the scenario's calls, in the working directory "run" below the root.
[[noreturn]] void run_child(const Scenario& sc) {
  support::enter_child_place(); // the root, with the console on its two files
  // Both logs are opened before the change into "run", so they land in the root and do not show up
  // among the files that RunResult::files() lists.
  std::FILE* calls = std::fopen(CALLS_FILE, "wb");
  g_notes = std::fopen(NOTES_FILE, "wb");
  if (calls == nullptr || g_notes == nullptr) fail_child("cannot write the call log");
  // Without a buffer each fwrite reaches the file at once. Records held in a stdio buffer would be
  // lost if a later call killed the process.
  std::setvbuf(calls, nullptr, _IONBF, 0);
  std::setvbuf(g_notes, nullptr, _IONBF, 0);
  std::error_code ec;
  // The host's file names are relative, so the working directory must be "run" before the first
  // call.
  fs::current_path("run", ec);
  if (ec) fail_child("cannot enter the working directory");

  std::string load_error;
  void* lib = keldranor::standin::load_library(library_path(), load_error);
  if (lib == nullptr) fail_child("cannot load the library: " + load_error);
  auto* gfexfo =
      reinterpret_cast<gfexfo_fn*>(keldranor::standin::find_routine(lib, "gfexfo_", load_error));
  if (gfexfo == nullptr) fail_child("gfexfo_ not found: " + load_error);

  // The start entry is 1-based: 1001 gives 1000, so body 1 has its translational acceleration in
  // RWORK[1000..1002] and its angular one in RWORK[1003..1005], and body 2 starts at 1006. A start
  // of 0 or less is allowed in a scenario, and the max below keeps the array's size positive then.
  const int accel0 = sc.accel_start - 1;
  std::vector<float> RWORK(static_cast<std::size_t>(std::max(accel0, 0) + 6 * MAX_BODIES + 64),
                           UNREAD_REAL);
  std::vector<std::int32_t> IWORK(IWORK_LENGTH, UNREAD_INT);
  IWORK[717] = sc.accel_start;
  std::string filnam = filnam_block(sc.names);
  // A plain character block without a terminating null. It and IWORK are set up once and serve all
  // calls, unlike the arrays filled inside the loop.
  std::vector<char> FILNAM(filnam.begin(), filnam.end());

  for (const HostCall& c : sc.calls) {
    if (c.before) c.before();
    // The argument arrays are built anew for each call, so nothing an earlier call left in them
    // can reach the next one. Indices are 0-based here: ICALL[1] is the host's ICALL(2).
    std::int32_t ICALL[ICALL_LENGTH];
    std::fill(std::begin(ICALL), std::end(ICALL), UNREAD_INT);
    ICALL[1] = c.MODE;
    ICALL[2] = c.IBODY;
    ICALL[5] = c.IFIRST;
    ICALL[11] = c.IREPEAT;
    float RCALL[RCALL_LENGTH];
    std::fill(std::begin(RCALL), std::end(RCALL), UNREAD_REAL);
    RCALL[0] = c.TSIM;
    RCALL[1] = c.DTSIM;
    RCALL[4] = c.RHO;
    float HUBPOS[3] = {c.HUBPOS[0], c.HUBPOS[1], c.HUBPOS[2]};
    std::int32_t ICOORD = c.ICOORD;
    float BODYMOT[12 * MAX_BODIES];
    float TRANSF[9 * MAX_BODIES];
    float VELLOC[6 * MAX_BODIES];
    std::fill(std::begin(BODYMOT), std::end(BODYMOT), UNREAD_REAL);
    std::fill(std::begin(TRANSF), std::end(TRANSF), UNREAD_REAL);
    std::fill(std::begin(VELLOC), std::end(VELLOC), UNREAD_REAL);
    // Refilled for each call, so a call with fewer bodies finds NaN in the blocks of the absent
    // ones instead of the previous call's accelerations.
    std::fill(RWORK.begin(), RWORK.end(), UNREAD_REAL);
    for (int b = 0; b < c.nbodies; ++b) {
      const BodyMotion& m = c.bodies[static_cast<std::size_t>(b)];
      for (int k = 0; k < 3; ++k) {
        // A body owns 12 entries of BODYMOT, with its velocity at offset 6, and 6 entries of
        // VELLOC, with its angular velocity at offset 3. For the second body (b = 1) these are
        // BODYMOT[18..20] and VELLOC[9..11].
        BODYMOT[12 * b + 6 + k] = m.velocity[static_cast<std::size_t>(k)];
        VELLOC[6 * b + 3 + k] = m.angular_velocity[static_cast<std::size_t>(k)];
        if (accel0 < 0) continue; // an index in front of RWORK: there is no block to fill
        RWORK[static_cast<std::size_t>(accel0 + 6 * b + k)] =
            m.acceleration[static_cast<std::size_t>(k)];
        RWORK[static_cast<std::size_t>(accel0 + 6 * b + 3 + k)] =
            m.angular_acceleration[static_cast<std::size_t>(k)];
      }
      for (int k = 0; k < 9; ++k) TRANSF[9 * b + k] = m.TRANSF[static_cast<std::size_t>(k)];
    }
    float FEXT[9];
    // Starting from NaN exposes a load the library leaves unwritten: NaN compares unequal to
    // everything, so a check for zero fails too.
    std::fill(std::begin(FEXT), std::end(FEXT), UNREAD_REAL);
    std::int32_t IERR = c.IERR_IN;

    // Positions the host fills but the library never reads are handed over as null.
    gfexfo(nullptr, RWORK.data(), nullptr, IWORK.data(), ICALL, RCALL, nullptr, nullptr, nullptr,
           nullptr, HUBPOS, nullptr, nullptr, nullptr, &ICOORD, nullptr, nullptr, nullptr, nullptr,
           FILNAM.data(), BODYMOT, TRANSF, VELLOC, FEXT, &IERR);

    // The record goes out as raw bytes. Parent and child are the same program, so both agree on
    // the layout of CallRecord, which must stay trivially copyable.
    CallRecord r;
    std::memcpy(r.FEXT, FEXT, sizeof FEXT);
    r.IERR = IERR;
    std::fwrite(&r, sizeof r, 1, calls);
  }
  // The host ends normally: exit handlers run, as they would for the host.
  std::exit(0);
}

// Scenario directories of the running test; removed when it passes, kept for inspection
// (and named) when it fails.
std::vector<std::string>& pending_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

// The decision waits for the end of the test because checks made after run_scenario has returned
// can still fail it. All directories of one test are kept or removed together, and the list is
// cleared so that the next test starts with none.
class DirectoryKeeper : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    for (const std::string& d : pending_dirs()) {
      if (info.result()->Failed()) {
        std::fprintf(stderr, "scenario directory kept: %s\n", d.c_str());
      } else {
        // With an error code remove_all does not throw when a file cannot be deleted.
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
      }
    }
    pending_dirs().clear();
  }
};

// The initialiser runs before main, which registers the listener without any call from the tests.
// GoogleTest takes ownership of the appended object and deletes it.
const bool g_keeper_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DirectoryKeeper);
  return true;
}();

// A scenario's outcome, kept for the later children of the test (see support/child.hpp).
void record(const RunResult& r, const std::string& calls) {
  // The fields carry no names, so their order and kinds must match the reads in replayed one for
  // one. The calls are stored as the bytes of the log file.
  support::OutcomeWriter w;
  w.put(r.exited ? 1 : 0);
  w.put(r.exit_status);
  w.put(r.signal);
  w.put(r.harness_error);
  w.put(r.notes);
  w.put(r.stdout_text);
  w.put(r.stderr_text);
  w.put(calls);
  w.put(r.run_dir);
  support::record_outcome(w.bytes());
}

// Rebuilds the result from the recorded bytes, so a child sees the same values as the parent did
// and takes the same branches. It adds nothing to pending_dirs: the directory stays the parent's
// to remove.
RunResult replayed(int index) {
  support::OutcomeReader in(support::replayed_outcome(index));
  RunResult r;
  r.exited = in.get_int() != 0;
  r.exit_status = static_cast<int>(in.get_int());
  r.signal = static_cast<int>(in.get_int());
  r.harness_error = in.get_text();
  r.notes = in.get_text();
  r.stdout_text = in.get_text();
  r.stderr_text = in.get_text();
  const std::string calls = in.get_text();
  r.calls.resize(calls.size() / sizeof(CallRecord));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!r.calls.empty())
    std::memcpy(r.calls.data(), calls.data(), r.calls.size() * sizeof(CallRecord));
  r.run_dir = in.get_text();
  return r;
}

} // namespace

// Looks at the directory at the time of the call, as do file and files, so these work only until
// the end of the test, when a passing test's directories are removed.
bool RunResult::has_file(const std::string& name) const {
  return support::file_exists(fs::path(run_dir) / name);
}

std::string RunResult::file(const std::string& name) const {
  return support::read_file(fs::path(run_dir) / name);
}

std::vector<std::string> RunResult::files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(run_dir)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order. Sorting lets a test compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult run_scenario(const Scenario& scenario) {
  RunResult result;
  int index = 0;
  switch (support::next_child(index)) {
  case support::ChildTurn::other: return replayed(index);
  // run_child is declared noreturn, so control cannot fall through into the parent's case.
  case support::ChildTurn::this_one: run_child(scenario);
  case support::ChildTurn::parent: break;
  }
  const fs::path root = support::make_scratch_dir("keldranor-e2e");
  if (root.empty()) {
    result.harness_error = "cannot create the scenario directory";
    return result;
  }
  // Registered before the child starts, so the directory is cleaned up or named however the run
  // ends.
  pending_dirs().push_back(root.string());
  const fs::path run = root / "run";
  std::error_code ec;
  fs::create_directory(run, ec);
  result.run_dir = run.string();
  for (const InputFile& f : scenario.files) write_file((run / f.name).string(), f.content);

  support::ChildPlace place;
  place.dir = root;
  place.out_file = root / "stdout.txt";
  place.err_file = root / "stderr.txt";
  place.time_limit_seconds = CHILD_TIME_LIMIT_S;
  const keldranor::test_support::ProcessEnd end = support::start_child(index, place);
  if (!end.started) result.harness_error = "cannot start the child";
  if (end.timed_out) result.harness_error = "the child was killed after the time limit";
  result.exited = end.exited;
  result.exit_status = end.exit_status;
  result.signal = end.signal;
  // A message found here replaces the two set above, as it is closer to the cause.
  const std::string error = support::read_file(root / ERROR_FILE);
  if (!error.empty()) result.harness_error = error;
  result.notes = support::read_file(root / NOTES_FILE);
  const std::string calls = support::read_file(root / CALLS_FILE);
  // The division drops an incomplete last record: with records of 40 bytes, a log of 100 bytes
  // gives two calls.
  result.calls.resize(calls.size() / sizeof(CallRecord));
  if (!result.calls.empty())
    std::memcpy(result.calls.data(), calls.data(), result.calls.size() * sizeof(CallRecord));
  result.stdout_text = support::read_file(place.out_file);
  result.stderr_text = support::read_file(place.err_file);
  record(result, calls);
  return result;
}

// Has no effect in the parent, where g_notes stays null.
void note(const std::string& line) {
  if (g_notes == nullptr) return;
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), g_notes);
}

#ifdef _WIN32

std::vector<std::string> open_regular_files() {
  // The library's channels are C runtime descriptors: ask each one for its file.
  std::vector<std::string> paths;
  // Descriptors 0 to 2 are the standard streams, so the search starts behind them.
  for (int fd = 3; fd < 2048; ++fd) {
    const intptr_t h = _get_osfhandle(fd);
    if (h == -1 || GetFileType(reinterpret_cast<HANDLE>(h)) != FILE_TYPE_DISK) continue;
    char name[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleA(reinterpret_cast<HANDLE>(h), name, sizeof name, 0);
    // On success n is the length without the terminating null. When the buffer is too small it is
    // the size needed, so a value of sizeof name or more means that no path was stored.
    if (n == 0 || n >= sizeof name) continue;
    std::string path(name, n);
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

#else

std::vector<std::string> open_regular_files() {
  std::vector<std::string> paths;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return paths;
  // Listing the directory opens a descriptor that appears in the listing itself, so it is left
  // out.
  const int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] == '.' || fd == own) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink does not terminate the text, so the path is built from the returned length.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) paths.emplace_back(target, static_cast<std::size_t>(n));
  }
  closedir(d);
  std::sort(paths.begin(), paths.end());
  return paths;
}

#endif

std::string filnam_block(const FileNames& names) {
  // The order of the three names is part of the host's interface: wind, turbine, result, each at a
  // multiple of 120 characters.
  return support::filnam_block(names.wind, names.turbine, names.result);
}

// Inner empty lines are kept, while a final '\n' adds none: "a\n\nb\n" gives "a", "" and "b". An
// empty text gives no lines at all.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

} // namespace e2e
