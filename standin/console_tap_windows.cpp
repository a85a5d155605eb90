// The console tap on Windows: the library writes its console lines through the process's
// standard handles, fetched at every write, so the tap puts a pipe in their place; the C
// runtime's own descriptors 1 and 2, which the stand-in writes through, keep the handles they
// had.
#ifdef _WIN32

#include "console_tap_os.hpp"

#include <windows.h>

namespace keldranor::standin::tap_os {
namespace {

HANDLE handle(File file) { return reinterpret_cast<HANDLE>(file); }
File file_of(HANDLE h) { return reinterpret_cast<File>(h); }

DWORD std_handle(int which) { return which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE; }

} // namespace

void write_all(File file, const char* p, std::size_t n) {
  const HANDLE h = handle(file);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return; // no console to pass it on to
  while (n > 0) {
    DWORD w = 0;
    if (!::WriteFile(h, p, static_cast<DWORD>(n), &w, nullptr) || w == 0) return;
    p += w;
    n -= w;
  }
}

std::size_t read_some(File file, char* block, std::size_t size) {
  DWORD n = 0;
  if (!::ReadFile(handle(file), block, static_cast<DWORD>(size), &n, nullptr)) return 0;
  return n;
}

bool redirect(int which, Ends& e) {
  HANDLE ends[2] = {nullptr, nullptr};
  if (!::CreatePipe(&ends[0], &ends[1], nullptr, 0)) return false;
  const HANDLE saved = ::GetStdHandle(std_handle(which));
  if (!::SetStdHandle(std_handle(which), ends[1])) {
    ::CloseHandle(ends[0]);
    ::CloseHandle(ends[1]);
    return false;
  }
  e.saved = file_of(saved);
  e.read_end = file_of(ends[0]);
  e.write_end = file_of(ends[1]);
  return true;
}

void restore(int which, Ends& e) {
  ::SetStdHandle(std_handle(which), handle(e.saved));
  ::CloseHandle(handle(e.write_end));
  e.write_end = NO_FILE;
}

// The saved handle is the process's own console, which stays open.
void release_saved(Ends& e) { e.saved = NO_FILE; }

void close_file(File file) { ::CloseHandle(handle(file)); }

} // namespace keldranor::standin::tap_os

#endif // _WIN32
