// The text of the stand-in's KEY = values files (case, platform, motion): blanks, comments,
// case-blind keys, values split into fields, reals read from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keldranor::standin {

// A blank between values: space, tab, or the carriage return of a Windows line end.
bool is_blank(char c);

// The text without its leading and trailing blanks.
std::string_view trim(std::string_view s);

// The text with ASCII letters in upper case, as keys are compared.
std::string upper(std::string_view s);

// The line up to its comment: a '#' at the start of a line or after a blank begins one.
std::string_view strip_comment(std::string_view line);

// The runs of characters between separators (any character of `separators`); empty runs,
// as between two separators in a row, are skipped.
std::vector<std::string_view> split_fields(std::string_view line, std::string_view separators);

// A finite real in the whole of `token` (a leading '+' allowed), correctly rounded; false for
// anything else.
bool parse_real(std::string_view token, double& value);

} // namespace keldranor::standin
