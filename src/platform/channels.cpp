// Numbered text channels on the C run-time's file descriptors: POSIX calls on Linux, the
// CRT's _wopen/_write family on Windows, behind a handful of small functions (the only
// operating-system calls of the library).
//
// Output is unbuffered: every finished line, or every block of lines handed over at once,
// goes to the kernel in one write, so nothing waits in a buffer of ours when the host dies.
// A write that cannot be completed is undone back to the end of the last whole line, and the
// channel writes nothing more until it is opened again: a trace is always a clean run of
// whole lines from its start, never a torn or merged line. Under a file-size limit a line
// that would cross it is not begun, so that the kernel neither tears it nor raises SIGXFSZ.
// Input is read in blocks and cut into lines.
#include "platform/channels.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace keldranor {
namespace {

constexpr int STDERR_FD = 2;
constexpr int STDOUT_FD = 1;
constexpr std::size_t READ_BLOCK = 64 * 1024;

// --- Operating-system calls ---------------------------------------------------------------
// Each returns 0 or a positive error number in the Linux numbering, so that IOSTAT reads the
// same for the same situation on every platform.

#ifdef _WIN32

// The CRT's error numbers agree with Linux up to ERANGE (34); the few beyond differ.
int linux_error_number(int err) {
  switch (err) {
  case EDEADLK: return 35;
  case ENAMETOOLONG: return 36;
  case ENOLCK: return 37;
  case ENOSYS: return 38;
  case ENOTEMPTY: return 39;
  case EILSEQ: return 84;
  default: return err;
  }
}

// File names arrive as bytes. Names that are valid UTF-8 (every ASCII name among them) are
// taken as UTF-8, anything else in the ANSI code page, the one a Windows program's own
// byte-string file calls use. Returns an empty string when neither converts.
std::wstring wide_name(const std::string& name) {
  for (const UINT code_page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(name.size());
    const int n = ::MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
    if (n <= 0) continue;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(code_page, flags, name.data(), size, wide.data(), n) == n)
      return wide;
  }
  return {};
}

bool is_directory(const std::wstring& wide) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A part of the name longer than a file system takes (255 characters).
bool has_overlong_part(const std::wstring& wide) {
  std::size_t run = 0;
  for (const wchar_t c : wide) {
    run = c == L'\\' || c == L'/' ? 0 : run + 1;
    if (run > 255) return true;
  }
  return false;
}

// _wopen refuses a directory with EACCES and an overlong name with ENOENT; Linux says EISDIR
// and ENAMETOOLONG, and so do we.
int open_error(const std::wstring& wide) {
  const int err = errno;
  if (err == EACCES && is_directory(wide)) return EISDIR;
  if (err == ENOENT && has_overlong_part(wide)) return 36;
  return linux_error_number(err);
}

int sys_open_input(const std::string& name, int& fd) {
  if (name.empty()) return ENOENT;
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return EINVAL;
  fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return open_error(wide);
  // Only a file on disk holds lines that end: a console, a pipe or a device may never end.
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::_close(fd);
    return EINVAL;
  }
  return 0;
}

int sys_open_output(const std::string& name, bool truncate, int& fd) {
  if (name.empty()) return ENOENT;
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return EINVAL;
  int flags = _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT;
  if (truncate) flags |= _O_TRUNC;
  fd = ::_wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE);
  return fd < 0 ? open_error(wide) : 0;
}

// One write call; the number of bytes taken, or -1 with errno set.
long long sys_write(int fd, const char* data, std::size_t size) {
  constexpr std::size_t MOST = 1u << 30;
  return ::_write(fd, data, static_cast<unsigned>(std::min(size, MOST)));
}

long long sys_read(int fd, char* data, std::size_t size) {
  constexpr std::size_t MOST = 1u << 30;
  return ::_read(fd, data, static_cast<unsigned>(std::min(size, MOST)));
}

void sys_close(int fd) { ::_close(fd); }

long long sys_file_size(int fd) { return ::_filelengthi64(fd); }

bool sys_truncate(int fd, long long size) { return ::_chsize_s(fd, size) == 0; }

#else

int sys_open_input(const std::string& name, int& fd) {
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

int sys_open_output(const std::string& name, bool truncate, int& fd) {
  // Without blocking too: a FIFO nobody reads is refused (ENXIO) instead of waiting forever.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  if (truncate) flags |= O_TRUNC;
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

long long sys_read(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }

// A close interrupted by a signal has released the descriptor on Linux: never retry it.
void sys_close(int fd) { ::close(fd); }

long long sys_file_size(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool sys_truncate(int fd, long long size) {
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Bytes that a write on `fd` may still add under the process's file-size limit
// (RLIMIT_FSIZE), or -1 when there is no limit or the descriptor is not a regular file (the
// only kind the limit binds). A write that would cross the limit is cut short by the kernel,
// which tears the line, and the next one raises SIGXFSZ, whose default action ends the
// process: so the room is looked at before writing.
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

#endif

// Writes `text` and, when `newline`, a line end after it, in one system call when the
// kernel takes it all (as it does for a regular file with room), repeated only after a short
// write or an interrupted call. `written` receives the bytes that reached the file. Returns 0
// or the error number of the failure.
int write_line(int fd, std::string_view text, bool newline, std::size_t& written) {
  written = 0;
  const std::size_t total = text.size() + (newline ? 1 : 0);
#ifdef _WIN32
  // No gathering write on Windows: a line and its end are put together in one buffer, so
  // that each finished line is still one _write.
  char joined[8192];
  const bool join = newline && total <= sizeof joined;
  if (join) {
    if (!text.empty()) std::memcpy(joined, text.data(), text.size());
    joined[text.size()] = '\n';
  }
  while (written < total) {
    const char* from;
    std::size_t size;
    if (join) {
      from = joined + written;
      size = total - written;
    } else if (written < text.size()) {
      from = text.data() + written;
      size = text.size() - written;
    } else {
      from = "\n";
      size = 1;
    }
    const long long n = sys_write(fd, from, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return linux_error_number(errno);
    }
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return 0;
#else
  // Under a file-size limit only the whole lines that fit are written; the rest is refused
  // as the kernel refuses a write at the limit (EFBIG), without a signal.
  std::string_view part = text;
  bool end_line = newline;
  std::size_t part_total = total;
  int refused = 0;
  const long long room = room_under_size_limit(fd);
  if (room >= 0 && total > static_cast<unsigned long long>(room)) {
    const std::size_t reach = std::min(text.size(), static_cast<std::size_t>(room));
    const std::size_t last = text.substr(0, reach).rfind('\n');
    part = text.substr(0, last == std::string_view::npos ? 0 : last + 1);
    end_line = false;
    part_total = part.size();
    refused = EFBIG;
  }
  char nl = '\n';
  while (written < part_total) {
    iovec iov[2];
    int count = 0;
    if (written < part.size())
      iov[count++] = {const_cast<char*>(part.data() + written), part.size() - written};
    if (end_line) iov[count++] = {&nl, 1};
    const ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return refused;
#endif
}

// ------------------------------------------------------------------------------------------

struct Channel {
  int fd = -1;
  bool reading = false;
  bool write_failed = false; // a write on an input channel was reported once
  std::string name;
  // Output side: whole lines in the file, and whether a line was lost in this opening.
  std::int64_t lines = 0;
  bool lost = false;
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

#ifdef _WIN32
// The console through the process's standard handles, not the CRT's descriptors 1 and 2: a
// host with a window and no console has neither, and writing to a descriptor that is not
// open may end the process through the CRT's invalid-parameter handler. The bytes are those
// of Linux (LF line ends, which the console shows as new lines).
void console_put(int fd, std::string_view text, bool newline) {
  const HANDLE handle = ::GetStdHandle(fd == STDERR_FD ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return; // nowhere to write
  char joined[8192];
  std::string_view pieces[2] = {text, newline ? std::string_view("\n", 1) : std::string_view()};
  if (newline && text.size() < sizeof joined) {
    if (!text.empty()) std::memcpy(joined, text.data(), text.size());
    joined[text.size()] = '\n';
    pieces[0] = std::string_view(joined, text.size() + 1);
    pieces[1] = {};
  }
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      DWORD done = 0;
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
      if (!::WriteFile(handle, piece.data(), size, &done, nullptr) || done == 0) return;
      piece.remove_prefix(done);
    }
  }
}
#else
void console_put(int fd, std::string_view text, bool newline) {
  std::size_t written = 0;
  write_line(fd, text, newline, written);
}
#endif

void console_write(int fd, std::string_view text) { console_put(fd, text, true); }

std::string number_text(long long value) {
  char num[24];
  const auto r = std::to_chars(num, num + sizeof num, value);
  return std::string(num, r.ptr);
}

std::string complaint_start(std::string_view what, std::int32_t unit, std::string_view file,
                            int err) {
  std::string line = "KELDRANOR: ";
  line += what;
  line += " channel ";
  line += number_text(unit);
  line += " (file \"";
  line += file;
  line += "\"): ";
  line += std::strerror(err);
  return line;
}

// A platform complaint of our own on the console's error output.
void complain(std::string_view what, std::int32_t unit, std::string_view file, int err) {
  console_write(STDERR_FD, complaint_start(what, unit, file, err));
}

std::int64_t count_line_ends(std::string_view text) {
  std::int64_t n = 0;
  const char* p = text.data();
  const char* const stop = p + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)))) !=
         nullptr) {
    ++n;
    ++p;
  }
  return n;
}

// Whole lines already in a file that a channel appends to.
std::int64_t count_file_lines(const std::string& name) {
  int fd = -1;
  if (sys_open_input(name, fd) != 0) return 0;
  std::int64_t n = 0;
  char block[16384];
  long long got;
  while ((got = sys_read(fd, block, sizeof block)) > 0)
    n += count_line_ends(std::string_view(block, static_cast<std::size_t>(got)));
  sys_close(fd);
  return n;
}

// After a write of `text` (and its line end when `newline`) failed with `err` having taken
// `written` bytes: the bytes of a line that did not reach the file whole are cut off again,
// the loss is said once on the error output, and the channel writes nothing more in this
// opening. The message gives the first field of the first lost line, which on the traces is
// the simulation time of that step.
void lose_tail(Channel& ch, std::int32_t unit, std::string_view text, int err,
               std::size_t written) {
  const std::size_t in_text = std::min(written, text.size());
  std::size_t keep = 0; // bytes of whole lines among those written
  if (in_text > 0) {
    const std::string_view reached = text.substr(0, in_text);
    const std::size_t last = reached.rfind('\n');
    if (last != std::string_view::npos) keep = last + 1;
  }
  const std::size_t partial = written - keep;
  bool torn = false;
  if (partial > 0) {
    const long long size = sys_file_size(ch.fd);
    torn = size < static_cast<long long>(partial) ||
           !sys_truncate(ch.fd, size - static_cast<long long>(partial));
  }
  ch.lines += count_line_ends(text.substr(0, keep));
  ch.lost = true;

  std::string_view first = text.substr(keep);
  first = first.substr(0, first.find('\n'));
  const std::size_t lead = first.find_first_not_of(' ');
  first = lead == std::string_view::npos ? std::string_view() : first.substr(lead);
  first = first.substr(0, std::min<std::size_t>(first.find(' '), 32));

  std::string line = complaint_start("cannot write on", unit, ch.name, err);
  line += "; lines from line ";
  line += number_text(ch.lines + 1);
  line += " (beginning \"";
  line += first;
  line += "\") on are not written, ";
  if (torn) {
    line += "the file ends in a part of that line";
  } else if (ch.lines == 0) {
    line += "the file stays empty";
  } else {
    line += "the file ends at line ";
    line += number_text(ch.lines);
  }
  console_write(STDERR_FD, line);
}

std::string default_name(std::int32_t unit) { return "fort." + number_text(unit); }

// The channel a write on `unit` goes to, opening its default file when the unit has not
// been opened by name. Returns nullptr when no file can take the line.
Channel* output_channel(std::int32_t unit) {
  ChannelTable& t = table();
  auto it = t.open.find(unit);
  if (it != t.open.end()) return &it->second;
  std::string name = default_name(unit);
  const bool first = t.defaults_replaced.count(unit) == 0;
  int fd = -1;
  const int err = sys_open_output(name, first, fd);
  if (err != 0) {
    if (t.default_failed.insert(unit).second)
      complain("cannot open the default file of", unit, name, err);
    return nullptr;
  }
  t.defaults_replaced.insert(unit);
  t.default_failed.erase(unit);
  Channel ch;
  ch.fd = fd;
  if (!first && sys_file_size(fd) > 0) ch.lines = count_file_lines(name);
  ch.name = std::move(name);
  return &t.open.emplace(unit, std::move(ch)).first->second;
}

void channel_write(std::int32_t unit, std::string_view text, bool newline) {
  if (unit == 0) {
    console_put(STDERR_FD, text, newline);
    return;
  }
  Channel* ch = output_channel(unit);
  if (ch == nullptr || ch->lost) return;
  if (ch->reading) {
    if (!ch->write_failed) {
      ch->write_failed = true;
      complain("cannot write on input", unit, ch->name, EBADF);
    }
    return;
  }
  std::size_t written = 0;
  const int err = write_line(ch->fd, text, newline, written);
  if (err != 0) {
    lose_tail(*ch, unit, text, err, written);
    return;
  }
  ch->lines += count_line_ends(text) + (newline ? 1 : 0);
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
  long long n;
  do {
    n = sys_read(ch.fd, ch.buffer.data() + ch.end, ch.buffer.size() - ch.end);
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
  int fd = -1;
  const int err =
      mode == OpenMode::must_exist ? sys_open_input(path, fd) : sys_open_output(path, true, fd);
  if (err != 0) return err;
  Channel ch;
  ch.fd = fd;
  ch.reading = mode == OpenMode::must_exist;
  ch.name = std::move(path);
  table().open.insert_or_assign(unit, std::move(ch));
  return 0;
}

std::string channel_default_file_name(std::int32_t unit) { return default_name(unit); }

bool same_file(std::string_view a, std::string_view b) {
  namespace fs = std::filesystem;
  if (a.empty() || b.empty() || a.find('\0') != std::string_view::npos ||
      b.find('\0') != std::string_view::npos)
    return false;
#ifdef _WIN32
  const fs::path pa(wide_name(std::string(a)));
  const fs::path pb(wide_name(std::string(b)));
  if (pa.empty() || pb.empty()) return false;
#else
  const fs::path pa{std::string(a)};
  const fs::path pb{std::string(b)};
#endif
  std::error_code ec;
  const bool equivalent = fs::equivalent(pa, pb, ec);
  if (!ec) return equivalent; // one exists and the other not: different files
  // Neither exists yet: compare where each would be created. A name that is a symbolic link
  // to a missing file creates the file at the link's target, so the links are followed first.
  const auto resolved = [](const fs::path& p, fs::path& out) {
    std::error_code err;
    fs::path whole = fs::absolute(p, err);
    if (err) return false;
    constexpr int MOST_LINKS = 40; // as many as the system follows before it gives up (ELOOP)
    for (int links = 0; fs::is_symlink(fs::symlink_status(whole, err)); ++links) {
      if (links == MOST_LINKS) return false;
      const fs::path target = fs::read_symlink(whole, err);
      if (err) return false;
      whole = target.is_absolute() ? target : whole.parent_path() / target;
    }
    out = fs::weakly_canonical(whole, err);
    return !err;
  };
  fs::path ra, rb;
  if (!resolved(pa, ra) || !resolved(pb, rb)) return false;
#ifdef _WIN32
  return ::_wcsicmp(ra.c_str(), rb.c_str()) == 0; // names on Windows ignore case
#else
  return ra == rb;
#endif
}

void channel_close(std::int32_t unit) {
  ChannelTable& t = table();
  auto it = t.open.find(unit);
  if (it == t.open.end()) return;
  sys_close(it->second.fd);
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

void console_write_line(std::string_view line) { console_write(STDOUT_FD, line); }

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
  for (auto& [unit, ch] : t.open) sys_close(ch.fd);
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
