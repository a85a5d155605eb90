// Free-format (list-directed) input.
//
// Choices where the list-directed rules leave room:
// - Two commas with nothing but blanks between them, or a comma before the first value of a
//   read, give a null value: that item keeps what it held. A line end acts as a blank, so a
//   comma at the end of a line followed by a value on the next is one separator.
// - A quoted text that meets the end of its line before its closing mark ends with the line.
//   A closing mark must be followed by a separator or the line end.
// - Repeat counts ("3*1.0") are not read; such a token is unreadable.
// - A stray carriage return counts as a blank, as a tab does.
// - A real too large for single precision is unreadable; one too small for its smallest
//   subnormal reads as zero of its sign.
#include "platform/listread.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/channels.hpp"
#include "platform/fatal.hpp"

namespace keldranor {
namespace {

// Offending texts longer than this are cut in the message, which is one console line.
constexpr std::size_t MESSAGE_TEXT_LIMIT = 60;
// Decimal exponents beyond this magnitude are out of every float's reach; saturating there
// keeps a long run of exponent digits from overflowing the count.
constexpr int EXPONENT_SATURATION = 100000;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and digits, within 32 bits.
bool parse_integer(std::string_view tok, std::int32_t& value) {
  std::size_t i = 0;
  if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) ++i;
  if (i == tok.size()) return false;
  for (std::size_t k = i; k < tok.size(); ++k) {
    if (!is_digit(tok[k])) return false;
  }
  // from_chars takes a minus but not a plus.
  const char* first = tok.data() + (tok[0] == '+' ? 1 : 0);
  std::int32_t v = 0;
  const auto r = std::from_chars(first, tok.data() + tok.size(), v);
  if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return false;
  value = v;
  return true;
}

// The forms 10, 10., .5, +1.5E3, 1.5e-3, 1.5D-3 and 1.5d-3; nothing else.
bool parse_real(std::string_view tok, float& value) {
  const std::size_t n = tok.size();
  std::size_t i = 0;
  const bool negative = i < n && tok[i] == '-';
  if (i < n && (tok[i] == '+' || tok[i] == '-')) ++i;
  const std::size_t mantissa_start = i;

  // Decimal order of the first significant digit, to tell an overflow from an underflow.
  int order = 0;
  bool significant = false;
  std::size_t digits = 0;
  while (i < n && is_digit(tok[i])) {
    if (tok[i] != '0') significant = true;
    if (significant && order < EXPONENT_SATURATION) ++order;
    ++i;
    ++digits;
  }
  if (i < n && tok[i] == '.') {
    ++i;
    while (i < n && is_digit(tok[i])) {
      if (tok[i] != '0') significant = true;
      if (!significant && order > -EXPONENT_SATURATION) --order;
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return false;
  const std::size_t mantissa_end = i;

  int exponent = 0;
  std::size_t exponent_start = n;
  if (i < n && (tok[i] == 'E' || tok[i] == 'e' || tok[i] == 'D' || tok[i] == 'd')) {
    ++i;
    exponent_start = i;
    const bool exponent_negative = i < n && tok[i] == '-';
    if (i < n && (tok[i] == '+' || tok[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < n && is_digit(tok[i])) {
      if (exponent < EXPONENT_SATURATION) exponent = exponent * 10 + (tok[i] - '0');
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != n) return false;

  // from_chars reads the same number once the exponent letter is an 'e' and a leading plus
  // is gone.
  std::string text;
  text.reserve(n + 1);
  if (negative) text += '-';
  text.append(tok.substr(mantissa_start, mantissa_end - mantissa_start));
  if (exponent_start != n) {
    text += 'e';
    text.append(tok.substr(exponent_start));
  }
  float v = 0.0f;
  const auto r =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ptr != text.data() + text.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    if (order + exponent > 0) return false; // too large for single precision
    v = negative ? -0.0f : 0.0f;            // below the smallest subnormal
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

void store_text(const ReadTarget& item, std::string_view value) {
  auto& s = *static_cast<std::string*>(item.target);
  s.assign(value.substr(0, item.length));
  s.resize(item.length, ' ');
}

std::string decimal(std::int32_t v) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

} // namespace

std::string ReadReport::message(std::string_view expected) const {
  std::string m = "KELDRANOR: ";
  m += outcome == ReadOutcome::ok ? "read " : "cannot read ";
  if (!expected.empty()) {
    m += expected;
    m += ' ';
  }
  if (file.empty()) {
    // A read on a channel that was closed, as after a first step retried in the same process.
    m += "from channel ";
    m += decimal(unit);
    m += ", which is not open";
    return m;
  }
  m += "from file \"";
  m += file;
  m += '"';
  switch (outcome) {
  case ReadOutcome::ok: break;
  case ReadOutcome::end_of_file:
    m += ": end of file after line ";
    m += decimal(line);
    break;
  case ReadOutcome::bad_value: {
    m += ", line ";
    m += decimal(line);
    m += ", item ";
    m += decimal(item);
    m += ": \"";
    // The text comes from the file: keep control characters off the console.
    const std::size_t shown = std::min(text.size(), MESSAGE_TEXT_LIMIT);
    for (std::size_t k = 0; k < shown; ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      m += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (shown < text.size()) m += "...";
    m += '"';
    break;
  }
  }
  return m;
}

ReadOutcome list_read(std::int32_t unit, std::initializer_list<ReadTarget> items,
                      ReadReport* report) {
  std::string line;
  std::int32_t line_number = 0;
  std::size_t next = 0; // index of the item to be read next
  const std::size_t count = items.size();

  std::int32_t empty_line = 0; // the last line passed over because it held nothing

  auto fail = [&](ReadOutcome outcome, std::string_view text) {
    if (report != nullptr) {
      report->empty_line = empty_line;
      report->outcome = outcome;
      report->unit = unit;
      report->file = channel_file_name(unit);
      report->line = line_number;
      report->item = static_cast<std::int32_t>(next + 1);
      report->text.assign(text);
    }
    return outcome;
  };
  auto succeed = [&] {
    if (report != nullptr) {
      *report = ReadReport{};
      report->empty_line = empty_line;
    }
    return ReadOutcome::ok;
  };

  // A read without items still takes its line.
  if (count == 0) {
    if (!channel_read_line(unit, line, line_number)) return fail(ReadOutcome::end_of_file, {});
    return succeed();
  }

  bool at_start = true;     // no value, null value or comma yet in this read
  bool after_comma = false; // a comma has followed the last value
  while (next < count) {
    if (!channel_read_line(unit, line, line_number)) return fail(ReadOutcome::end_of_file, {});
    const std::size_t len = line.size();
    std::size_t p = 0;
    while (next < count) {
      while (p < len && is_blank(line[p])) ++p;
      if (p == len) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) empty_line = line_number;
        break; // the read goes on with the next line
      }
      const char c = line[p];
      if (c == ',') {
        ++p;
        if (at_start || after_comma) ++next; // a null value: the item keeps what it held
        at_start = false;
        after_comma = true;
        continue;
      }
      if (c == '/') return succeed(); // the items not yet read keep what they held

      const ReadTarget& item = items.begin()[next];
      const std::size_t start = p;
      if (item.kind == ReadTarget::Kind::text && (c == '\'' || c == '"')) {
        // A quoted text: a doubled mark inside stands for one mark.
        std::string value;
        bool closed = false;
        ++p;
        while (p < len) {
          if (line[p] == c) {
            if (p + 1 < len && line[p + 1] == c) {
              value += c;
              p += 2;
              continue;
            }
            ++p;
            closed = true;
            break;
          }
          value += line[p++];
        }
        if (closed && p < len && !ends_token(line[p])) {
          while (p < len && !ends_token(line[p])) ++p;
          return fail(ReadOutcome::bad_value, std::string_view(line).substr(start, p - start));
        }
        store_text(item, value);
      } else {
        while (p < len && !ends_token(line[p])) ++p;
        const std::string_view token = std::string_view(line).substr(start, p - start);
        bool ok = true;
        switch (item.kind) {
        case ReadTarget::Kind::integer:
          ok = parse_integer(token, *static_cast<std::int32_t*>(item.target));
          break;
        case ReadTarget::Kind::real:
          ok = parse_real(token, *static_cast<float*>(item.target));
          break;
        case ReadTarget::Kind::text: store_text(item, token); break;
        }
        if (!ok) return fail(ReadOutcome::bad_value, token);
      }
      ++next;
      at_start = false;
      after_comma = false;
    }
  }
  return succeed();
}

ReadOutcome line_read(std::int32_t unit, std::string& text, ReadReport* report) {
  std::int32_t line_number = 0;
  if (!channel_read_line(unit, text, line_number)) {
    if (report != nullptr) {
      report->outcome = ReadOutcome::end_of_file;
      report->unit = unit;
      report->file = channel_file_name(unit);
      report->line = line_number;
      report->item = 1;
      report->text.clear();
    }
    return ReadOutcome::end_of_file;
  }
  if (report != nullptr) *report = ReadReport{};
  return ReadOutcome::ok;
}

void list_read_or_end(std::int32_t unit, std::initializer_list<ReadTarget> items,
                      std::string_view expected) {
  ReadReport report;
  if (list_read(unit, items, &report) != ReadOutcome::ok) end_process(report.message(expected));
}

void line_read_or_end(std::int32_t unit, std::string& text, std::string_view expected) {
  ReadReport report;
  if (line_read(unit, text, &report) != ReadOutcome::ok) end_process(report.message(expected));
}

} // namespace keldranor
