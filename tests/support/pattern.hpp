// Messages checked against a pattern in which ".*" stands for any text and "\." for a dot:
// the pieces between the wildcards must appear in the text in their order. Enough for
// reports that name a file, a line and an item, without a regular-expression engine.
#pragma once

#include <string>

namespace keldranor::test_support {

inline bool contains_pattern(const std::string& text, const std::string& pattern) {
  std::size_t from = 0;
  std::size_t at = 0;
  while (at <= pattern.size()) {
    std::size_t end = pattern.find(".*", at);
    if (end == std::string::npos) end = pattern.size();
    std::string piece;
    for (std::size_t k = at; k < end; ++k) {
      if (pattern[k] == '\\' && k + 1 < end) ++k;
      piece += pattern[k];
    }
    const std::size_t found = text.find(piece, from);
    if (found == std::string::npos) return false;
    from = found + piece.size();
    at = end + 2;
  }
  return true;
}

} // namespace keldranor::test_support
