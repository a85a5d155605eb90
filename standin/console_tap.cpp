#include "console_tap.hpp"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace keldranor::standin {

bool is_library_warning(std::string_view line) {
  return line.find("WARNING") != std::string_view::npos ||
         line.find("ERROR") != std::string_view::npos ||
         line.find("FEIL") != std::string_view::npos || line.rfind("KELDRANOR: ", 0) == 0;
}

namespace {

constexpr std::size_t MAX_KEPT_LINES = 200; // a flood of messages is not copied whole
constexpr std::size_t MAX_LINE = 4096;      // the rest of a longer line is not kept

// One console output under the tap. The operating system's words for "where it went before"
// and "the pipe's ends" differ: descriptors on POSIX, handles on Windows.
#ifdef _WIN32
using OsFile = HANDLE;
const OsFile NO_FILE = nullptr;
#else
using OsFile = int;
constexpr OsFile NO_FILE = -1;
#endif

struct Stream {
  int which = 0;          // 1 standard output, 2 error output
  OsFile saved = NO_FILE; // where it pointed before the tap
  OsFile read_end = NO_FILE;
  OsFile write_end = NO_FILE; // Windows only: the pipe end now standing in for the console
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

#ifdef _WIN32

// The library writes its console lines through the process's standard handles, fetched at
// every write, so the tap puts a pipe in their place; the C runtime's own descriptors 1 and
// 2, which the stand-in writes through, keep the handles they had.

void write_all(HANDLE h, const char* p, std::size_t n) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return; // no console to pass it on to
  while (n > 0) {
    DWORD w = 0;
    if (!::WriteFile(h, p, static_cast<DWORD>(n), &w, nullptr) || w == 0) return;
    p += w;
    n -= w;
  }
}

std::size_t read_some(HANDLE h, char* block, std::size_t size) {
  DWORD n = 0;
  if (!::ReadFile(h, block, static_cast<DWORD>(size), &n, nullptr)) return 0;
  return n;
}

DWORD std_handle(int which) { return which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE; }

bool redirect(Stream& s) {
  HANDLE ends[2] = {nullptr, nullptr};
  if (!::CreatePipe(&ends[0], &ends[1], nullptr, 0)) return false;
  s.saved = ::GetStdHandle(std_handle(s.which));
  if (!::SetStdHandle(std_handle(s.which), ends[1])) {
    ::CloseHandle(ends[0]);
    ::CloseHandle(ends[1]);
    return false;
  }
  s.read_end = ends[0];
  s.write_end = ends[1];
  return true;
}

// Puts the console back; the pipe's only writing end closes, so its reader sees the end.
void restore(Stream& s) {
  ::SetStdHandle(std_handle(s.which), s.saved);
  ::CloseHandle(s.write_end);
  s.write_end = NO_FILE;
}

void close_file(HANDLE h) { ::CloseHandle(h); }

#else

// POSIX: descriptors 1 and 2 point at a pipe while the tap runs, through which both the
// library and the C library's streams write.

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

std::size_t read_some(int fd, char* block, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, block, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? std::size_t(n) : 0;
  }
}

bool redirect(Stream& s) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  s.saved = ::fcntl(s.which, F_DUPFD_CLOEXEC, 3);
  if (s.saved < 0 || ::dup2(ends[1], s.which) != s.which) {
    if (s.saved >= 0) ::close(s.saved);
    s.saved = NO_FILE;
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  ::close(ends[1]);
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  s.read_end = ends[0];
  s.write_end = s.which;
  return true;
}

// Puts the console back; the pipe's last writing end closes, so its reader sees the end.
void restore(Stream& s) {
  ::dup2(s.saved, s.which);
  s.write_end = NO_FILE;
}

void close_file(int fd) { ::close(fd); }

#endif

void pass_through(Stream* s) {
  char block[8192];
  for (std::size_t n; (n = read_some(s->read_end, block, sizeof block)) > 0;) {
    write_all(s->saved, block, n);
    take_lines(*s, block, n);
  }
  if (!s->pending.empty()) keep(std::move(s->pending));
  close_file(s->read_end);
  s->read_end = NO_FILE;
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
    if (!redirect(s)) break;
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
    if (s.write_end == NO_FILE) continue;
    restore(s);
    if (s.reader.joinable()) s.reader.join();
#ifndef _WIN32
    close_file(s.saved);
#endif
    s.saved = NO_FILE;
  }
  t.running = false;
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.kept;
}

} // namespace keldranor::standin
