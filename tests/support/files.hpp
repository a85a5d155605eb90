// Whole-file reads and writes, and the host's fixed 120-character file-name fields, for
// tests, benchmarks and fuzz targets. Files are read and written as bytes on every platform.
#pragma once

#include <filesystem>
#include <string>

namespace keldranor::test_support {

// The whole content of a file; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Replaces the file's content with `content`, byte for byte.
void write_file(const std::filesystem::path& path, const std::string& content);

bool file_exists(const std::filesystem::path& path);

// The host passes each file name in a blank-padded field of this many characters.
inline constexpr std::size_t NAME_FIELD = 120;

// The field of one name: blank-padded to 120 characters, cut at 120 when longer.
std::string name_field(const std::string& name);

// The host's 360-character block: wind specification file, turbine input file, result file.
std::string filnam_block(const std::string& wind, const std::string& turbine,
                         const std::string& result);

} // namespace keldranor::test_support
