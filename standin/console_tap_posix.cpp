// The console tap on POSIX systems: descriptors 1 and 2 point at a pipe while the tap runs,
// through which both the library and the C library's streams write.
#ifndef _WIN32

#include "console_tap_os.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace keldranor::standin::tap_os {

void write_all(File file, const char* p, std::size_t n) {
  const int fd = static_cast<int>(file);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

std::size_t read_some(File file, char* block, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(file), block, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? std::size_t(n) : 0;
  }
}

bool redirect(int which, Ends& e) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  const int saved = ::fcntl(which, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || ::dup2(ends[1], which) != which) {
    if (saved >= 0) ::close(saved);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  ::close(ends[1]);
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  e.saved = saved;
  e.read_end = ends[0];
  e.write_end = which;
  return true;
}

void restore(int which, Ends& e) {
  ::dup2(static_cast<int>(e.saved), which);
  e.write_end = NO_FILE;
}

void release_saved(Ends& e) {
  if (e.saved != NO_FILE) ::close(static_cast<int>(e.saved));
  e.saved = NO_FILE;
}

void close_file(File file) { ::close(static_cast<int>(file)); }

} // namespace keldranor::standin::tap_os

#endif // !_WIN32
