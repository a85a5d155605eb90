// The channels' operating-system calls on Windows: the CRT's _wopen/_write family on binary,
// non-inherited descriptors, names taken as UTF-8 (else the ANSI code page), the console
// through the process's standard handles, and error numbers turned into Linux's.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "platform/channels_os.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace keldranor::os {
namespace {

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
std::wstring wide_name(std::string_view name) {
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

// One write call; the number of bytes taken, or -1 with errno set.
long long write(int fd, const char* data, std::size_t size) {
  constexpr std::size_t MOST = 1u << 30;
  return ::_write(fd, data, static_cast<unsigned>(std::min(size, MOST)));
}

} // namespace

int open_input(const std::string& name, int& fd) {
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

int open_output(const std::string& name, bool empty_first, int& fd) {
  if (name.empty()) return ENOENT;
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return EINVAL;
  int flags = _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT;
  if (empty_first) flags |= _O_TRUNC;
  fd = ::_wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE);
  return fd < 0 ? open_error(wide) : 0;
}

long long read(int fd, char* data, std::size_t size) {
  constexpr std::size_t MOST = 1u << 30;
  return ::_read(fd, data, static_cast<unsigned>(std::min(size, MOST)));
}

void close(int fd) { ::_close(fd); }

long long file_size(int fd) { return ::_filelengthi64(fd); }

bool truncate(int fd, long long size) { return ::_chsize_s(fd, size) == 0; }

// Windows has no per-process file-size limit.
long long room_under_size_limit(int) { return -1; }

int write_line(int fd, std::string_view text, bool newline, long long, std::size_t& written) {
  written = 0;
  const std::size_t total = text.size() + (newline ? 1 : 0);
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
    const long long n = write(fd, from, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return linux_error_number(errno);
    }
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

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

std::filesystem::path path_of(std::string_view name) {
  return std::filesystem::path(wide_name(name));
}

// Names on Windows ignore case.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return ::_wcsicmp(a.c_str(), b.c_str()) == 0;
}

} // namespace keldranor::os

#endif // _WIN32
