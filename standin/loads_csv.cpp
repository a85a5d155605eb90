/*
 * Writes the rows to a temporary beside the target and gives it the final name only in close(),
 * once all is written. The first failure is kept in error_ and stops further output; close() then
 * removes the temporary and leaves the target name alone.
 */
#include "loads_csv.hpp"
#include "file_guard.hpp"

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace keldranor::standin {
namespace {

constexpr std::size_t BUFFER = 1 << 20;

char* put_float(char* p, char* end, float v) {
  if (std::isnan(v)) {
    std::memcpy(p, "nan", 3);
    return p + 3;
  }
  if (std::isinf(v)) {
    const char* text = v > 0 ? "inf" : "-inf";
    const std::size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
  }
  return std::to_chars(p, end, v).ptr;
}

} // namespace

void LoadsCsv::fail() {
  if (!failed_) error_ = std::error_code(errno, std::generic_category()).message();
  failed_ = true;
}

bool LoadsCsv::open(const std::filesystem::path& path, bool motions) {
  // Finishes a file that is still open, renaming included, before the state is reset for the new
  // one.
  close();
  failed_ = false;
  error_.clear();
  path_ = path;
  part_ = path;
  part_ += ".part";
  file_ = create_fresh(part_, error_);
  if (file_ == nullptr) {
    failed_ = true;
    return false;
  }
  // Has to come before the first output to the stream.
  std::setvbuf(file_, nullptr, _IOFBF, BUFFER);
  if (std::fputs(motions ? LOADS_CSV_MOTION_HEADER : LOADS_CSV_HEADER, file_) < 0) fail();
  return true;
}

void LoadsCsv::row(float tsim, std::int32_t repeat, const float* fext, std::int32_t ierr,
                   const float* motion) {
  if (file_ == nullptr) return;
  // Room for the longest row: 13 floats of at most 15 characters, two integers of 11, 14 commas
  // and the line end make 232.
  char line[256];
  char* end = line + sizeof line;
  char* p = put_float(line, end, tsim);
  *p++ = ',';
  p = std::to_chars(p, end, repeat).ptr;
  for (int i = 0; i < 6; ++i) {
    *p++ = ',';
    p = put_float(p, end, fext[i]);
  }
  *p++ = ',';
  p = std::to_chars(p, end, ierr).ptr;
  for (int i = 0; motion != nullptr && i < 6; ++i) {
    *p++ = ',';
    p = put_float(p, end, motion[i]);
  }
  *p++ = '\n';
  if (failed_) return;
  if (std::fwrite(line, 1, std::size_t(p - line), file_) != std::size_t(p - line)) fail();
}

bool LoadsCsv::close() {
  if (file_ == nullptr) return !failed_;
  // Rows may still sit in the buffer, so a full disk can show up only here.
  if (std::fflush(file_) != 0) fail();
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  std::error_code ec;
  if (failed_) {
    std::filesystem::remove(part_, ec);
    return false;
  }
  if (!replace_with(part_, path_, error_)) failed_ = true;
  return !failed_;
}

} // namespace keldranor::standin
