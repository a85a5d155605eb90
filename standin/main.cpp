// keldranor-run: the stand-in host. Loads the library as the simulation host does, calls
// gfexfo_ once per time step with the body moving as the case prescribes, and sums the run up.

#include "run.hpp"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>
#endif

#ifndef KELDRANOR_VERSION
#define KELDRANOR_VERSION "unknown"
#endif

#ifdef _WIN32
// The command line as Windows keeps it, in UTF-16, each argument turned to UTF-8: the narrow
// arguments of main come in the ANSI code page, which has no letters for a Cyrillic or
// Chinese folder name on a Western Windows.
int main() {
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == nullptr) return keldranor::standin::EXIT_BAD_CASE;
  std::vector<std::string> args(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string& text = args[static_cast<std::size_t>(i)];
    text.assign(n > 0 ? static_cast<std::size_t>(n) : 1u, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), n, nullptr, nullptr);
    text.pop_back(); // the terminating zero
  }
  LocalFree(wide);
  std::vector<const char*> argv;
  for (const std::string& text : args) argv.push_back(text.c_str());
  argv.push_back(nullptr);
  return keldranor::standin::run_standin(argc, argv.data(), KELDRANOR_VERSION);
}
#else
int main(int argc, char** argv) {
  return keldranor::standin::run_standin(argc, argv, KELDRANOR_VERSION);
}
#endif
