// keldranor-run --check on Windows: a numbered temporary folder, and the library's first call
// in this process with its standard output caught in a file; a library that ends the process
// then ends the check with its own status 2, its message on the error output.
#ifdef _WIN32

#include "check_case_os.hpp"

#include <cstdio>
#include <iostream>
#include <system_error>

#include <process.h>
#include <windows.h>

namespace keldranor::standin::check_os {

namespace fs = std::filesystem;

fs::path make_unique_folder(const fs::path& parent, const std::string& stem, std::string& error) {
  std::error_code ec;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path dir =
        parent / (stem + std::to_string(_getpid()) + "-" + std::to_string(attempt));
    if (fs::create_directory(dir, ec)) return dir;
    if (ec) break;
  }
  error = "cannot make a temporary folder in " + parent.string() + ": " + ec.message();
  return {};
}

bool call_in_folder(const std::function<std::int32_t()>& first_call, const fs::path& dir,
                    const fs::path& console, CallOutcome& outcome, std::string& error) {
  std::cout.flush();
  std::fflush(nullptr);
  std::error_code ec;
  const fs::path previous = fs::current_path(ec);
  fs::current_path(dir, ec);
  if (ec) {
    error = "cannot work in the temporary folder " + dir.string();
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file = CreateFileA(console.string().c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  if (file != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, file);
  outcome.refused = first_call() != 0;
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  fs::current_path(previous, ec);
  return true;
}

} // namespace keldranor::standin::check_os

#endif // _WIN32
