// Loading the library on Windows: LoadLibraryW on the name turned to UTF-16, GetProcAddress,
// and the system's own text when either fails.
#ifdef _WIN32

#include "library_loader.hpp"

#include <string>

#include <windows.h>

// The library's file name, given by the build.
#ifndef KELDRANOR_LIBRARY_NAME
#define KELDRANOR_LIBRARY_NAME "keldranor.dll"
#endif

namespace keldranor::standin {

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

// Bytes to UTF-16: valid UTF-8 as UTF-8, anything else in the ANSI code page; empty when
// neither converts.
std::wstring wide_name(const std::string& name) {
  for (const UINT code_page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(name.size());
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
  if (module == nullptr && name.empty()) SetLastError(ERROR_INVALID_NAME);
  if (module == nullptr) error = last_error_text(path);
  SetErrorMode(previous);
  return reinterpret_cast<void*>(module);
}

void* find_routine(void* library, const char* name, std::string& error) {
  FARPROC routine = GetProcAddress(static_cast<HMODULE>(library), name);
  if (routine == nullptr) error = last_error_text(name);
  return reinterpret_cast<void*>(routine);
}

} // namespace keldranor::standin

#endif // _WIN32
