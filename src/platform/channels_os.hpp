// The operating-system calls behind the numbered channels, one implementation per platform:
// channels_posix.cpp (Linux and other POSIX systems) and channels_windows.cpp (the CRT's
// _wopen/_write family and the Win32 console). These are the only operating-system calls of
// the library; channels.cpp holds everything that is the same on every platform.
//
// Each call that can fail returns 0 or a positive error number in the Linux numbering, so
// that IOSTAT reads the same for the same situation on every platform.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace keldranor::os {

inline constexpr int STDOUT_FD = 1;
inline constexpr int STDERR_FD = 2;

// Opens an existing regular file for reading, without blocking on a FIFO or a device; a
// directory gives EISDIR, any other file that is not a regular one EINVAL.
int open_input(const std::string& name, int& fd);

// Opens a file for appending, created when missing and emptied first when `empty_first`; an
// output FIFO that nobody reads is refused (ENXIO) rather than waited for.
int open_output(const std::string& name, bool empty_first, int& fd);

// One read call; the number of bytes read, 0 at the end, or -1 with errno set.
long long read(int fd, char* data, std::size_t size);

// Closes a descriptor, never retried (an interrupted close has released it).
void close(int fd);

// The size of the file open on `fd`, or -1.
long long file_size(int fd);

// Cuts the file open on `fd` to `size` bytes.
bool truncate(int fd, long long size);

// Bytes that writes on `fd` may still add under the process's file-size limit, or -1 when
// no limit binds it (no limit, not a regular file, or a system without such limits). Asked
// once when a channel opens; the channel then counts down what it writes.
long long room_under_size_limit(int fd);

// Writes `text` and, when `newline`, a line end after it, in one system call when the
// system takes it all (as it does for a regular file with room), repeated only after a short
// write or an interrupted call. `written` receives the bytes that reached the file. Returns 0
// or the error number of the failure. With `room` >= 0 (the bytes left under a file-size
// limit) only the whole lines that fit are written and the rest is refused with EFBIG,
// without a signal; a write cut short by a limit lowered since looks at the limit again and
// is refused in the same way.
int write_line(int fd, std::string_view text, bool newline, long long room, std::size_t& written);

// Writes on the console's standard output (STDOUT_FD) or error output (STDERR_FD); a
// process without a console writes nothing.
void console_put(int fd, std::string_view text, bool newline);

// A file name as the file system takes it; an empty path when the name cannot be converted.
std::filesystem::path path_of(std::string_view name);

// Whether two resolved absolute paths name the same file (ignoring case on Windows).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace keldranor::os
