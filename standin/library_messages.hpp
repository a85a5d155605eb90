// The library's own words on a failure: the error blocks it wrote into the result file, which
// the console does not show, picked out so that the stand-in can quote them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keldranor::standin {

// The error lines of a result file's text: every line that holds "error" or "feil" (in any
// case) with the lines that follow it up to the next empty one, trailing blanks removed.
std::vector<std::string> error_lines(std::string_view text);

// The same read from a file; empty when it cannot be read.
std::vector<std::string> result_file_errors(const std::filesystem::path& result_file);

} // namespace keldranor::standin
