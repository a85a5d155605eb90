#include "trace_file.hpp"
#include "file_guard.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace keldranor::standin {
namespace {

constexpr std::size_t READ_CHUNK = 1 << 16;
constexpr std::size_t LINE_LENGTH = std::size_t(TRACE_FIELDS) * TRACE_FIELD_WIDTH;

// Every field of the line as a number; false unless the line holds exactly 64 of them.
bool all_fields(const char* p, const char* end, double (&field)[TRACE_FIELDS + 1]) {
  int n = 0;
  while (true) {
    while (p < end && (*p == ' ' || *p == '\r')) ++p;
    if (p == end) break;
    if (n == TRACE_FIELDS) return false;
    auto [q, ec] = std::from_chars(p, end, field[n + 1]);
    if (ec != std::errc() || (q < end && *q != ' ' && *q != '\r')) return false;
    p = q;
    ++n;
  }
  return n == TRACE_FIELDS;
}

// The fields the summary needs, read at their fixed columns. Only for a line of the written
// length without asterisks; false sends it to the general reader.
bool summary_fields(const char* line, std::size_t size, double (&field)[TRACE_FIELDS + 1]) {
  if (size != LINE_LENGTH || std::memchr(line, '*', size) != nullptr) return false;
  for (int f : {FIELD_TIME, FIELD_UC, FIELD_CT, FIELD_CP, FIELD_POWER, FIELD_THRUST, FIELD_WIND,
                FIELD_UAX, FIELD_UN}) {
    const char* p = line + std::size_t(f - 1) * TRACE_FIELD_WIDTH;
    const char* end = p + TRACE_FIELD_WIDTH;
    while (p < end && *p == ' ') ++p;
    auto [q, ec] = std::from_chars(p, end, field[f]);
    if (ec != std::errc() || q != end) return false;
  }
  return true;
}

// One field of a line of the written length at its fixed columns; NaN when it holds no number
// (asterisks) or the line has another length.
double field_or_nan(const char* line, std::size_t size, int f) {
  if (size != LINE_LENGTH) return std::numeric_limits<double>::quiet_NaN();
  const char* p = line + std::size_t(f - 1) * TRACE_FIELD_WIDTH;
  const char* end = p + TRACE_FIELD_WIDTH;
  while (p < end && *p == ' ') ++p;
  double value = 0.0;
  auto [q, ec] = std::from_chars(p, end, value);
  if (ec != std::errc() || q != end) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

} // namespace

TraceFollower::~TraceFollower() {
  if (file_ != nullptr) std::fclose(file_);
}

void TraceFollower::take_line(const char* line, std::size_t size) {
  ++trace_.lines;
  while (size > 0 && line[size - 1] == '\r') --size;
  double field[TRACE_FIELDS + 1];
  if (!summary_fields(line, size, field) && !all_fields(line, line + size, field)) {
    ++trace_.malformed;
    trace_.rows.push_back(
        {field_or_nan(line, size, FIELD_UC), field_or_nan(line, size, FIELD_CT),
         field_or_nan(line, size, FIELD_CP), field_or_nan(line, size, FIELD_POWER),
         field_or_nan(line, size, FIELD_THRUST), field_or_nan(line, size, FIELD_WIND),
         field_or_nan(line, size, FIELD_UAX)});
    return;
  }
  trace_.time.add(field[FIELD_TIME]);
  trace_.uc.add(field[FIELD_UC]);
  trace_.ct.add(field[FIELD_CT]);
  trace_.cp.add(field[FIELD_CP]);
  trace_.power.add(field[FIELD_POWER]);
  trace_.thrust.add(field[FIELD_THRUST]);
  trace_.wind.add(field[FIELD_WIND]);
  trace_.uax.add(field[FIELD_UAX]);
  trace_.un.add(field[FIELD_UN]);
  trace_.wind_series.add(field[FIELD_WIND]);
  if (field[FIELD_UC] < trace_.uc_low || field[FIELD_UC] > trace_.uc_high) ++trace_.uc_outside;
  trace_.rows.push_back({field[FIELD_UC], field[FIELD_CT], field[FIELD_CP], field[FIELD_POWER],
                         field[FIELD_THRUST], field[FIELD_WIND], field[FIELD_UAX]});
}

void TraceFollower::poll() {
  if (file_ == nullptr) {
    file_ = open_regular_for_reading(path_);
    if (file_ == nullptr) return;
  }
  char chunk[READ_CHUNK];
  while (true) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file_);
    if (got == 0) break;
    take(chunk, got);
  }
  // The writer may append more: read on from here next time. The seek to the current place
  // drops what the C library holds of the end of the file, which some C libraries (the
  // Windows one among them) would otherwise keep answering with end-of-file.
  std::clearerr(file_);
  std::fseek(file_, 0, SEEK_CUR);
}

void TraceFollower::take(const char* data, std::size_t size) {
  lines_.take(data, size, [this](const char* line, std::size_t n) { take_line(line, n); });
}

void TraceFollower::end_of_text() {
  lines_.end([this](const char* line, std::size_t n) { take_line(line, n); });
}

void TraceFollower::finish() {
  poll();
  end_of_text();
}

bool read_rotor_trace(const std::filesystem::path& path, RotorTrace& trace) {
  TraceFollower follower(path);
  follower.finish();
  trace = follower.trace();
  return follower.found();
}

std::int64_t count_lines(const std::filesystem::path& path) {
  std::FILE* file = open_regular_for_reading(path);
  if (file == nullptr) return -1;
  std::int64_t n = 0;
  char chunk[READ_CHUNK];
  char last = '\n';
  while (true) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got == 0) break;
    for (const char* p = chunk;
         (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(chunk + got - p)))) !=
         nullptr;
         ++p) {
      ++n;
    }
    last = chunk[got - 1];
  }
  std::fclose(file);
  return last == '\n' ? n : n + 1; // a last line without its line end counts too
}

} // namespace keldranor::standin
