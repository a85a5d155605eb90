/*
 * Parent and child walk through the same test code and count the children they meet, so a test
 * name and a number are enough to find one child in both processes. The parent writes the earlier
 * outcomes to a file and passes the rest on the command line. In the new process
 * take_child_arguments must run first, since next_child, child_place and replayed_outcome read the
 * request it fills. Outcomes cross between the processes as text made by OutcomeWriter, and
 * OutcomeReader must take the values in the order they were put.
 */
#include "support/child.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "support/files.hpp"
#include "support/scratch.hpp"

namespace keldranor::test_support {
namespace {

const std::string CHILD_FLAG = "--keldranor-child=";
const std::string DIR_FLAG = "--keldranor-child-dir=";
const std::string OUT_FLAG = "--keldranor-child-out=";
const std::string ERR_FLAG = "--keldranor-child-err=";
const std::string HISTORY_FLAG = "--keldranor-child-history=";

// What the command line told this process. With `active` false the process is a parent; the index
// -1 matches no child, because next_child counts from 0.
struct ChildRequest {
  bool active = false;
  std::string test;
  int index = -1;
  ChildPlace place;
  std::vector<std::string> history; // outcomes of the earlier children
};

// In the parent: the outcomes of the running test's children so far.
std::vector<std::string>& history() {
  static std::vector<std::string> h;
  return h;
}

// Filled once by take_child_arguments and only read after that.
ChildRequest& request() {
  static ChildRequest r;
  return r;
}

std::string current_test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // GoogleTest has no current test outside a running one; the name is then empty.
  if (info == nullptr) return {};
  return std::string(info->test_suite_name()) + "." + info->name();
}

// Puts `file` on console descriptor `fd`.
bool redirect(int fd, const std::filesystem::path& file) {
#ifdef _WIN32
  const int f =
      ::_open(file.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
  if (f < 0) return false;
  // Success looks different on the two platforms: _dup2 returns 0, while dup2 returns the new
  // descriptor.
  const bool ok = ::_dup2(f, fd) == 0;
  ::_close(f);
#else
  // O_CLOEXEC covers only the temporary descriptor. The copy made by dup2 does not carry the flag,
  // so programs started by the child still inherit the console file.
  const int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f < 0) return false;
  const bool ok = ::dup2(f, fd) == fd;
  ::close(f);
#endif
  return ok;
}

} // namespace

bool take_child_arguments(int& argc, char** argv) {
  ChildRequest& r = request();
  // Arguments that are not for the child are moved down in place. `kept` never passes `i`, so no
  // unread argument is overwritten: {prog, --keldranor-child=A.b#2, -x} becomes {prog, -x} with
  // argc 2.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(CHILD_FLAG, 0) == 0) {
      const std::string value = arg.substr(CHILD_FLAG.size());
      // The last '#' separates name and number: "A.b#2" gives test "A.b" and index 2. Without a
      // '#' the whole command line is refused.
      const std::size_t hash = value.rfind('#');
      if (hash == std::string::npos) return false;
      r.active = true;
      r.test = value.substr(0, hash);
      r.index = std::atoi(value.c_str() + hash + 1);
    } else if (arg.rfind(DIR_FLAG, 0) == 0) {
      r.place.dir = arg.substr(DIR_FLAG.size());
    } else if (arg.rfind(OUT_FLAG, 0) == 0) {
      r.place.out_file = arg.substr(OUT_FLAG.size());
    } else if (arg.rfind(ERR_FLAG, 0) == 0) {
      r.place.err_file = arg.substr(ERR_FLAG.size());
    } else if (arg.rfind(HISTORY_FLAG, 0) == 0) {
      OutcomeReader in(read_file(arg.substr(HISTORY_FLAG.size())));
      // The file starts with the number of outcomes. An unreadable file reads as "", the count is
      // then 0 and the history stays empty.
      for (long long n = in.get_int(); n > 0; --n) r.history.push_back(in.get_text());
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Keeps argv null-terminated at its new length, as main's callers and GoogleTest expect.
  argv[argc] = nullptr;
  return true;
}

bool is_child_process() { return request().active; }

const ChildPlace& child_place() { return request().place; }

ChildTurn next_child(int& index) {
  static std::string counting;
  static int count = 0;
  const std::string test = current_test_name();
  // Numbers are per test: a new test name restarts them at 0 and drops the outcomes recorded for
  // the previous test.
  if (test != counting) {
    counting = test;
    count = 0;
    history().clear();
  }
  index = count++;
  const ChildRequest& r = request();
  if (!r.active) return ChildTurn::parent;
  // In a process started for A.b#2, children 0 and 1 of A.b give `other` and are replayed, and
  // child 2 gives `this_one`.
  return r.test == test && r.index == index ? ChildTurn::this_one : ChildTurn::other;
}

std::filesystem::path child_private_dir() {
  const std::filesystem::path dir = child_place().out_file.parent_path() / "before-its-turn";
  std::error_code ec;
  // An error is not reported here; the path is returned even when the folder could not be made.
  std::filesystem::create_directories(dir, ec);
  return dir;
}

void enter_child_place() {
  const ChildPlace& place = child_place();
  // Text still buffered from before the child's turn must go to the old descriptors; flushed
  // later, it would land in the files that hold the child's own output.
  std::fflush(nullptr);
  std::error_code ec;
  // The directory changes before the files are opened, so a relative console path would be
  // resolved inside place.dir.
  if (!place.dir.empty()) std::filesystem::current_path(place.dir, ec);
  if (ec || (!place.out_file.empty() && !redirect(1, place.out_file)) ||
      (!place.err_file.empty() && !redirect(2, place.err_file))) {
    // The body must not run in the wrong place, so a failed step ends the process with the status
    // that start_child reports as a test failure.
    leave_child(CHILD_NOT_REACHED);
  }
}

void leave_child(int status) {
  // _Exit does not flush the C streams, so without this the end of the child's output would be
  // missing from its files.
  std::fflush(nullptr);
  std::_Exit(status);
}

void OutcomeWriter::put(long long value) {
  bytes_ += std::to_string(value);
  bytes_ += '\n';
}

// The length goes first and nothing follows the text: "ab" becomes "2\nab". Text may therefore
// hold newlines or whole nested records.
void OutcomeWriter::put(const std::string& text) {
  put(static_cast<long long>(text.size()));
  bytes_ += text;
}

long long OutcomeReader::get_int() {
  const std::size_t end = bytes_.find('\n', at_);
  // With no complete number left the result is 0 and the position stays, so a missing record reads
  // as zeros and empty texts.
  if (end == std::string::npos) return 0;
  const long long value = std::atoll(bytes_.c_str() + at_);
  at_ = end + 1;
  return value;
}

std::string OutcomeReader::get_text() {
  const auto n = static_cast<std::size_t>(get_int());
  // substr throws when it starts past the end, hence the min; a length larger than the rest is cut
  // to what is there.
  const std::string text = bytes_.substr(std::min(at_, bytes_.size()), n);
  at_ += n;
  return text;
}

void record_outcome(const std::string& bytes) { history().push_back(bytes); }

// An index outside the history gives "", which replay_child turns into an outcome with `exited`
// false, status 0, signal 0 and no output.
std::string replayed_outcome(int index) {
  const std::vector<std::string>& h = request().history;
  return index >= 0 && static_cast<std::size_t>(index) < h.size()
             ? h[static_cast<std::size_t>(index)]
             : std::string();
}

ProcessEnd start_child(int index, const ChildPlace& place) {
  const std::string test = current_test_name();
  OutcomeWriter earlier;
  earlier.put(static_cast<long long>(history().size()));
  for (const std::string& h : history()) earlier.put(h);
  // Lies beside the child's output file, so place.out_file needs a parent folder that already
  // exists.
  const std::filesystem::path history_file = place.out_file.parent_path() / "child-history.txt";
  write_file(history_file, earlier.bytes());
  // The run's own output files stay empty, so whatever the new process prints before its turn,
  // GoogleTest's lines included, is discarded. The files in `place` are opened later by
  // enter_child_place.
  ProgramRun run;
  run.args = {own_executable().string(),
              "--gtest_filter=" + test,
              CHILD_FLAG + test + "#" + std::to_string(index),
              DIR_FLAG + place.dir.string(),
              OUT_FLAG + place.out_file.string(),
              ERR_FLAG + place.err_file.string(),
              HISTORY_FLAG + history_file.string()};
  run.time_limit_seconds = place.time_limit_seconds;
  const ProcessEnd end = run_program(run);
  if (!end.started) {
    ADD_FAILURE() << "cannot start " << run.args[0] << " for child " << index << " of " << test;
  } else if (end.timed_out) {
    ADD_FAILURE() << "child " << index << " of " << test << " did not end within "
                  << place.time_limit_seconds << " s and was killed";
  } else if (end.exited && end.exit_status == CHILD_NOT_REACHED) {
    // This status comes from enter_child_place when the place cannot be entered, or from main when
    // the test ended before the child's turn. A body that itself exits with 125 is reported the
    // same way.
    ADD_FAILURE() << "the fresh process did not reach child " << index << " of " << test
                  << ": the test must build the same children in the same order every time";
  }
  return end;
}

ChildOutcome run_child_in_current_dir(int index) {
  ChildOutcome outcome;
  // Holds the console files, the history file and the child's private folder. It is removed on
  // return, so both outputs are read before that.
  const ScratchDir console("keldranor-child");
  if (!console.ok()) {
    ADD_FAILURE() << "cannot create a folder for the child's console";
    return outcome;
  }
  std::error_code ec;
  ChildPlace place;
  place.dir = std::filesystem::current_path(ec);
  place.out_file = console.path() / "out.txt";
  place.err_file = console.path() / "err.txt";
  const ProcessEnd end = start_child(index, place);
  outcome.exited = end.exited;
  outcome.exit_status = end.exit_status;
  outcome.signal = end.signal;
  outcome.out = read_file(place.out_file);
  outcome.err = read_file(place.err_file);
  // The order of these puts must match the reads in replay_child. Exit status 3 with output "hi"
  // and no error output gives "1\n3\n0\n2\nhi0\n". A child that failed to start is recorded too,
  // which keeps positions in the history equal to child numbers.
  OutcomeWriter record;
  record.put(outcome.exited ? 1 : 0);
  record.put(outcome.exit_status);
  record.put(outcome.signal);
  record.put(outcome.out);
  record.put(outcome.err);
  record_outcome(record.bytes());
  return outcome;
}

ChildOutcome replay_child(int index) {
  OutcomeReader in(replayed_outcome(index));
  ChildOutcome outcome;
  outcome.exited = in.get_int() != 0;
  outcome.exit_status = static_cast<int>(in.get_int());
  outcome.signal = static_cast<int>(in.get_int());
  outcome.out = in.get_text();
  outcome.err = in.get_text();
  return outcome;
}

} // namespace keldranor::test_support
