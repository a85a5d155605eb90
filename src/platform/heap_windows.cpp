// The wind synthesis's large work arrays on Windows: no mapping of the library's own, so every
// array comes from the C++ heap and is set to zero there, as every other work array. (Large
// pages on Windows need a privilege that a host does not give a library.)
#ifdef _WIN32

#include "platform/heap.hpp"

namespace keldranor::heap_detail {

void* map_work_storage(std::size_t) noexcept { return nullptr; }

void unmap_work_storage(void*, std::size_t) noexcept {}

} // namespace keldranor::heap_detail

#endif // _WIN32
