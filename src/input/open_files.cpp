// Opening the three files the host names: wind specification, turbine input and result file.
#include "input/open_files.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "model/records.hpp"
#include "platform/channels.hpp"
#include "platform/format.hpp"

namespace keldranor {

namespace {

constexpr std::size_t NAME_LENGTH = 120;

// The three names as the host passed them, in the order wind, turbine, result.
char FILE_NAMES[3][NAME_LENGTH];

// A name without its trailing blanks.
std::string_view trimmed(const char* field) {
  std::size_t n = NAME_LENGTH;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string_view(field, n);
}

// IOSTAT of a result file that would replace a file the run still needs: the error number
// for "file exists" (the same on every platform).
constexpr std::int32_t IOSTAT_WOULD_REPLACE = 17;

// The result file replaces its file from the start. It must not be either input, nor one of
// the default files that the traces and the late result-channel lines replace in their turn.
bool result_would_replace_a_needed_file(std::string_view result) {
  if (same_file(result, trimmed(FILE_NAMES[0])) || same_file(result, trimmed(FILE_NAMES[1])))
    return true;
  for (const std::int32_t unit : {UNIT_ROTOR_TRACE, UNIT_ENTRY_TRACE, UNIT_RESULT_FILE}) {
    if (same_file(result, channel_default_file_name(unit))) return true;
  }
  return false;
}

// Announces, opens and confirms one file; false when the opening was refused.
bool open_one(std::string_view announcement, const char* field, std::int32_t unit, OpenMode mode,
              std::int32_t& IOSTAT) {
  console_free_line({announcement, std::string_view(field, NAME_LENGTH)});
  if (mode == OpenMode::replace && result_would_replace_a_needed_file(trimmed(field)))
    IOSTAT = IOSTAT_WOULD_REPLACE;
  else
    IOSTAT = channel_open(unit, trimmed(field), mode);
  if (IOSTAT > 0) {
    const std::string value = std::to_string(IOSTAT);
    console_free_line({" ERROR in file opening. IOSTAT = ", value});
    return false;
  }
  console_free_line({"- OK -"});
  return true;
}

} // namespace

void OPEN_FILES(const char* FILNAM, std::int32_t& UNIT_TURBINE, std::int32_t& UNIT_RESULT,
                std::int32_t& UNIT_WIND, std::int32_t& IOSTAT) {
  UNIT_RESULT = UNIT_RESULT_FILE;
  UNIT_WIND = UNIT_WIND_FILE;
  UNIT_TURBINE = UNIT_TURBINE_INPUT;

  for (int k = 0; k < 3; ++k) std::memcpy(FILE_NAMES[k], FILNAM + k * NAME_LENGTH, NAME_LENGTH);

  if (!open_one(" Open wind specification file : ", FILE_NAMES[0], UNIT_WIND, OpenMode::must_exist,
                IOSTAT)) {
    return;
  }
  if (!open_one(" Open wind turbine input file : ", FILE_NAMES[1], UNIT_TURBINE,
                OpenMode::must_exist, IOSTAT)) {
    return;
  }
  open_one(" Open wind turbine result file : ", FILE_NAMES[2], UNIT_RESULT, OpenMode::replace,
           IOSTAT);
}

} // namespace keldranor
