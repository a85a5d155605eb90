/*
 * Turns a fixed-format layout and a list of values into the text a test expects. render walks the
 * layout once from left to right, collects the current line and takes one value for each I, F or A
 * item, with fixed_real and fixed_int formatting the numbers. A malformed layout or a wrong number
 * of values throws, so a mistake in a test does not pass for an expected text.
 */
#include "e2e/layout.hpp"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace e2e {

std::string fixed_real(int w, int d, double v) {
  char buf[128];
  if (v == 0.0) v = 0.0; // a zero prints without a sign, whatever the sign of its bits
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  std::string s = buf;
  // printf widens a field that is too narrow, fixed format does not: F5.2 of 123.456 prints as
  // 123.46, six characters, and so becomes five asterisks.
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return s;
}

std::string fixed_int(int w, std::int64_t v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*lld", w, static_cast<long long>(v));
  std::string s = buf;
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return s;
}

std::string render(std::string_view layout, const std::vector<LayoutValue>& values) {
  std::size_t p = 0;
  std::size_t next_value = 0;
  auto fail = [&](const char* what) {
    throw std::invalid_argument(std::string(what) + " in layout " + std::string(layout));
  };
  auto take = [&]() -> const LayoutValue& {
    if (next_value >= values.size()) fail("too few values");
    return values[next_value++];
  };
  // Leaves p behind the last digit, so for F10.2 the first call returns 10 and stops at the point.
  auto number = [&]() {
    int n = 0;
    if (p >= layout.size() || !std::isdigit(static_cast<unsigned char>(layout[p])))
      fail("number expected");
    while (p < layout.size() && std::isdigit(static_cast<unsigned char>(layout[p]))) {
      n = n * 10 + (layout[p++] - '0');
    }
    return n;
  };

  std::string out;
  std::string line;
  while (p < layout.size()) {
    const char c = layout[p];
    // Parentheses and commas only separate items. There are no repeat counts: a number in front
    // must belong to nB.
    if (c == '(' || c == ')' || c == ',' || c == ' ') {
      ++p;
    } else if (c == '/') {
      // A '/' ends the current line, and the last line is closed on return: (/, 2B, I3) with 7
      // gives an empty line, then four blanks and the 7.
      out += line + "\n";
      line.clear();
      ++p;
    } else if (c == '"') {
      const std::size_t end = layout.find('"', p + 1);
      if (end == std::string_view::npos) fail("unterminated text");
      line += layout.substr(p + 1, end - p - 1);
      p = end + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const int n = number();
      if (p >= layout.size() || layout[p] != 'B') fail("nB expected");
      ++p;
      line.append(static_cast<std::size_t>(n), ' ');
    } else if (c == 'I') {
      ++p;
      const int w = number();
      line += fixed_int(w, std::get<std::int64_t>(take()));
    } else if (c == 'F') {
      ++p;
      const int w = number();
      if (p >= layout.size() || layout[p] != '.') fail("Fw.d expected");
      ++p;
      const int d = number();
      line += fixed_real(w, d, std::get<double>(take()));
    } else if (c == 'A') {
      ++p;
      const int w = number();
      std::string s = std::get<std::string>(take());
      // Cuts a longer text as well as padding a shorter one with blanks on the right.
      s.resize(static_cast<std::size_t>(w), ' ');
      line += s;
    } else {
      fail("unknown item");
    }
  }
  if (next_value != values.size()) fail("too many values");
  return out + line + "\n";
}

} // namespace e2e
