/*
 * Files pass through binary streams, so line ends are not translated on Windows, and name fields
 * are plain strings brought to a fixed length.
 */
#include "support/files.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace keldranor::test_support {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload answers false on a failed lookup instead of throwing.
  return std::filesystem::exists(path, ec);
}

std::string name_field(const std::string& name) {
  // Cutting first and padding after gives 120 characters for any input: 5 characters gain 115
  // blanks, 130 lose the last 10.
  std::string field = name.substr(0, NAME_FIELD);
  field.resize(NAME_FIELD, ' ');
  return field;
}

std::string filnam_block(const std::string& wind, const std::string& turbine,
                         const std::string& result) {
  return name_field(wind) + name_field(turbine) + name_field(result);
}

} // namespace keldranor::test_support
