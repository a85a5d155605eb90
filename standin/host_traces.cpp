/*
 * Reads a finished run's two traces into a HostTraces. Both readers find their file with
 * trace_in() and stream it through read_text(), which hides whether it was compressed; the pieces
 * may break anywhere, so the consumers join them into lines. The entry trace must be there, while
 * a missing rotor trace counts as success. After the last piece each consumer has to be told that
 * the text has ended.
 */
#include "host_traces.hpp"
#include "path_text.hpp"
#include "file_guard.hpp"
#include "line_joiner.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace keldranor::standin {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t READ_CHUNK = 1 << 16;
constexpr int ENTRY_REALS = 7; // TSIM and FEXT(1..6)

bool ends_with_gz(const fs::path& file) {
  const std::string name = path_text(file.filename());
  return name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
}

// Splits text that comes in pieces into lines, for the entry trace.
class EntryTraceLines {
public:
  explicit EntryTraceLines(HostTraces& traces) : traces_(traces) {}
  void take(const char* data, std::size_t size) {
    joiner_.take(data, size, [this](const char* text, std::size_t n) { line(text, n); });
  }
  void end() {
    joiner_.end([this](const char* text, std::size_t n) { line(text, n); });
  }

private:
  // Each line lands in exactly one of steps, repeats99 and malformed99, so the three add up to
  // lines99. An empty line counts as malformed.
  void line(const char* text, std::size_t size) {
    ++traces_.lines99;
    StepRecord step;
    const int kind = entry_trace_line(text, size, step);
    if (kind == 1) traces_.steps.push_back(step);
    if (kind == 0) ++traces_.repeats99;
    if (kind < 0) ++traces_.malformed99;
  }
  HostTraces& traces_;
  LineJoiner joiner_;
};

} // namespace

fs::path trace_in(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // The plain file wins when both are there.
  for (const fs::path& candidate : {folder / name, folder / (name + ".gz")}) {
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

bool read_text(const fs::path& file, const TextSink& sink, std::string& error) {
  if (ends_with_gz(file)) return gunzip(file, sink, error);
  std::FILE* f = open_regular_for_reading(file);
  if (f == nullptr) {
    error = path_text(file) + ": cannot be opened as a regular file";
    return false;
  }
  char chunk[READ_CHUNK];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) sink(chunk, got);
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  // The reason is taken before fclose, which may change errno.
  const bool failed = std::ferror(f) != 0;
  if (failed)
    error = path_text(file) + ": " + std::error_code(errno, std::generic_category()).message();
  std::fclose(f);
  return !failed;
}

// Works on a pointer and a size, since the text has no terminating zero. "12.5 1 2 3 4 5 6 0"
// gives time 12.5, loads 1 to 6 and returns 1; with a last field of 1 it returns 0. `step` is
// written only when the result is 1.
int entry_trace_line(const char* line, std::size_t size, StepRecord& step) {
  const char* p = line;
  const char* end = line + size;
  float reals[ENTRY_REALS] = {};
  long long repeat = 0;
  for (int n = 0; n <= ENTRY_REALS; ++n) {
    while (p < end && (*p == ' ' || *p == '\r')) ++p;
    if (p == end) return -1;
    const auto [q, ec] =
        n < ENTRY_REALS ? std::from_chars(p, end, reals[n]) : std::from_chars(p, end, repeat);
    // A number must end at a blank or at the end of the line. An IREPEAT written "0.0" is refused
    // here, because the integer parse stops at the point.
    if (ec != std::errc() || (q < end && *q != ' ' && *q != '\r')) return -1;
    p = q;
  }
  while (p < end && (*p == ' ' || *p == '\r')) ++p;
  if (p != end) return -1;
  // from_chars accepts "nan" and "inf", so they are refused here. This comes before the IREPEAT
  // test: a repeated call with such a value is malformed, not a repeat.
  for (float v : reals) {
    if (!std::isfinite(v)) return -1;
  }
  if (repeat != 0) return 0;
  step.time = reals[0];
  for (int i = 0; i < 6; ++i) step.loads[i] = reals[1 + i];
  return 1;
}

bool read_entry_traces(const fs::path& folder, HostTraces& traces, std::string& error) {
  traces.file99 = trace_in(folder, "fort.99");
  if (traces.file99.empty()) {
    error = path_text(folder / "fort.99") + ": no entry trace (nor fort.99.gz) in the folder";
    return false;
  }
  EntryTraceLines lines(traces);
  if (!read_text(
          traces.file99, [&](const char* p, std::size_t n) { lines.take(p, n); }, error)) {
    return false;
  }
  lines.end();
  return true;
}

bool read_rotor_traces(const fs::path& folder, double dt, const std::vector<double>& table_wind,
                       HostTraces& traces, std::string& error) {
  traces.file98 = trace_in(folder, "fort.98");
  if (traces.file98.empty()) return true;
  TraceFollower rotor(traces.file98, dt); // fed below, never polled
  if (!table_wind.empty()) {
    // The table may run upwards or downwards, but must be ordered, as only its two ends are looked
    // at.
    rotor.set_table_range(std::min(table_wind.front(), table_wind.back()),
                          std::max(table_wind.front(), table_wind.back()));
  }
  if (!read_text(
          traces.file98, [&](const char* p, std::size_t n) { rotor.take(p, n); }, error)) {
    return false;
  }
  rotor.end_of_text();
  traces.rotor = rotor.trace();
  return true;
}

} // namespace keldranor::standin
