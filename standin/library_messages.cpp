/*
 * Picks error blocks out of a result file's text in one pass over its lines. A flag set by a line
 * naming an error and cleared by an empty one decides which lines are copied, until the cap is
 * reached. The file variant reads the whole text first, then runs the same pass.
 */
#include "library_messages.hpp"

#include "file_guard.hpp"

namespace keldranor::standin {
namespace {

constexpr std::size_t MAX_QUOTED_LINES = 40; // a flood of errors is cut after this many

bool names_an_error(std::string_view line) {
  std::string lower(line);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("error") != std::string::npos || lower.find("feil") != std::string::npos;
}

} // namespace

std::vector<std::string> error_lines(std::string_view text) {
  std::vector<std::string> out;
  bool in_block = false;
  std::size_t pos = 0;
  while (pos < text.size() && out.size() < MAX_QUOTED_LINES) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // Trimming comes before the empty test, so a line of blanks alone, or a bare CR from a CRLF
    // ending, also closes a block.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.empty()) {
      in_block = false;
      continue;
    }
    if (names_an_error(line)) in_block = true;
    if (in_block) out.emplace_back(line);
  }
  return out;
}

std::vector<std::string> result_file_errors(const std::filesystem::path& result_file) {
  std::string text, error;
  if (!read_regular_file(result_file, text, error)) return {};
  return error_lines(text);
}

} // namespace keldranor::standin
