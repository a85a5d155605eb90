#include "loads_csv.hpp"

#include <charconv>
#include <cmath>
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

bool LoadsCsv::open(const std::filesystem::path& path) {
  close();
  failed_ = false;
  file_ = std::fopen(path.string().c_str(), "wb");
  if (file_ == nullptr) return false;
  std::setvbuf(file_, nullptr, _IOFBF, BUFFER);
  if (std::fputs(LOADS_CSV_HEADER, file_) < 0) failed_ = true;
  return true;
}

void LoadsCsv::row(float tsim, std::int32_t repeat, const float* fext, std::int32_t ierr) {
  if (file_ == nullptr) return;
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
  *p++ = '\n';
  if (std::fwrite(line, 1, std::size_t(p - line), file_) != std::size_t(p - line)) failed_ = true;
}

bool LoadsCsv::close() {
  if (file_ == nullptr) return !failed_;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

} // namespace keldranor::standin
