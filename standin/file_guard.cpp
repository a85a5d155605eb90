/*
 * Opens, reads, creates, compares and renames files, with separate POSIX and Windows versions of
 * the functions that open them. Reading goes through a check of the file's kind, and a refused
 * kind is worded for the error text. Output is meant to be written to a fresh part file from
 * create_fresh, closed, and then moved to its final name by replace_with. Failures come back as
 * false or a null pointer, not as exceptions, in the calls that take an error code.
 */
#include "file_guard.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keldranor::standin {
namespace fs = std::filesystem;

namespace {

std::string refusal(const std::string& kind) {
  // The generic kind has its own wording, since the line below would otherwise say "is not a
  // regular file, not a regular file".
  if (kind == "not a regular file") return "is not a regular file; only a regular file is read";
  return "is " + kind + ", not a regular file; only a regular file is read";
}

} // namespace

std::string not_regular_kind(const fs::file_status& status) {
  switch (status.type()) {
  case fs::file_type::regular: return "";
  case fs::file_type::directory: return "a folder";
  case fs::file_type::fifo: return "a FIFO (named pipe)";
  case fs::file_type::character:
  case fs::file_type::block: return "a device";
  case fs::file_type::socket: return "a socket";
  // A status of not_found or unknown lands here too, so a caller that wants a different message
  // for a missing file must test for that first.
  default: return "not a regular file";
  }
}

#ifndef _WIN32

namespace {

std::string kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

} // namespace

std::FILE* open_regular_for_reading(const fs::path& path) {
  int fd = -1;
  do {
    // O_NONBLOCK lets the open of a FIFO return at once even with no writer, so the check below
    // gets its turn.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The open descriptor is examined, not the path, so the file checked is the very file that is
  // read, even if the name is changed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  // After a successful fdopen the stream owns the descriptor and fclose closes it; on failure it
  // is still ours to close.
  if (file == nullptr) ::close(fd);
  return file;
}

std::FILE* create_fresh(const fs::path& path, std::string& error) {
  // Whatever holds the name (an earlier run's part, a FIFO) goes first, so that the open
  // neither blocks nor writes into something else.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = std::error_code(errno, std::generic_category()).message();
    return nullptr;
  }
  int fd = -1;
  do {
    // O_EXCL makes the open fail if something has taken the name again since the unlink, a
    // symbolic link included.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category()).message();
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    // The reason is taken before close, which may change errno.
    error = std::error_code(errno, std::generic_category()).message();
    ::close(fd);
  }
  return file;
}

bool read_regular_file(const fs::path& path, std::string& text, std::string& error) {
  text.clear();
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = "cannot be read: " + std::error_code(errno, std::generic_category()).message();
    return false;
  }
  struct stat st {};
  const bool looked = ::fstat(fd, &st) == 0;
  if (!looked || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // When fstat itself failed, st holds no usable mode, so the generic kind is reported.
    error = refusal(looked ? kind_of_mode(st.st_mode) : "not a regular file");
    return false;
  }
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      // A read may return less than a full block, so blocks are appended until a read returns 0,
      // the end of the file.
      text.append(block, std::size_t(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    error = "cannot be read: " + std::error_code(errno, std::generic_category()).message();
    ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

#else

std::FILE* open_regular_for_reading(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return nullptr;
  // The path's own UTF-16 name: a byte-string name would go through the ANSI code page.
  return ::_wfopen(path.c_str(), L"rb");
}

std::FILE* create_fresh(const fs::path& path, std::string& error) {
  std::error_code ec;
  fs::remove(path, ec);
  std::FILE* file = ::_wfopen(path.c_str(), L"wb");
  if (file == nullptr) error = std::error_code(errno, std::generic_category()).message();
  return file;
}

bool read_regular_file(const fs::path& path, std::string& text, std::string& error) {
  text.clear();
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // Tested before the kind, or a missing path would be refused as not being a regular file.
  if (!fs::exists(st)) {
    error = "cannot be read: No such file or directory";
    return false;
  }
  const std::string kind = not_regular_kind(st);
  if (!kind.empty()) {
    error = refusal(kind);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

#endif

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  if (fs::exists(a, ea) && fs::exists(b, eb)) {
    std::error_code ec;
    // Both exist, so identity on disk decides; names that differ can still be one file through a
    // link.
    return fs::equivalent(a, b, ec) && !ec;
  }
  // At least one is missing, as an output not yet written is. weakly_canonical resolves the part
  // of the path that exists and tidies the rest as text, so such names can still be compared.
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && ca == cb;
}

} // namespace keldranor::standin

namespace keldranor::standin {

bool replace_with(const fs::path& part, const fs::path& path, std::string& error) {
  std::error_code ec;
  fs::rename(part, path, ec);
  if (!ec) return true;
  // Copied out first, because the remove below reuses ec and would overwrite the reason for the
  // failed rename.
  error = ec.message();
  fs::remove(part, ec);
  return false;
}

} // namespace keldranor::standin
