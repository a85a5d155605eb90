// The operating-system calls behind the console tap, one implementation per platform:
// console_tap_posix.cpp (descriptors 1 and 2 put on a pipe) and console_tap_windows.cpp (the
// process's standard handles put on a pipe). console_tap.cpp holds what is the same on both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldranor::standin::tap_os {

// A descriptor on POSIX systems, a handle on Windows.
using File = std::intptr_t;
inline constexpr File NO_FILE = -1;

// One console output under the tap: where it pointed before, and the pipe's ends.
struct Ends {
  File saved = NO_FILE;     // the console as it was
  File read_end = NO_FILE;  // what the library writes comes out here
  File write_end = NO_FILE; // the pipe end standing in for the console; NO_FILE when restored
};

// Puts console output `which` (1 standard output, 2 error output) on a new pipe; false, with
// everything left as it was, when it cannot.
bool redirect(int which, Ends& ends);

// Puts the console back; the pipe's last writing end closes, so its reader sees the end.
void restore(int which, Ends& ends);

// Lets go of the console as it was, once its reader has finished.
void release_saved(Ends& ends);

// One read of the pipe: the bytes read, 0 at its end or on an error.
std::size_t read_some(File file, char* block, std::size_t size);

// Writes all of `n` bytes, as far as the file takes them; a missing console takes nothing.
void write_all(File file, const char* p, std::size_t n);

void close_file(File file);

} // namespace keldranor::standin::tap_os
