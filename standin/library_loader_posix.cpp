// Loading the library on POSIX systems: dlopen and dlsym, with the loader's own text when
// either fails.
#ifndef _WIN32

#include "library_loader.hpp"

#include <filesystem>
#include <system_error>

#include <dlfcn.h>

// The library's file name, and where the library folder lies seen from the program folder
// of an installation ("../lib"); both given by the build.
#ifndef KELDRANOR_LIBRARY_NAME
#define KELDRANOR_LIBRARY_NAME "libkeldranor.so"
#endif
#ifndef KELDRANOR_LIBDIR_FROM_BINDIR
#define KELDRANOR_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace keldranor::standin {

std::string default_library() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !program.is_absolute()) return KELDRANOR_LIBRARY_NAME;
  const fs::path beside = program.parent_path() / KELDRANOR_LIBRARY_NAME;
  const fs::path installed =
      (program.parent_path() / KELDRANOR_LIBDIR_FROM_BINDIR / KELDRANOR_LIBRARY_NAME)
          .lexically_normal();
  if (!fs::exists(beside, ec) && fs::exists(installed, ec)) return installed.string();
  return beside.string();
}

void* load_library(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : "unknown error";
  }
  return handle;
}

void* find_routine(void* library, const char* name, std::string& error) {
  dlerror();
  void* routine = dlsym(library, name);
  if (routine == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : std::string(name) + " not found";
  }
  return routine;
}

} // namespace keldranor::standin

#endif // !_WIN32
