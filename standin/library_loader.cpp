/*
 * Finds, loads and searches the shared library, with one set of functions for Windows and one for
 * POSIX. A caller can take a path from default_library, give it to load_library, and pass the
 * handle to find_routine for each routine it needs. Nothing here unloads the library, so the
 * handle and the addresses found through it stay usable unless the caller releases it. Both
 * systems report failure by a null pointer and a text in error.
 */
#include "library_loader.hpp"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The library's file name, and where the library folder lies seen from the program folder
// of an installation ("../lib"); both given by the build.
#ifndef KELDRANOR_LIBRARY_NAME
#ifdef _WIN32
#define KELDRANOR_LIBRARY_NAME "keldranor.dll"
#else
#define KELDRANOR_LIBRARY_NAME "libkeldranor.so"
#endif
#endif
#ifndef KELDRANOR_LIBDIR_FROM_BINDIR
#define KELDRANOR_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace keldranor::standin {

#ifdef _WIN32

namespace {

// The system's text for the last error, without its line end, and the code behind it. Some
// texts name the file as "%1": it is put in.
std::string last_error_text(const std::string& file) {
  // Read before any other call, since later system calls may replace the last error.
  const DWORD code = GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the variable
  // passed, hence the cast; LocalFree must release it. IGNORE_INSERTS leaves "%1" standing for the
  // replacement further down.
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

// Bytes to UTF-16: valid UTF-8 as UTF-8, anything else in the ANSI code page; empty when
// neither converts.
std::wstring wide_name(const std::string& name) {
  for (const UINT code_page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    // With this flag invalid UTF-8 fails instead of being converted with replacement characters,
    // which is what lets the loop go on to the ANSI code page.
    const DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(name.size());
    // A first call without a buffer returns the length needed. An empty name fails in both code
    // pages and so gives an empty result.
    const int n = MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
    if (n <= 0) continue;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(code_page, flags, name.data(), size, wide.data(), n) == n) return wide;
  }
  return {};
}

std::string utf8_name(const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string name(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, name.data(), n, nullptr, nullptr);
  return name;
}

} // namespace

std::string default_library() {
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (n == 0) return KELDRANOR_LIBRARY_NAME;
    // A result equal to the buffer size means the path was cut off, so the buffer is doubled, from
    // 260 to 520 and so on, and the call repeated.
    if (n < program.size()) {
      program.resize(n);
      break;
    }
    program.resize(program.size() * 2);
  }
  const std::size_t slash = program.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : program.substr(0, slash);
  return utf8_name(folder) + "\\" KELDRANOR_LIBRARY_NAME;
}

void* load_library(const std::string& path, std::string& error) {
  // The loader takes backslashes only as folder separators.
  std::wstring name = wide_name(path);
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  // No message box of the system's own when the file is not a loadable library.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = name.empty() ? nullptr : LoadLibraryW(name.c_str());
  // LoadLibraryW was not called for an empty name, so an error code is set here for
  // last_error_text to report.
  if (module == nullptr && name.empty()) SetLastError(ERROR_INVALID_NAME);
  // The text is fetched before the error mode is put back, so that call cannot disturb the last
  // error.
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

std::string default_library() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  // Without a usable /proc/self/exe the bare name is returned, and dlopen then searches for it by
  // its own rules.
  if (ec || !program.is_absolute()) return KELDRANOR_LIBRARY_NAME;
  const fs::path beside = program.parent_path() / KELDRANOR_LIBRARY_NAME;
  // With the default folder, a program in /usr/bin gives /usr/lib/libkeldranor.so; the ".." is
  // folded as text, without looking at the disk.
  const fs::path installed =
      (program.parent_path() / KELDRANOR_LIBDIR_FROM_BINDIR / KELDRANOR_LIBRARY_NAME)
          .lexically_normal();
  if (!fs::exists(beside, ec) && fs::exists(installed, ec)) return installed.string();
  return beside.string();
}

void* load_library(const std::string& path, std::string& error) {
  // RTLD_NOW resolves all functions at once, so a missing dependency fails here and not in the
  // middle of a run; RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : "unknown error";
  }
  return handle;
}

void* find_routine(void* library, const char* name, std::string& error) {
  // Clears any earlier error, so that the text read after a failed dlsym belongs to this lookup.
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
