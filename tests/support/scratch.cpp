#include "support/scratch.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

namespace keldranor::test_support {

std::filesystem::path make_scratch_dir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return {};
  // The suffix mixes a random device, the clock and a counter: concurrent test programs and
  // repeated calls in one program never pick the same name twice in a row, and a name that
  // exists already is simply passed over.
  static std::atomic<unsigned> serial{0};
  std::random_device device;
  std::mt19937_64 gen(device() ^ static_cast<std::uint64_t>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%08llx%02x",
                  static_cast<unsigned long long>(gen() & 0xffffffffULL), serial++ & 0xffu);
    const fs::path dir = tmp / (prefix + suffix);
    if (fs::create_directory(dir, ec)) return fs::absolute(dir, ec);
    if (ec && ec != std::errc::file_exists) return {};
  }
  return {};
}

void remove_tree(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

ScratchDir::ScratchDir(const std::string& prefix, bool enter) : dir_(make_scratch_dir(prefix)) {
  if (enter && !dir_.empty()) {
    std::error_code ec;
    previous_ = std::filesystem::current_path(ec);
    std::filesystem::current_path(dir_, ec);
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
  if (!keep_ && !dir_.empty()) remove_tree(dir_);
}

} // namespace keldranor::test_support
