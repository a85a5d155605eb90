// Fuzzes the free-format reader: the input becomes a file, read by a mix of list-directed and
// whole-line reads until its end. No input may crash it, hang it or make it read outside its
// buffers, and every outcome must keep the reader's promises.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/channels.hpp"
#include "platform/listread.hpp"

namespace {

using namespace keldranor;

constexpr std::int32_t UNIT = 85;

// A name of our own for the input file, under TMPDIR (/tmp when unset); the file exists only
// while a run reads it.
const std::string& input_path() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                       "/keldranor-fuzz-listread-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) std::abort();
    ::close(fd);
    ::unlink(name.c_str());
    return name;
  }();
  return path;
}

// Writes the input to the file and opens it on UNIT; the name is removed at once, the open
// channel keeps the content until it is closed.
void open_input(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(input_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (channel_open(UNIT, input_path(), OpenMode::must_exist) != 0) std::abort();
  ::unlink(input_path().c_str());
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_report(ReadOutcome outcome, const ReadReport& report) {
  check(report.outcome == outcome);
  if (outcome == ReadOutcome::ok) return;
  check(report.item >= 1);
  check(report.line >= 0);
  const std::string m = report.message("a fuzzed line");
  for (char c : m) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  open_input(data, size);

  // The first byte picks the order in which the kinds of read follow each other.
  const unsigned pattern = size > 0 ? data[0] : 0;
  std::string comment, select, nothing, line;
  std::int32_t i1 = 0, i2 = 0;
  float r[7] = {};
  // Every read takes at least one line or meets the end, so this many reads always suffice.
  const std::size_t max_reads = size + 2;
  for (std::size_t n = 0; n < max_reads; ++n) {
    ReadReport report;
    ReadOutcome outcome;
    switch ((pattern + n * (1 + pattern % 7)) % 8) {
    case 0: outcome = line_read(UNIT, line, &report); break;
    case 1: outcome = list_read(UNIT, {read_text(comment, 80)}, &report); break;
    case 2:
      outcome = list_read(UNIT,
                          {read_real(r[0]), read_real(r[1]), read_real(r[2]), read_real(r[3]),
                           read_real(r[4]), read_real(r[5]), read_real(r[6])},
                          &report);
      break;
    case 3: outcome = list_read(UNIT, {read_int(i1), read_real(r[0])}, &report); break;
    case 4:
      outcome = list_read(
          UNIT, {read_int(i1), read_real(r[0]), read_real(r[1]), read_real(r[2]), read_real(r[3])},
          &report);
      break;
    case 5:
      outcome = list_read(UNIT, {read_real(r[0]), read_real(r[1]), read_real(r[2])}, &report);
      break;
    case 6: outcome = list_read(UNIT, {read_int(i1), read_int(i2)}, &report); break;
    default:
      outcome = list_read(
          UNIT, {read_text(select, 20), read_int(i1), read_text(nothing, 0), read_real(r[6])},
          &report);
      break;
    }
    check_report(outcome, report);
    check(comment.empty() || comment.size() == 80);
    check(nothing.empty());
    check(select.empty() || select.size() == 20);
    for (float v : r) check(std::isfinite(v)); // the reader refuses NaN and infinities
    if (line.find('\n') != std::string::npos) __builtin_trap();
    if (outcome == ReadOutcome::end_of_file) break;
  }
  channel_close(UNIT);
  return 0;
}
