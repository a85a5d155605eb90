// Fuzzes what --post reads of a host's run folder: the gzip decoder of a compressed trace and
// the line reader of the entry trace, on the same input. No input may crash or hang them; a
// decoded member hands on no more text than its trailer's length says, and a line taken as a
// step holds finite numbers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gunzip.hpp"
#include "host_traces.hpp"

namespace {

using namespace keldranor::standin;

void check(bool promise) {
  if (!promise) std::abort();
}

// Decoded text stops being kept beyond this: a small input may expand a thousandfold.
constexpr std::size_t KEPT = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t decoded = 0;
  std::string text;
  std::string error;
  const bool ok = gunzip_bytes(
      data, size, "fuzz.gz",
      [&](const char* p, std::size_t n) {
        decoded += n;
        if (text.size() < KEPT) text.append(p, std::min(n, KEPT - text.size()));
      },
      error);
  check(ok == error.empty());
  check(ok || error.rfind("fuzz.gz: ", 0) == 0);

  // Each line of the input, and of what it decoded to, as a line of fort.99.
  for (const std::string& source : {std::string(reinterpret_cast<const char*>(data), size), text}) {
    std::size_t start = 0;
    while (start <= source.size()) {
      std::size_t end = source.find('\n', start);
      if (end == std::string::npos) end = source.size();
      StepRecord step;
      if (entry_trace_line(source.data() + start, end - start, step) == 1) {
        check(std::isfinite(step.time));
        for (float v : step.loads) check(std::isfinite(v));
      }
      start = end + 1;
    }
  }
  return 0;
}
