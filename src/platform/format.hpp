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

// One row of an input echo: two blanks, its label, then up to four fields; the fields not
// given are empty texts, which print nothing.
struct EchoRow {
  std::string_view label;
  FormatItem fields[4];
};

// Writes an echo section on `unit` in one write: two empty lines, the heading, then each row
// on its own line (the layout '/', '/', 2X, heading, and for each row '/', 2X, label, fields).
void write_echo(std::int32_t unit, std::string_view heading, std::initializer_list<EchoRow> rows);

// Field writers for hot paths: write exactly `w` characters at `out` and return w.
// They do not allocate.
//
// The rounding path of put_F. A finite float is v = m 2^e exactly, m < 2^24 an integer. For
// d <= 9 decimals, m 10^d < 2^54 is exact in 64 bits, and the count of 10^-d units is
// m 10^d 2^e: a left shift when e >= 0 (refused when it would pass 2^63), else a right shift
// by -e whose remainder, compared with half the divisor, rounds to the nearest unit with an
// exact tie going to the even neighbour. That is the correctly rounded decimal of the exact
// binary value, as std::to_chars and the C library's "%.*f" give it; the units are then
// printed with integer digit arithmetic. Outside that range (d > 9, or units of 2^63 and
// more) the value is widened to double, which is exact, and std::to_chars(fixed, d) converts
// it. The tests check the whole path against the C library's conversion: random bit
// patterns over the entire finite float range with 0 to 12 decimals against snprintf
// "%.*f" of the value widened to double (the exact decimal expansion, rounded ties-to-even),
// every exact tie up to 4 decimals, and random magnitudes against a long double reference.
int put_F(char* out, int w, int d, float v);
int put_I(char* out, int w, std::int32_t v);

// One fixed-format line of blanks, texts and numeric fields (Fw.d, Iw), laid out once: the
// blanks and texts are written into the line when the layout is built, and each line then
// takes only its values, field by field in layout order. Nothing is ever allocated, and a
// layout can be built at compile time:
//
//   constinit FixedLine TRACE = FixedLine().then({fl::B(2), fl::F(18, 5)}, 64);
//   TRACE.put(values, 64); channel_write_line(unit, TRACE.finish());
//
// A value put into a field of the other kind fills it with asterisks; values beyond the last
// field are ignored, and a field left without a value keeps what it showed before (blanks at
// first). Items beyond MAX_LENGTH characters or MAX_FIELDS fields are dropped (fits() says so).
namespace fl {
struct Item {
  enum class Kind : std::uint8_t { blanks, text, real, integer };
  Kind kind;
  int width;
  int decimals;
  std::string_view text;
};
constexpr Item B(int n) { return {Item::Kind::blanks, n, 0, {}}; }
constexpr Item T(std::string_view s) { return {Item::Kind::text, 0, 0, s}; }
constexpr Item F(int w, int d) { return {Item::Kind::real, w, d, {}}; }
constexpr Item I(int w) { return {Item::Kind::integer, w, 0, {}}; }
} // namespace fl

class FixedLine {
public:
  static constexpr int MAX_LENGTH = 1280;
  static constexpr int MAX_FIELDS = 64;

  constexpr FixedLine() = default;

  // Appends the items, `count` times over.
  constexpr FixedLine& then(std::initializer_list<fl::Item> items, int count = 1) {
    for (int n = 0; n < count; ++n) {
      for (const fl::Item& item : items) append(item);
    }
    return *this;
  }

  // The values of the next `count` fields. The cursor stays in a register while the fields
  // are written (a field writer may store anywhere through its char pointer, so a cursor
  // kept in the object would be stored and reloaded around every field).
  void put(const float* values, int count) {
    int k = next_;
    const int end = count < nfields_ - k ? k + count : nfields_;
    for (; k < end; ++k) {
      const Field f = fields_[k];
      if (f.real) {
        put_F(line_ + f.offset, f.width, f.decimals, *values++);
      } else {
        stars(f);
        ++values;
      }
    }
    next_ = k;
  }
  // The value of the next field.
  void put(float v) { put(&v, 1); }
  void put(std::int32_t v) {
    if (next_ >= nfields_) return;
    const Field& f = fields_[next_++];
    if (!f.real) {
      put_I(line_ + f.offset, f.width, v);
    } else {
      stars(f);
    }
  }

  // The finished line (no line end); the next put starts again at the first field.
  std::string_view finish() {
    next_ = 0;
    return {line_, static_cast<std::size_t>(length_)};
  }
  // The finished line with its end, '\n', for channel_write_lines: it goes to the file as it
  // stands, without being copied to join it to its end.
  std::string_view finish_with_end() {
    line_[length_] = '\n';
    next_ = 0;
    return {line_, static_cast<std::size_t>(length_) + 1};
  }

  constexpr int length() const { return length_; }
  constexpr int fields() const { return nfields_; }
  constexpr bool fits() const { return fits_; }

private:
  struct Field {
    std::int16_t offset;
    std::int16_t width;
    std::int16_t decimals;
    bool real;
  };

  constexpr void append(const fl::Item& item) {
    using Kind = fl::Item::Kind;
    const int w = item.kind == Kind::text ? static_cast<int>(item.text.size())
                                          : (item.width > 0 ? item.width : 0);
    const bool numeric = item.kind == Kind::real || item.kind == Kind::integer;
    if (length_ + w > MAX_LENGTH || (numeric && nfields_ == MAX_FIELDS)) {
      fits_ = false;
      return;
    }
    for (int k = 0; k < w; ++k) {
      line_[length_ + k] = item.kind == Kind::text ? item.text[static_cast<std::size_t>(k)] : ' ';
    }
    if (numeric) {
      fields_[nfields_++] = {static_cast<std::int16_t>(length_), static_cast<std::int16_t>(w),
                             static_cast<std::int16_t>(item.decimals > 0 ? item.decimals : 0),
                             item.kind == Kind::real};
    }
    length_ += w;
  }

  void stars(const Field& f) {
    for (int k = 0; k < f.width; ++k) line_[f.offset + k] = '*';
  }

  char line_[MAX_LENGTH + 1]{}; // and room for the line end
  Field fields_[MAX_FIELDS]{};
  int length_ = 0;
  int nfields_ = 0;
  int next_ = 0;
  bool fits_ = true;
};

// Free-format output: the items of one message on one line. Texts stand as they are; a blank
// separates two items only where neither already has one at the junction, so
// " IOSTAT = " followed by "2" gives " IOSTAT = 2". Integers print in plain decimal
// (std::to_string), reals through free_format_real: the shortest form that reads back to the
// same single-precision value (std::to_chars).
std::string free_format_real(float v);
void free_line(std::int32_t unit, std::initializer_list<std::string_view> items);
void console_free_line(std::initializer_list<std::string_view> items);

} // namespace keldranor
