#include "library_loader.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace keldranor::standin {

#ifdef _WIN32

namespace {

// The system's text for the last error, without its line end, and the code behind it. Some
// texts name the file as "%1": it is put in.
std::string last_error_text(const std::string& file) {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  if (const std::size_t at = message.find("%1"); at != std::string::npos)
    message.replace(at, 2, file);
  if (message.empty()) message = "system error";
  return message + " (error " + std::to_string(code) + ")";
}

} // namespace

void* load_library(const std::string& path, std::string& error) {
  // The loader takes backslashes only as folder separators.
  std::string name = path;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  // No message box of the system's own when the file is not a loadable library.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(name.c_str());
  if (module == nullptr) error = last_error_text(path);
  SetErrorMode(previous);
  return reinterpret_cast<void*>(module);
}

void* find_routine(void* library, const char* name, std::string& error) {
  FARPROC routine = GetProcAddress(static_cast<HMODULE>(library), name);
  if (routine == nullptr) error = last_error_text(name);
  return reinterpret_cast<void*>(routine);
}

#else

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

#endif

} // namespace keldranor::standin
