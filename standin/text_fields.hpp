// Splitting a line of a case or motion file into its values, and reading a real from one.
#pragma once

#include <string_view>
#include <vector>

namespace keldranor::standin {

// The runs of characters between separators (any character of `separators`); empty runs,
// as between two separators in a row, are skipped.
std::vector<std::string_view> split_fields(std::string_view line, std::string_view separators);

// A finite real in the whole of `token` (a leading '+' allowed), correctly rounded; false for
// anything else.
bool parse_real(std::string_view token, double& value);

} // namespace keldranor::standin
