// Fixed-format and free-format output.
#include "platform/format.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/channels.hpp"

namespace keldranor {
namespace {

// The exact decimal expansion of any float ends within 149 decimals (2^-149 is the smallest
// subnormal), so decimals beyond this many are zeros and need no conversion.
constexpr int EXACT_DECIMALS = 160;
// Sign, 39 integer digits of the largest float, the point and EXACT_DECIMALS decimals.
constexpr int FIXED_BUFFER = 1 + 39 + 1 + EXACT_DECIMALS + 8;

int fill_stars(char* out, int w) {
  std::memset(out, '*', static_cast<std::size_t>(w));
  return w;
}

// `text` right-aligned in w columns, asterisks when it does not fit.
int put_right(char* out, int w, std::string_view text) {
  const int len = static_cast<int>(text.size());
  if (len > w) return fill_stars(out, w);
  std::memset(out, ' ', static_cast<std::size_t>(w - len));
  std::memcpy(out + (w - len), text.data(), text.size());
  return w;
}

// The fixed-point text of v with d decimals, as std::to_chars(fixed, d) gives it, by exact
// integer arithmetic: v = m 2^e with m below 2^24, so v 10^d = m 10^d 2^e, and for d <= 9
// m 10^d stays below 2^54. The quotient by 2^-e is rounded to the nearest integer, ties to
// even, exactly as the decimal conversion rounds. Outside what 64-bit integers hold the
// general conversion is used. This is the per-time-step trace path, where the general
// conversion dominated the cost.
constexpr int FAST_MAX_DECIMALS = 9;

constexpr std::uint64_t POW10[FAST_MAX_DECIMALS + 1] = {
    1ull,      10ull,      100ull,      1000ull,      10000ull,
    100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull};

// The count of 10^-d units nearest |v| (ties to even), for d <= FAST_MAX_DECIMALS and a finite
// v whose count stays below 2^63; false otherwise.
[[gnu::always_inline]] inline bool exact_units(float v, int d, std::uint64_t& units) {
  if (d > FAST_MAX_DECIMALS) return false;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  if (biased == 0xFFu) return false; // not a number, or infinite
  const std::uint64_t mantissa =
      biased == 0 ? (bits & 0x7FFFFFu) : ((bits & 0x7FFFFFu) | 0x800000u);
  const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;

  const std::uint64_t scaled = mantissa * POW10[d]; // below 2^54
  if (e >= 0) {
    if (scaled != 0 && e > std::countl_zero(scaled) - 1) return false; // would pass 2^63
    units = scaled << e;
  } else {
    const int s = -e;
    if (s >= 64) {
      units = 0; // below half a unit: scaled < 2^54 <= 2^(s-1)
    } else {
      units = scaled >> s;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
      const std::uint64_t half = std::uint64_t{1} << (s - 1);
      if (rest > half || (rest == half && (units & 1u) != 0)) ++units;
    }
  }
  return true;
}

// The text of v with d decimals from its count of units; its length, or -1 when the count
// does not serve v.
int fast_fixed(char* out, float v, int d) {
  std::uint64_t units;
  if (!exact_units(v, d, units)) return -1;
  const bool negative = std::signbit(v);

  char* p = out;
  if (negative) *p++ = '-';
  const std::uint64_t whole = units / POW10[d];
  p = std::to_chars(p, p + 24, whole).ptr;
  if (d > 0) {
    *p++ = '.';
    std::uint64_t frac = units - whole * POW10[d];
    for (int k = d - 1; k >= 0; --k) {
      p[k] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    p += d;
  }
  return static_cast<int>(p - out);
}

// Two decimal digits of each number below 100.
constexpr char DIGIT_PAIRS[] = "00010203040506070809101112131415161718192021222324"
                               "25262728293031323334353637383940414243444546474849"
                               "50515253545556575859606162636465666768697071727374"
                               "75767778798081828384858687888990919293949596979899";

void put_pair(char* at, std::uint32_t n) { std::memcpy(at, DIGIT_PAIRS + 2 * n, 2); }

// The decimal digits of n, at least one, written back from `end`; the first of them.
template <typename Unsigned>
char* put_digits(char* end, Unsigned n) {
  for (; n >= 100; n /= 100) {
    end -= 2;
    put_pair(end, static_cast<std::uint32_t>(n % 100));
  }
  if (n >= 10) {
    end -= 2;
    put_pair(end, static_cast<std::uint32_t>(n));
  } else {
    *--end = static_cast<char>('0' + n);
  }
  return end;
}

// The number of decimal digits of n, at least one.
int decimal_digits(std::uint64_t n) {
  static constexpr std::uint64_t POWERS[20] = {1ull,
                                               10ull,
                                               100ull,
                                               1000ull,
                                               10000ull,
                                               100000ull,
                                               1000000ull,
                                               10000000ull,
                                               100000000ull,
                                               1000000000ull,
                                               10000000000ull,
                                               100000000000ull,
                                               1000000000000ull,
                                               10000000000000ull,
                                               100000000000000ull,
                                               1000000000000000ull,
                                               10000000000000000ull,
                                               100000000000000000ull,
                                               1000000000000000000ull,
                                               10000000000000000000ull};
  // log10(2) ~ 1233 / 4096: the digits of 2^(bit width - 1), one more from the next power.
  const int guess = (std::bit_width(n) * 1233) >> 12;
  return n == 0 ? 1 : guess + (n >= POWERS[guess] ? 1 : 0);
}

// The whole field of v in w columns straight from its exact count of units (exact_units),
// written from the last digit back into the field, two digits at a step: the per-time-step
// trace path. The decimal count is a constant of each instance, so the units split into the
// whole part and the decimals by one constant divisor, and the decimals (below 10^9) are
// taken apart in 32-bit arithmetic. Returns false, having written nothing, when that count
// does not serve v or the text does not fit as it is (the general path then drops the
// leading zero or fills asterisks).
template <int D>
bool fast_field(char* out, int w, float v) {
  std::uint64_t units;
  if (!exact_units(v, D, units)) return false;
  // A negative value keeps its sign even when it rounds to zero; a zero prints without one.
  const bool sign = std::signbit(v) && v != 0.0f;
  constexpr std::uint64_t SCALE = POW10[D];
  std::uint64_t whole = units / SCALE;
  std::uint32_t decimals = static_cast<std::uint32_t>(units - whole * SCALE);
  const int len = decimal_digits(whole) + 1 + D + (sign ? 1 : 0);
  if (len > w) return false;
  static constexpr char BLANKS[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (w >= 16 && w <= 32) {
    std::memcpy(out, BLANKS, 16);
    std::memcpy(out + w - 16, BLANKS, 16);
  } else {
    std::memset(out, ' ', static_cast<std::size_t>(w - len));
  }
  char* p = out + w;
  if constexpr (D % 2 == 1) {
    *--p = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  for (int k = 0; k < D / 2; ++k) {
    p -= 2;
    put_pair(p, decimals % 100);
    decimals /= 100;
  }
  *--p = '.'; // always shown, as in "12."
  // The integer part in 32-bit arithmetic when it fits there, as a trace's values do.
  p = whole <= 0xFFFFFFFFu ? put_digits(p, static_cast<std::uint32_t>(whole))
                           : put_digits(p, whole);
  if (sign) *--p = '-';
  return true;
}

// fast_field for d decimals, 0 to FAST_MAX_DECIMALS; false for more.
static_assert(FAST_MAX_DECIMALS == 9, "one instance of fast_field for each decimal count");
bool fast_field(char* out, int w, int d, float v) {
  switch (d) {
  case 0: return fast_field<0>(out, w, v);
  case 1: return fast_field<1>(out, w, v);
  case 2: return fast_field<2>(out, w, v);
  case 3: return fast_field<3>(out, w, v);
  case 4: return fast_field<4>(out, w, v);
  case 5: return fast_field<5>(out, w, v);
  case 6: return fast_field<6>(out, w, v);
  case 7: return fast_field<7>(out, w, v);
  case 8: return fast_field<8>(out, w, v);
  case 9: return fast_field<9>(out, w, v);
  default: return false;
  }
}

} // namespace

int put_F(char* out, int w, int d, float v) {
  if (w <= 0) return 0;
  if (d < 0) d = 0;
  if (fast_field(out, w, d, v)) return w;
  if (std::isnan(v)) return put_right(out, w, "NaN");
  if (std::isinf(v)) {
    if (v > 0) return put_right(out, w, w >= 8 ? "Infinity" : "Inf");
    return put_right(out, w, w >= 9 ? "-Infinity" : "-Inf");
  }

  char buf[FIXED_BUFFER];
  const int converted = std::min(d, EXACT_DECIMALS);
  int n = fast_fixed(buf, v, converted);
  if (n < 0) {
    // Widening to double is exact; to_chars then rounds the exact binary value correctly.
    const auto r = std::to_chars(buf, buf + FIXED_BUFFER - 1, static_cast<double>(v),
                                 std::chars_format::fixed, converted);
    n = static_cast<int>(r.ptr - buf);
  }
  if (d == 0) buf[n++] = '.'; // the point is always shown, as in "12."

  // A negative value keeps its sign even when it rounds to zero (-0.001 in F6.2 is " -0.00"),
  // as Fortran processors print it; a zero, of either sign, prints without one.
  char* digits = buf;
  if (v == 0.0f && buf[0] == '-') {
    ++digits;
    --n;
  }
  const int padding_zeros = d - converted;
  int len = n + padding_zeros;

  // The zero before the point of a value below one is dropped only when that alone makes
  // it fit ("0.50" in F3.2 is ".50"). With no decimals it is the only digit and stays.
  if (len > w && len - 1 == w && d > 0) {
    const int zero_at = digits[0] == '-' ? 1 : 0;
    if (digits[zero_at] == '0' && digits[zero_at + 1] == '.') {
      std::memmove(digits + zero_at, digits + zero_at + 1,
                   static_cast<std::size_t>(n - zero_at - 1));
      --n;
      --len;
    }
  }
  if (len > w) return fill_stars(out, w);

  const int blanks = w - len;
  std::memset(out, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(out + blanks, digits, static_cast<std::size_t>(n));
  if (padding_zeros > 0)
    std::memset(out + blanks + n, '0', static_cast<std::size_t>(padding_zeros));
  return w;
}

int put_I(char* out, int w, std::int32_t v) {
  if (w <= 0) return 0;
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return put_right(out, w, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::string format_layout(std::initializer_list<FormatItem> layout) {
  std::string out;
  std::size_t size = 1;
  for (const FormatItem& item : layout) {
    switch (item.kind) {
    case FormatItem::Kind::text: size += item.text.size(); break;
    case FormatItem::Kind::slash: size += 1; break;
    default: size += static_cast<std::size_t>(std::max(item.width, 0)); break;
    }
  }
  out.reserve(size);

  for (const FormatItem& item : layout) {
    const int w = std::max(item.width, 0);
    const std::size_t at = out.size();
    switch (item.kind) {
    case FormatItem::Kind::text: out += item.text; break;
    case FormatItem::Kind::blanks: out.append(static_cast<std::size_t>(w), ' '); break;
    case FormatItem::Kind::integer:
      out.resize(at + static_cast<std::size_t>(w));
      put_I(out.data() + at, w, item.ivalue);
      break;
    case FormatItem::Kind::real:
      out.resize(at + static_cast<std::size_t>(w));
      put_F(out.data() + at, w, item.decimals, item.fvalue);
      break;
    case FormatItem::Kind::chars: {
      // A shorter text is right-justified, a longer one keeps its leftmost w characters.
      const std::size_t uw = static_cast<std::size_t>(w);
      if (item.text.size() >= uw) {
        out.append(item.text.substr(0, uw));
      } else {
        out.append(uw - item.text.size(), ' ');
        out.append(item.text);
      }
      break;
    }
    case FormatItem::Kind::slash: out += '\n'; break;
    }
  }
  out += '\n';
  return out;
}

void write_layout(std::int32_t unit, std::initializer_list<FormatItem> layout) {
  channel_write_lines(unit, format_layout(layout));
}

void write_echo(std::int32_t unit, std::string_view heading, std::initializer_list<EchoRow> rows) {
  std::string text = format_layout({ff::SL, ff::SL, ff::B(2), ff::T(heading)});
  for (const EchoRow& row : rows) {
    const FormatItem* f = row.fields;
    text += format_layout({ff::B(2), ff::T(row.label), f[0], f[1], f[2], f[3]});
  }
  channel_write_lines(unit, text);
}

std::string free_format_real(float v) {
  // Same spellings as the fixed format for values that are not numbers.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {
std::string join_free(std::initializer_list<std::string_view> items) {
  std::string line;
  for (std::string_view item : items) {
    if (item.empty()) continue;
    if (!line.empty() && line.back() != ' ' && item.front() != ' ') line += ' ';
    line += item;
  }
  return line;
}
} // namespace

void free_line(std::int32_t unit, std::initializer_list<std::string_view> items) {
  channel_write_line(unit, join_free(items));
}

void console_free_line(std::initializer_list<std::string_view> items) {
  console_write_line(join_free(items));
}

} // namespace keldranor
