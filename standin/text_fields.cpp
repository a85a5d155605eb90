/*
 * Cuts a line into its values and reads a value as a finite double, without copying text; the
 * pieces are views into the caller's line, which must outlive them.
 */
#include "text_fields.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace keldranor::standin {

std::vector<std::string_view> split_fields(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    i = line.find_first_not_of(separators, i);
    if (i == std::string_view::npos) break;
    std::size_t j = line.find_first_of(separators, i);
    if (j == std::string_view::npos) j = line.size();
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool parse_real(std::string_view token, double& value) {
  // std::from_chars accepts no leading plus, so one is removed: "+1.5" reads as 1.5.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

} // namespace keldranor::standin
