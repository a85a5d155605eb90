// The time tables of the stand-in (a prescribed motion, a wave force): a header row, then rows
// of a time and six values separated by blanks, commas or semicolons, times increasing, read
// with the file and line named in every refusal; and the segment of such a table that holds a
// time, for linear interpolation.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keldranor::standin {

struct TimeRowsLayout {
  const char* const* columns; // the seven column names, time first
  const char* units;          // what the seven numbers are, for the count refusal
  const char* number;         // what a field must be: "a number", "a finite number"
  // Refuses a value of column 1..6 with a message, or returns an empty text.
  std::string (*check)(int column, std::string_view field, double value);
};

// Reads the rows of `text` into `time` and `value`; false, with `error` naming the file and
// the line, when a row is not seven numbers, a check refuses one, times do not increase or
// fewer than two rows are found. A UTF-8 byte-order mark and '#' lines are skipped.
bool parse_time_rows(std::string_view text, const std::filesystem::path& path,
                     const TimeRowsLayout& layout, std::vector<double>& time,
                     std::vector<std::array<double, 6>>& value, std::string& error);

// The segment [time[i], time[i + 1]] that holds t, clamped to the table, and the weight w of
// its upper end (0 to 1). The table holds at least two times.
void segment_at(const std::vector<double>& time, double t, std::size_t& i, double& w);

} // namespace keldranor::standin
