// Numbered text channels on POSIX file descriptors.
//
// Output is unbuffered: every finished line, or every block of lines handed over at once,
// goes to the kernel in one write, so nothing waits in a buffer of ours when the host dies.
// Input is read in blocks and cut into lines.
#include "platform/channels.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace keldranor {
namespace {

constexpr int STDERR_FD = 2;
constexpr int STDOUT_FD = 1;
constexpr std::size_t READ_BLOCK = 64 * 1024;

struct Channel {
  int fd = -1;
  bool reading = false;
  bool write_failed = false; // a failed write was reported once for this opening
  std::string name;
  // Input side: bytes read from the file and not yet handed out as lines.
  std::vector<char> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_eof = false;
  bool start_checked = false; // the start of the file was looked at for a byte-order mark
  std::int32_t lines_read = 0;
};

struct ChannelTable {
  std::map<std::int32_t, Channel> open;
  std::set<std::int32_t> defaults_replaced; // default files already replaced in this process
  std::set<std::int32_t> default_failed;    // default files that could not be opened (reported)
};

// The table lives as long as the process: it is never destroyed, so that a line written
// from a static destructor late in the exit sequence still finds its channel.
ChannelTable& table() {
  static ChannelTable* t = new ChannelTable;
  return *t;
}

// Writes the pieces in `iov` completely: one writev, repeated only after a short write or an
// interrupted call. Returns 0 or the errno of the failure.
int write_all(int fd, iovec* iov, int count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= iov->iov_len) {
      left -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
  }
  return 0;
}

void write_text_and_newline(int fd, std::string_view a, std::string_view b, bool newline) {
  char nl = '\n';
  iovec iov[3];
  int count = 0;
  if (!a.empty()) iov[count++] = {const_cast<char*>(a.data()), a.size()};
  if (!b.empty()) iov[count++] = {const_cast<char*>(b.data()), b.size()};
  if (newline) iov[count++] = {&nl, 1};
  write_all(fd, iov, count);
}

// A platform complaint of our own on the console's error output.
void complain(std::string_view what, std::int32_t unit, std::string_view file, int err) {
  std::string line = "KELDRANOR: ";
  line += what;
  line += " channel ";
  char num[16];
  const auto r = std::to_chars(num, num + sizeof num, unit);
  line.append(num, r.ptr);
  line += " (file \"";
  line += file;
  line += "\"): ";
  line += std::strerror(err);
  write_text_and_newline(STDERR_FD, line, {}, true);
}

std::string default_name(std::int32_t unit) {
  char num[16];
  const auto r = std::to_chars(num, num + sizeof num, unit);
  std::string name = "fort.";
  name.append(num, r.ptr);
  return name;
}

void close_fd(int fd) {
  // A close interrupted by a signal has released the descriptor on Linux: never retry it.
  ::close(fd);
}

int open_for_writing(const std::string& name, bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  if (truncate) flags |= O_TRUNC;
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The channel a write on `unit` goes to, opening its default file when the unit has not
// been opened by name. Returns nullptr when no file can take the line.
Channel* output_channel(std::int32_t unit) {
  ChannelTable& t = table();
  auto it = t.open.find(unit);
  if (it != t.open.end()) return &it->second;
  std::string name = default_name(unit);
  const bool first = t.defaults_replaced.count(unit) == 0;
  const int fd = open_for_writing(name, first);
  if (fd < 0) {
    const int err = errno;
    if (t.default_failed.insert(unit).second)
      complain("cannot open the default file of", unit, name, err);
    return nullptr;
  }
  t.defaults_replaced.insert(unit);
  t.default_failed.erase(unit);
  Channel ch;
  ch.fd = fd;
  ch.name = std::move(name);
  return &t.open.emplace(unit, std::move(ch)).first->second;
}

void channel_write(std::int32_t unit, std::string_view text, bool newline) {
  if (unit == 0) {
    write_text_and_newline(STDERR_FD, text, {}, newline);
    return;
  }
  Channel* ch = output_channel(unit);
  if (ch == nullptr) return;
  int err = EBADF;
  if (!ch->reading) {
    char nl = '\n';
    iovec iov[2];
    int count = 0;
    if (!text.empty()) iov[count++] = {const_cast<char*>(text.data()), text.size()};
    if (newline) iov[count++] = {&nl, 1};
    err = write_all(ch->fd, iov, count);
  }
  if (err != 0 && !ch->write_failed) {
    ch->write_failed = true;
    complain(ch->reading ? "cannot write on input" : "cannot write on", unit, ch->name, err);
  }
}

// Refills the input buffer of `ch`; returns false when nothing more could be read.
bool refill(Channel& ch) {
  if (ch.at_eof) return false;
  if (ch.begin > 0) {
    std::memmove(ch.buffer.data(), ch.buffer.data() + ch.begin, ch.end - ch.begin);
    ch.end -= ch.begin;
    ch.begin = 0;
  }
  if (ch.buffer.size() - ch.end < READ_BLOCK) ch.buffer.resize(ch.end + READ_BLOCK);
  ssize_t n;
  do {
    n = ::read(ch.fd, ch.buffer.data() + ch.end, ch.buffer.size() - ch.end);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    // A read error ends the input as the end of the file would: the reader reports it.
    ch.at_eof = true;
    return false;
  }
  ch.end += static_cast<std::size_t>(n);
  return true;
}

} // namespace

std::int32_t channel_open(std::int32_t unit, std::string_view name, OpenMode mode) {
  if (unit == 0) return EINVAL; // the console's error output cannot be redirected
  channel_close(unit);
  if (name.find('\0') != std::string_view::npos) return EINVAL;
  std::string path(name);
  int fd;
  if (mode == OpenMode::must_exist) {
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    // A directory opens for reading but holds no lines: refuse it at the opening.
    struct stat st;
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err != 0) {
      close_fd(fd);
      return err;
    }
  } else {
    fd = open_for_writing(path, true);
    if (fd < 0) return errno;
  }
  Channel ch;
  ch.fd = fd;
  ch.reading = mode == OpenMode::must_exist;
  ch.name = std::move(path);
  table().open.insert_or_assign(unit, std::move(ch));
  return 0;
}

void channel_close(std::int32_t unit) {
  ChannelTable& t = table();
  auto it = t.open.find(unit);
  if (it == t.open.end()) return;
  close_fd(it->second.fd);
  t.open.erase(it);
}

bool channel_is_open(std::int32_t unit) { return unit == 0 || table().open.count(unit) != 0; }

std::string channel_file_name(std::int32_t unit) {
  if (unit == 0) return "<stderr>";
  ChannelTable& t = table();
  auto it = t.open.find(unit);
  return it == t.open.end() ? std::string() : it->second.name;
}

void channel_write_line(std::int32_t unit, std::string_view line) {
  channel_write(unit, line, true);
}

void channel_write_lines(std::int32_t unit, std::string_view text) {
  if (text.empty()) return;
  // A block whose last line lacks its end still gets one, so that the next line starts fresh.
  channel_write(unit, text, text.back() != '\n');
}

void console_write_line(std::string_view line) {
  write_text_and_newline(STDOUT_FD, line, {}, true);
}

bool channel_read_line(std::int32_t unit, std::string& line, std::int32_t& line_number) {
  ChannelTable& t = table();
  auto it = t.open.find(unit);
  if (it == t.open.end() || !it->second.reading) {
    line_number = it == t.open.end() ? 0 : it->second.lines_read;
    return false;
  }
  Channel& ch = it->second;
  if (!ch.start_checked) {
    // A byte-order mark that editors on Windows put at the start of a file is not text.
    ch.start_checked = true;
    while (ch.end - ch.begin < 3 && refill(ch)) {}
    if (ch.end - ch.begin >= 3 && std::memcmp(ch.buffer.data() + ch.begin, "\xEF\xBB\xBF", 3) == 0)
      ch.begin += 3;
  }
  std::size_t scanned = ch.begin;
  for (;;) {
    const char* start = ch.buffer.data() + scanned;
    const void* nl = scanned < ch.end ? std::memchr(start, '\n', ch.end - scanned) : nullptr;
    std::size_t stop;
    std::size_t next;
    if (nl != nullptr) {
      stop = static_cast<std::size_t>(static_cast<const char*>(nl) - ch.buffer.data());
      next = stop + 1;
    } else {
      const std::size_t offset = ch.end - ch.begin; // scanned already, no line end in it
      if (refill(ch)) {
        scanned = ch.begin + offset;
        continue;
      }
      if (ch.begin == ch.end) {
        line_number = ch.lines_read;
        return false;
      }
      stop = ch.end; // a last line without its newline is still a line
      next = ch.end;
    }
    std::size_t len = stop - ch.begin;
    if (len > 0 && ch.buffer[ch.begin + len - 1] == '\r') --len;
    line.assign(ch.buffer.data() + ch.begin, len);
    ch.begin = next;
    line_number = ++ch.lines_read;
    return true;
  }
}

void channels_close_all() {
  ChannelTable& t = table();
  for (auto& [unit, ch] : t.open) close_fd(ch.fd);
  t.open.clear();
}

namespace testing {
void channels_reset() {
  channels_close_all();
  table().defaults_replaced.clear();
  table().default_failed.clear();
}
} // namespace testing

namespace {
// Closes every channel when the process exits (or the library is unloaded). Output needs no
// flushing, every line has already been written; closing releases the descriptors.
struct CloseChannelsAtExit {
  ~CloseChannelsAtExit() { channels_close_all(); }
} close_channels_at_exit;
} // namespace

} // namespace keldranor
