// Free-format (list-directed) input from a numbered channel.
//
// - Values are separated by blanks or commas; every read starts on a new line; a read that
//   needs more values than its line holds continues on the following lines; whatever follows
//   the last value needed on a line is ignored; an empty (or all-blank) line holds no value and
//   is passed over.
// - A slash ends the read: the items not yet read keep what they held.
// - Integers: an optional sign and digits ("3.5" is unreadable as an integer).
// - Reals: the Fortran forms 10, 10., .5, +1.5E3, 1.5e-3, 1.5D-3.
// - Text items: one token, or a quoted text ('...' or "...") running to the matching mark; the
//   value is blank-padded or cut to the target's length.
// - Line ends "\n" and "\r\n"; a last line without a newline is a line.
// Every failure reports the file name, the line number, the item number and the offending text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace keldranor {

enum class ReadOutcome {
  ok,
  end_of_file, // the file ended before every item was read
  bad_value,   // an item could not be read as the expected type
};

struct ReadReport {
  ReadOutcome outcome = ReadOutcome::ok;
  std::int32_t unit = 0; // the channel read
  std::string file;      // name of the file the channel is open on ("" when it is not open)
  std::int32_t line = 0; // 1-based line number where the failure occurred (last line at EOF)
  std::int32_t item = 0; // 1-based number of the item within the read
  std::string text;      // the offending text ("" at end of file)
  // The last line the read passed over because it held nothing but blanks (0: none), kept on
  // success too, so that a reader can point at an empty line that shifted its lines.
  std::int32_t empty_line = 0;
  // One line naming file, line, item, what was expected and the text.
  std::string message(std::string_view expected) const;
};

struct ReadTarget {
  enum class Kind { integer, real, text };
  Kind kind;
  void* target;
  std::size_t length; // text targets: the fixed length of the text
};

inline ReadTarget read_int(std::int32_t& v) { return {ReadTarget::Kind::integer, &v, 0}; }
inline ReadTarget read_real(float& v) { return {ReadTarget::Kind::real, &v, 0}; }
// A text of fixed length (blank-padded), held in a std::string of exactly `length` characters.
inline ReadTarget read_text(std::string& v, std::size_t length) {
  return {ReadTarget::Kind::text, &v, length};
}

// One free-format read on `unit`. On failure `report` (if given) describes it; items read
// before the failure keep their new values.
ReadOutcome list_read(std::int32_t unit, std::initializer_list<ReadTarget> items,
                      ReadReport* report = nullptr);

// Reads one whole line as text (empty lines are NOT passed over). Fails only at end of file.
ReadOutcome line_read(std::int32_t unit, std::string& text, ReadReport* report = nullptr);

// The same reads without recovery: on failure they end the process with the report, naming
// `expected` (for example "the rotor line: 7 reals").
void list_read_or_end(std::int32_t unit, std::initializer_list<ReadTarget> items,
                      std::string_view expected);
void line_read_or_end(std::int32_t unit, std::string& text, std::string_view expected);

} // namespace keldranor
