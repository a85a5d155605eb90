// The channels' operating-system calls on POSIX systems: open(2) without blocking, one
// write(2) of a line and its end, and the file-size limit looked at when a channel opens.
#ifndef _WIN32

#include "platform/channels_os.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace keldranor::os {

// Bytes that a write on `fd` may still add under the process's file-size limit
// (RLIMIT_FSIZE), or -1 when there is no limit or the descriptor is not a regular file (the
// only kind the limit binds). A write that would cross the limit is cut short by the kernel,
// which tears the line, and the next one raises SIGXFSZ, whose default action ends the
// process: so the room is known before writing.
long long room_under_size_limit(int fd) {
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  // An appending descriptor writes at the end of the file, any other at its offset.
  const long long at =
      (flags & O_APPEND) != 0 ? static_cast<long long>(st.st_size) : ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return -1;
  const auto most = static_cast<unsigned long long>(limit.rlim_cur);
  const auto here = static_cast<unsigned long long>(at);
  if (here >= most) return 0;
  const unsigned long long room = most - here;
  return room > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                           : static_cast<long long>(room);
}

int open_input(const std::string& name, int& fd) {
  // Opened without blocking, so that a FIFO with no writer does not hang the opening; only a
  // regular file is taken, since a FIFO, a terminal or /dev/zero may never end.
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = EINVAL;
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    fd = -1;
  }
  return err;
}

int open_output(const std::string& name, bool empty_first, int& fd) {
  // Without blocking too: a FIFO nobody reads is refused (ENXIO) instead of waiting forever.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  if (empty_first) flags |= O_TRUNC;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const int now = ::fcntl(fd, F_GETFL);
  if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fd);
    fd = -1;
    return err;
  }
  return 0;
}

long long read(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }

// A close interrupted by a signal has released the descriptor on Linux: never retry it.
void close(int fd) { ::close(fd); }

long long file_size(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool truncate(int fd, long long size) {
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

int write_line(int fd, std::string_view text, bool newline, long long room, std::size_t& written) {
  written = 0;
  const std::size_t total = text.size() + (newline ? 1 : 0);
  // Under a file-size limit only the whole lines that fit are written; the rest is refused
  // as the kernel refuses a write at the limit (EFBIG), without a signal.
  std::string_view part = text;
  bool end_line = newline;
  std::size_t part_total = total;
  int refused = 0;
  if (room >= 0 && total > static_cast<unsigned long long>(room)) {
    const std::size_t reach = std::min(text.size(), static_cast<std::size_t>(room));
    const std::size_t last = text.substr(0, reach).rfind('\n');
    part = text.substr(0, last == std::string_view::npos ? 0 : last + 1);
    end_line = false;
    part_total = part.size();
    refused = EFBIG;
  }
  // A line of up to a few kilobytes is put together with its end and written in one piece:
  // one write(2) of one piece costs less than a gathering write of two.
  char joined[8192];
  const bool join = end_line && part_total <= sizeof joined;
  if (join) {
    if (!part.empty()) std::memcpy(joined, part.data(), part.size());
    joined[part.size()] = '\n';
  }
  char nl = '\n';
  while (written < part_total) {
    ssize_t n;
    if (join) {
      n = ::write(fd, joined + written, part_total - written);
    } else if (!end_line) {
      n = ::write(fd, part.data() + written, part.size() - written);
    } else {
      iovec iov[2];
      int count = 0;
      if (written < part.size())
        iov[count++] = {const_cast<char*>(part.data() + written), part.size() - written};
      if (end_line) iov[count++] = {&nl, 1};
      n = ::writev(fd, iov, count);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
    // A write cut short may have met a limit lowered since the channel opened: one more
    // write at the limit would raise SIGXFSZ, so the room is looked at again before it.
    if (written < part_total) {
      const long long left = room_under_size_limit(fd);
      if (left >= 0 && static_cast<unsigned long long>(left) < part_total - written) return EFBIG;
    }
  }
  return refused;
}

void console_put(int fd, std::string_view text, bool newline) {
  std::size_t written = 0;
  write_line(fd, text, newline, -1, written);
}

std::filesystem::path path_of(std::string_view name) {
  return std::filesystem::path{std::string(name)};
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }

} // namespace keldranor::os

#endif // !_WIN32
