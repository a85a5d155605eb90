// The wind synthesis's large work arrays on POSIX systems: anonymous mappings of whole 2 MiB
// pages, aligned to 2 MiB, advised for transparent huge pages where the system knows them
// (Linux: madvise MADV_HUGEPAGE, which touches these mappings alone, never the process's
// allocator). A huge page is one fault and one zeroing of 2 MiB by the kernel instead of 512
// faults of 4 KiB; where the system gives no huge page the mapping is simply fresh zero pages,
// and the pages that are never touched cost nothing.
#ifndef _WIN32

#include <cstdint>

#include <sys/mman.h>

#include "platform/heap.hpp"

namespace keldranor::heap_detail {

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// The mapped length of an array of `bytes` bytes: whole huge pages.
std::size_t mapped_length(std::size_t bytes) {
  return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}
} // namespace

void* map_work_storage(std::size_t bytes) noexcept {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
  const std::size_t length = mapped_length(bytes);
  // One huge page more than needed, so that an aligned stretch lies within; the rest goes back.
  const std::size_t span = length + HUGE_PAGE;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (first + HUGE_PAGE - 1) & ~(std::uintptr_t{HUGE_PAGE} - 1);
  const std::size_t head = start - first;
  if (head != 0) ::munmap(raw, head);
  if (span - head - length != 0) {
    ::munmap(reinterpret_cast<void*>(start + length), span - head - length);
  }
  void* storage = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
  // Advice only: refused (a kernel without transparent huge pages), it leaves small pages.
  (void)::madvise(storage, length, MADV_HUGEPAGE);
#endif
  return storage;
}

void unmap_work_storage(void* storage, std::size_t bytes) noexcept {
  if (storage != nullptr) ::munmap(storage, mapped_length(bytes));
}

} // namespace keldranor::heap_detail

#endif // !_WIN32
