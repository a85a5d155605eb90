// Numbered text channels, in the manner a Fortran-heritage library expects of its platform.
//
// - A channel is opened by name, either on a file that must exist (for reading) or on a file
//   that is created or replaced from its start (for writing), and closed keeping the file.
// - Channel 0 is the console's error output; free-format messages go to standard output
//   through console_write_line.
// - A channel written before it was opened by name opens its default file "fort.<unit>" in
//   the working directory. The first time in the process that default file's earlier content
//   is replaced; later default openings of the same channel (after a close) append. It stays
//   open until the process ends.
// - Every finished line is handed to the operating system at once (one write per line or
//   per call, no fsync), so a host killed afterwards loses no line already written. A short
//   write is completed. A line that cannot be written whole (disk full, file-size limit) is
//   cut off again, so that the file ends at its last whole line; the channel then writes
//   nothing more until it is opened again, and the error output says once which file
//   stopped at which line, quoting the first field of the first line lost (on the traces,
//   the simulation time of that step). Under a file-size limit (RLIMIT_FSIZE) a line that
//   would cross the limit is not begun: the file keeps its whole lines, and no write of ours
//   raises SIGXFSZ, whatever the host does with that signal.
// - Input files must be regular files: a directory, FIFO, terminal or device is refused at
//   the opening, without blocking. Files are binary on every platform: lines end in LF, and
//   no byte (0x1A included) ends a file early. Descriptors are not inherited by child
//   processes.
// - Error numbers are those of Linux on every platform (a directory as a file name gives 21
//   on Windows too). On Windows a name that is valid UTF-8 is taken as UTF-8, any other in
//   the ANSI code page.
// - At process exit, and before the process is ended on purpose, every channel is flushed
//   and closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keldranor {

enum class OpenMode {
  must_exist, // read an existing file from its first line
  replace,    // create the file, or replace its content from its start
};

// Opens `unit` on the file `name`. Returns 0 on success or a positive error number (errno;
// EISDIR for a directory, EINVAL for an input that is not a regular file, ENXIO for an
// output FIFO that nobody reads). An already open unit is closed first.
std::int32_t channel_open(std::int32_t unit, std::string_view name, OpenMode mode);

// Closes `unit`, keeping its file. Closing a unit that is not open does nothing.
void channel_close(std::int32_t unit);

bool channel_is_open(std::int32_t unit);

// The file name a unit is open on ("" when not open; "<stderr>" for unit 0).
std::string channel_file_name(std::int32_t unit);

// The file a unit writes to when it has not been opened by name: "fort.<unit>" in the
// working directory.
std::string channel_default_file_name(std::int32_t unit);

// True when the two names denote the same file: the same device and inode (volume and file
// index on Windows) when both exist; when neither exists, the same absolute path once the
// links and dots of its existing part are resolved, so that a file about to be created is
// recognised too. Names that cannot be looked at are not the same.
bool same_file(std::string_view a, std::string_view b);

// Writes one finished line (no newline in `line`) on `unit`, opening the default file when
// the unit has not been opened by name. Unit 0 writes to the console's error output.
void channel_write_line(std::int32_t unit, std::string_view line);

// Writes several finished lines at once: `text` holds complete lines, each ending in '\n'.
void channel_write_lines(std::int32_t unit, std::string_view text);

// One free-format message line on the console's standard output.
void console_write_line(std::string_view line);

// Reads the next line of an input unit (opened with must_exist) into `line`, without its line
// end ("\n" or "\r\n"; a last line without a newline counts as a line). Returns false at end
// of file. `line_number` receives the 1-based number of the line read.
bool channel_read_line(std::int32_t unit, std::string& line, std::int32_t& line_number);

// Flushes and closes every open channel (called at exit and before ending the process).
void channels_close_all();

namespace testing {
// Closes every channel and forgets which default files were already replaced, as if the
// process had just started. For in-process unit tests only.
void channels_reset();
} // namespace testing

} // namespace keldranor
