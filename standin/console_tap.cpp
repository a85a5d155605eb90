#include "console_tap.hpp"

#include <cstdio>
#include <iostream>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#endif

namespace keldranor::standin {

bool is_library_warning(std::string_view line) {
  return line.find("WARNING") != std::string_view::npos ||
         line.find("ERROR") != std::string_view::npos ||
         line.find("FEIL") != std::string_view::npos || line.rfind("KELDRANOR: ", 0) == 0;
}

#ifndef _WIN32

namespace {

constexpr std::size_t MAX_KEPT_LINES = 200; // a flood of messages is not copied whole

struct Stream {
  int fd = -1;    // the descriptor the tap replaced (1 or 2)
  int saved = -1; // where it pointed before
  int read_end = -1;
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

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

void keep(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  if (!is_library_warning(line)) return;
  Tap& t = tap();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.kept.size() < MAX_KEPT_LINES) t.kept.push_back(std::move(line));
}

void pass_through(Stream* s) {
  char block[8192];
  for (;;) {
    const ssize_t n = ::read(s->read_end, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_all(s->saved, block, std::size_t(n));
    for (ssize_t i = 0; i < n; ++i) {
      if (block[i] == '\n') {
        keep(std::move(s->pending));
        s->pending.clear();
      } else if (s->pending.size() < 4096) {
        s->pending += block[i];
      }
    }
  }
  if (!s->pending.empty()) keep(std::move(s->pending));
  ::close(s->read_end);
}

} // namespace

bool console_tap_start() {
  Tap& t = tap();
  if (t.running) return true;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  t.kept.clear();
  int started = 0;
  for (int i = 0; i < 2; ++i) {
    Stream& s = t.streams[i];
    s.fd = i + 1;
    int ends[2];
    if (::pipe(ends) != 0) break;
    s.saved = ::fcntl(s.fd, F_DUPFD_CLOEXEC, 3);
    if (s.saved < 0 || ::dup2(ends[1], s.fd) != s.fd) {
      if (s.saved >= 0) ::close(s.saved);
      ::close(ends[0]);
      ::close(ends[1]);
      break;
    }
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    s.read_end = ends[0];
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
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  for (Stream& s : t.streams) {
    if (s.saved < 0) continue;
    ::dup2(s.saved, s.fd); // the pipe's last writing end closes: its reader sees the end
    if (s.reader.joinable()) s.reader.join();
    ::close(s.saved);
    s.saved = -1;
  }
  t.running = false;
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.kept;
}

#else

bool console_tap_start() { return false; }

std::vector<std::string> console_tap_stop() { return {}; }

#endif

} // namespace keldranor::standin
