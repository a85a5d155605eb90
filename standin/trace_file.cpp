#include "trace_file.hpp"

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

namespace keldranor::standin {

bool read_rotor_trace(const std::filesystem::path& path, RotorTrace& trace) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  double field[TRACE_FIELDS + 1];
  while (std::getline(in, line)) {
    ++trace.lines;
    const char* p = line.data();
    const char* end = p + line.size();
    int n = 0;
    bool ok = true;
    while (ok) {
      while (p < end && (*p == ' ' || *p == '\r')) ++p;
      if (p == end) break;
      if (n == TRACE_FIELDS) {
        ok = false;
        break;
      }
      auto [q, ec] = std::from_chars(p, end, field[n + 1]);
      if (ec != std::errc() || (q < end && *q != ' ' && *q != '\r')) ok = false;
      p = q;
      ++n;
    }
    if (!ok || n != TRACE_FIELDS) {
      ++trace.malformed;
      continue;
    }
    trace.time.add(field[FIELD_TIME]);
    trace.uc.add(field[FIELD_UC]);
    trace.ct.add(field[FIELD_CT]);
    trace.cp.add(field[FIELD_CP]);
    trace.power.add(field[FIELD_POWER]);
    trace.thrust.add(field[FIELD_THRUST]);
    trace.wind.add(field[FIELD_WIND]);
    trace.uax.add(field[FIELD_UAX]);
    trace.un.add(field[FIELD_UN]);
  }
  return true;
}

std::int64_t count_lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::int64_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

} // namespace keldranor::standin
