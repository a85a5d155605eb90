#include "console_tap.hpp"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "console_tap_os.hpp"

namespace keldranor::standin {

bool is_library_warning(std::string_view line) {
  return line.find("WARNING") != std::string_view::npos ||
         line.find("ERROR") != std::string_view::npos ||
         line.find("FEIL") != std::string_view::npos || line.rfind("KELDRANOR: ", 0) == 0;
}

namespace {

constexpr std::size_t MAX_KEPT_LINES = 200; // a flood of messages is not copied whole
constexpr std::size_t MAX_LINE = 4096;      // the rest of a longer line is not kept

// One console output under the tap.
struct Stream {
  int which = 0; // 1 standard output, 2 error output
  tap_os::Ends ends;
  std::thread reader;
  std::string pending;
};

struct Tap {
  bool running = false;
  Stream streams[2];
  std::mutex mutex;
  std::vector<std::string> kept;
};

// Never destroyed, so that stopping it from an exit handler finds it whole.
Tap& tap() {
  static Tap* t = new Tap;
  return *t;
}

void keep(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  if (!is_library_warning(line)) return;
  Tap& t = tap();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.kept.size() < MAX_KEPT_LINES) t.kept.push_back(std::move(line));
}

// Splits what passed through into lines and keeps the library's warnings among them.
void take_lines(Stream& s, const char* block, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (block[i] == '\n') {
      keep(std::move(s.pending));
      s.pending.clear();
    } else if (s.pending.size() < MAX_LINE) {
      s.pending += block[i];
    }
  }
}

void flush_everything() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

void pass_through(Stream* s) {
  char block[8192];
  for (std::size_t n; (n = tap_os::read_some(s->ends.read_end, block, sizeof block)) > 0;) {
    tap_os::write_all(s->ends.saved, block, n);
    take_lines(*s, block, n);
  }
  if (!s->pending.empty()) keep(std::move(s->pending));
  tap_os::close_file(s->ends.read_end);
  s->ends.read_end = tap_os::NO_FILE;
}

} // namespace

bool console_tap_start() {
  Tap& t = tap();
  if (t.running) return true;
  flush_everything();
  t.kept.clear();
  int started = 0;
  for (int i = 0; i < 2; ++i) {
    Stream& s = t.streams[i];
    s.which = i + 1;
    if (!tap_os::redirect(s.which, s.ends)) break;
    s.pending.clear();
    s.reader = std::thread(pass_through, &s);
    ++started;
  }
  t.running = started > 0;
  if (started < 2) {
    console_tap_stop();
    return false;
  }
  return true;
}

std::vector<std::string> console_tap_stop() {
  Tap& t = tap();
  if (!t.running) return {};
  flush_everything();
  for (Stream& s : t.streams) {
    if (s.ends.write_end == tap_os::NO_FILE) continue;
    tap_os::restore(s.which, s.ends);
    if (s.reader.joinable()) s.reader.join();
    tap_os::release_saved(s.ends);
  }
  t.running = false;
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.kept;
}

} // namespace keldranor::standin
