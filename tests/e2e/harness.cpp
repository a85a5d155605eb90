#include "e2e/harness.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The host's view of the routine: 25 addresses, nothing returned.
using EntryRoutine = void(void*, float*, void*, std::int32_t*, std::int32_t*, float*, void*, void*,
                          void*, void*, float*, void*, void*, void*, std::int32_t*, void*, void*,
                          void*, void*, char*, float*, float*, float*, float*, std::int32_t*);

constexpr int MAX_CALLS = 20000;
constexpr int NOTES_CAPACITY = 16384;
constexpr int ERROR_CAPACITY = 512;
constexpr unsigned CHILD_TIME_LIMIT_S = 120; // a hung child is killed rather than waited for
constexpr int HARNESS_FAILURE_EXIT = 120;

// Written by the child, read by the parent after the child has ended.
struct SharedLog {
  std::int32_t ncalls;
  std::int32_t notes_length;
  char harness_error[ERROR_CAPACITY];
  char notes[NOTES_CAPACITY];
  CallRecord calls[MAX_CALLS];
};

SharedLog* g_log = nullptr; // valid in the child while a scenario runs

// Host arrays: every entry the library must not read holds a value that would show up
// (NaN, or an absurd integer) if it did.
constexpr std::int32_t UNREAD_INT = INT32_MIN;
const float UNREAD_REAL = std::numeric_limits<float>::quiet_NaN();

constexpr int ICALL_LENGTH = 20;
constexpr int RCALL_LENGTH = 10;
constexpr int IWORK_LENGTH = 1000;

void set_error(const std::string& text) {
  std::snprintf(g_log->harness_error, ERROR_CAPACITY, "%s", text.c_str());
}

[[noreturn]] void run_child(const Scenario& sc, const std::string& root, const std::string& run) {
  alarm(CHILD_TIME_LIMIT_S);
  if (chdir(run.c_str()) != 0) {
    set_error("chdir failed");
    _exit(HARNESS_FAILURE_EXIT);
  }
  const int out = open((root + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open((root + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    set_error("cannot redirect the console");
    _exit(HARNESS_FAILURE_EXIT);
  }
  close(out);
  close(err);

  void* lib = dlopen(KELDRANOR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    set_error(std::string("dlopen: ") + dlerror());
    _exit(HARNESS_FAILURE_EXIT);
  }
  auto* gfexfo = reinterpret_cast<EntryRoutine*>(dlsym(lib, "gfexfo_"));
  if (gfexfo == nullptr) {
    set_error("gfexfo_ not found");
    _exit(HARNESS_FAILURE_EXIT);
  }

  const int accel0 = sc.accel_start - 1;
  std::vector<float> RWORK(static_cast<std::size_t>(std::max(accel0, 0) + 6 * MAX_BODIES + 64),
                           UNREAD_REAL);
  std::vector<std::int32_t> IWORK(IWORK_LENGTH, UNREAD_INT);
  IWORK[717] = sc.accel_start;
  std::string filnam = filnam_block(sc.names);
  std::vector<char> FILNAM(filnam.begin(), filnam.end());

  for (const HostCall& c : sc.calls) {
    if (c.before) c.before();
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
    std::fill(RWORK.begin(), RWORK.end(), UNREAD_REAL);
    for (int b = 0; b < c.nbodies; ++b) {
      const BodyMotion& m = c.bodies[static_cast<std::size_t>(b)];
      for (int k = 0; k < 3; ++k) {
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
    std::fill(std::begin(FEXT), std::end(FEXT), UNREAD_REAL);
    std::int32_t IERR = c.IERR_IN;

    // Positions the host fills but the library never reads are handed over as null.
    gfexfo(nullptr, RWORK.data(), nullptr, IWORK.data(), ICALL, RCALL, nullptr, nullptr, nullptr,
           nullptr, HUBPOS, nullptr, nullptr, nullptr, &ICOORD, nullptr, nullptr, nullptr, nullptr,
           FILNAM.data(), BODYMOT, TRANSF, VELLOC, FEXT, &IERR);

    if (g_log->ncalls < MAX_CALLS) {
      CallRecord& r = g_log->calls[g_log->ncalls++];
      std::memcpy(r.FEXT, FEXT, sizeof FEXT);
      r.IERR = IERR;
    }
  }
  // The host ends normally: exit handlers run, as they would for the host.
  std::exit(0);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Scenario directories of the running test; removed when it passes, kept for inspection
// (and named) when it fails.
std::vector<std::string>& pending_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

class DirectoryKeeper : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    for (const std::string& d : pending_dirs()) {
      if (info.result()->Failed()) {
        std::fprintf(stderr, "scenario directory kept: %s\n", d.c_str());
      } else {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
      }
    }
    pending_dirs().clear();
  }
};

const bool g_keeper_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DirectoryKeeper);
  return true;
}();

} // namespace

bool RunResult::has_file(const std::string& name) const {
  struct stat st {};
  return stat((run_dir + "/" + name).c_str(), &st) == 0;
}

std::string RunResult::file(const std::string& name) const {
  return read_whole(run_dir + "/" + name);
}

std::vector<std::string> RunResult::files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(run_dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

RunResult run_scenario(const Scenario& scenario) {
  RunResult result;
  char root_template[] = "/tmp/keldranor-e2e-XXXXXX";
  const char* root_c = mkdtemp(root_template);
  if (root_c == nullptr) {
    result.harness_error = "mkdtemp failed";
    return result;
  }
  const std::string root = root_c;
  pending_dirs().push_back(root);
  const std::string run = root + "/run";
  mkdir(run.c_str(), 0755);
  result.run_dir = run;
  for (const InputFile& f : scenario.files) write_file(run + "/" + f.name, f.content);

  void* mem =
      mmap(nullptr, sizeof(SharedLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    result.harness_error = "mmap failed";
    return result;
  }
  auto* log = static_cast<SharedLog*>(mem);
  std::memset(log, 0, sizeof(SharedLog));

  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    g_log = log;
    run_child(scenario, root, run);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    result.harness_error = "fork or wait failed";
  } else if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (log->harness_error[0] != '\0') result.harness_error = log->harness_error;
  result.notes.assign(log->notes, static_cast<std::size_t>(log->notes_length));
  result.calls.assign(log->calls, log->calls + log->ncalls);
  munmap(mem, sizeof(SharedLog));
  result.stdout_text = read_whole(root + "/stdout.txt");
  result.stderr_text = read_whole(root + "/stderr.txt");
  return result;
}

void note(const std::string& line) {
  if (g_log == nullptr) return;
  const std::string text = line + "\n";
  const int room = NOTES_CAPACITY - g_log->notes_length;
  const int n = std::min(room, static_cast<int>(text.size()));
  std::memcpy(g_log->notes + g_log->notes_length, text.data(), static_cast<std::size_t>(n));
  g_log->notes_length += n;
}

std::vector<std::string> open_regular_files() {
  std::vector<std::string> paths;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return paths;
  const int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] == '.' || fd == own) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) paths.emplace_back(target, static_cast<std::size_t>(n));
  }
  closedir(d);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string filnam_block(const FileNames& names) {
  auto field = [](const std::string& s) {
    std::string f = s.substr(0, 120);
    f.resize(120, ' ');
    return f;
  };
  return field(names.wind) + field(names.turbine) + field(names.result);
}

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

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

} // namespace e2e
