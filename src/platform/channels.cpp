// Numbered text channels on the C run-time's file descriptors, the same on every platform;
// the operating-system calls behind them are in channels_posix.cpp and channels_windows.cpp
// (the only operating-system calls of the library).
//
// Output is unbuffered: every finished line, or every block of lines handed over at once,
// goes to the kernel in one write, so nothing waits in a buffer of ours when the host dies.
// A write that cannot be completed is undone back to the end of the last whole line, and the
// channel writes nothing more until it is opened again: a trace is always a clean run of
// whole lines from its start, never a torn or merged line. Under a file-size limit a line
// that would cross it is not begun, so that the kernel neither tears it nor raises SIGXFSZ:
// the limit is read when the channel opens and the channel counts the bytes it writes, so a
// line costs one system call. A host that lowers the limit below a file's size after the
// channel opened it gets SIGXFSZ at the next write; one that lowers it within the line being
// written has that line cut back to the last whole one.
// Input is read in blocks and cut into lines.
#include "platform/channels.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "platform/channels_os.hpp"

namespace keldranor {
namespace {

using os::STDERR_FD;
using os::STDOUT_FD;
constexpr std::size_t READ_BLOCK = 64 * 1024;

struct Channel {
  int fd = -1;
  bool reading = false;
  bool write_failed = false; // a write on an input channel was reported once
  std::string name;
  // Output side: whole lines in the file, and whether a line was lost in this opening.
  std::int64_t lines = 0;
  bool lost = false;
  long long room = -1; // bytes left under the file-size limit, -1 when none binds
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

void console_write(int fd, std::string_view text) { os::console_put(fd, text, true); }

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
  if (os::open_input(name, fd) != 0) return 0;
  std::int64_t n = 0;
  char block[16384];
  long long got;
  while ((got = os::read(fd, block, sizeof block)) > 0)
    n += count_line_ends(std::string_view(block, static_cast<std::size_t>(got)));
  os::close(fd);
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
    const long long size = os::file_size(ch.fd);
    torn = size < static_cast<long long>(partial) ||
           !os::truncate(ch.fd, size - static_cast<long long>(partial));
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
  const int err = os::open_output(name, first, fd);
  if (err != 0) {
    if (t.default_failed.insert(unit).second)
      complain("cannot open the default file of", unit, name, err);
    return nullptr;
  }
  t.defaults_replaced.insert(unit);
  t.default_failed.erase(unit);
  Channel ch;
  ch.fd = fd;
  ch.room = os::room_under_size_limit(fd);
  if (!first && os::file_size(fd) > 0) ch.lines = count_file_lines(name);
  ch.name = std::move(name);
  return &t.open.emplace(unit, std::move(ch)).first->second;
}

void channel_write(std::int32_t unit, std::string_view text, bool newline) {
  if (unit == 0) {
    os::console_put(STDERR_FD, text, newline);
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
  const int err = os::write_line(ch->fd, text, newline, ch->room, written);
  if (err != 0) {
    lose_tail(*ch, unit, text, err, written);
    return;
  }
  if (ch->room >= 0) ch->room -= static_cast<long long>(written);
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
    n = os::read(ch.fd, ch.buffer.data() + ch.end, ch.buffer.size() - ch.end);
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
      mode == OpenMode::must_exist ? os::open_input(path, fd) : os::open_output(path, true, fd);
  if (err != 0) return err;
  Channel ch;
  ch.fd = fd;
  ch.reading = mode == OpenMode::must_exist;
  if (!ch.reading) ch.room = os::room_under_size_limit(fd);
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
  const fs::path pa = os::path_of(a);
  const fs::path pb = os::path_of(b);
  if (pa.empty() || pb.empty()) return false;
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
  return os::same_path(ra, rb);
}

void channel_close(std::int32_t unit) {
  ChannelTable& t = table();
  auto it = t.open.find(unit);
  if (it == t.open.end()) return;
  os::close(it->second.fd);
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
  for (auto& [unit, ch] : t.open) os::close(ch.fd);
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
