/*
 * Tests bytes for UTF-8 and converts between text and paths, with valid_utf8 choosing the
 * conversion that path_from_text uses on Windows.
 */
#include "path_text.hpp"

namespace keldranor::standin {

bool valid_utf8(const std::string& text) {
  // Past the end this gives 0, which is below every allowed second or later byte, so a sequence
  // cut short fails the range tests without a length check.
  const auto byte = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned lead = byte(i);
    std::size_t n = 1;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only begin overlong forms. The narrowed second
    // bytes below shut out the other overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4).
    if (lead >= 0xC2 && lead <= 0xDF) {
      n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      n = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      n = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) return false;
    for (std::size_t k = 2; k < n; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return false;
    }
    i += n;
  }
  return true;
}

std::filesystem::path path_from_text(const std::string& text) {
#ifdef _WIN32
  if (valid_utf8(text)) return std::filesystem::path(std::u8string(text.begin(), text.end()));
#endif
  return std::filesystem::path(text);
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

} // namespace keldranor::standin
