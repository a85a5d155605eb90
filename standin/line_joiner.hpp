// Text that arrives in pieces (a trace read as it grows, a stream inflated block by block)
// handed on as whole lines, without their line ends.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace keldranor::standin {

class LineJoiner {
public:
  // Calls line(text, size) for every line that `data` completes; keeps the unfinished rest.
  template <class Line>
  void take(const char* data, std::size_t size, Line&& line) {
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
      const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
      if (eol == nullptr) {
        pending_.append(p, end);
        return;
      }
      if (pending_.empty()) {
        line(p, std::size_t(eol - p));
      } else {
        pending_.append(p, eol);
        line(pending_.data(), pending_.size());
        pending_.clear();
      }
      p = eol + 1;
    }
  }

  // Hands on a last line that has no line end.
  template <class Line>
  void end(Line&& line) {
    if (!pending_.empty()) line(pending_.data(), pending_.size());
    pending_.clear();
  }

private:
  std::string pending_; // the part of a line read so far
};

} // namespace keldranor::standin
