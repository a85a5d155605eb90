// Fixed-format output: layouts of quoted texts, nB, Iw, Fw.d, Aw and '/'.
//
// Writing a layout starts a new line; '/' ends the current line and starts the next, so a
// layout beginning with two of them gives two empty lines before its first text, and one
// ending with '/' an empty line after its last. A value too wide for its field fills the
// field with asterisks.
//
// Fw.d rounds correctly to d decimals (std::to_chars), right-aligns, and drops the leading
// zero of a value below 1 in magnitude only when the field is too narrow for it. A negative
// value keeps its minus sign when it rounds to zero ("-0.001" in F6.2 is " -0.00"), as
// Fortran processors print it; a zero of either sign prints without one. NaN prints as
// "NaN", infinities as "Infinity"/"-Infinity", or "Inf"/"-Inf" when the field is narrower,
// right-aligned; asterisks when even that does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace keldranor {

struct FormatItem {
  enum class Kind { text, blanks, integer, real, chars, slash };
  Kind kind;
  int width;
  int decimals;
  std::int32_t ivalue;
  float fvalue;
  std::string_view text;
};

namespace ff {
constexpr FormatItem T(std::string_view s) { return {FormatItem::Kind::text, 0, 0, 0, 0.0f, s}; }
constexpr FormatItem B(int n) { return {FormatItem::Kind::blanks, n, 0, 0, 0.0f, {}}; }
constexpr FormatItem I(int w, std::int32_t v) {
  return {FormatItem::Kind::integer, w, 0, v, 0.0f, {}};
}
constexpr FormatItem F(int w, int d, float v) { return {FormatItem::Kind::real, w, d, 0, v, {}}; }
constexpr FormatItem A(int w, std::string_view s) {
  return {FormatItem::Kind::chars, w, 0, 0, 0.0f, s};
}
inline constexpr FormatItem SL{FormatItem::Kind::slash, 0, 0, 0, 0.0f, {}};
} // namespace ff

// Renders a layout as text: every line, the last included, ends in '\n'.
std::string format_layout(std::initializer_list<FormatItem> layout);

// Renders a layout and writes its lines on `unit` (one write for the whole layout).
void write_layout(std::int32_t unit, std::initializer_list<FormatItem> layout);

// Field writers for hot paths: write exactly `w` characters at `out` and return w.
// They do not allocate.
int put_F(char* out, int w, int d, float v);
int put_I(char* out, int w, std::int32_t v);

// Free-format output: the items of one message on one line. Texts stand as they are; a blank
// separates two items only where neither already has one at the junction, so
// " IOSTAT = " followed by "2" gives " IOSTAT = 2". Integers print in plain decimal
// (std::to_string), reals through free_format_real: the shortest form that reads back to the
// same single-precision value (std::to_chars).
std::string free_format_real(float v);
void free_line(std::int32_t unit, std::initializer_list<std::string_view> items);
void console_free_line(std::initializer_list<std::string_view> items);

} // namespace keldranor
