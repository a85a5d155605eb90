// Heap work arrays whose requests and releases report their outcome instead of failing
// fatally. A refused request becomes a nonzero status for the routine that made it.
//
// One class serves the wind synthesis and the transform. Each has its own pair of test-hook
// counters (its HeapDomain), so that a test can refuse the k-th request of the transform
// without counting the synthesis's requests around it, and the other way round.
//
// Release rule: release() frees the storage and returns 0, or HEAP_REFUSED when the test hook
// makes that release fail (the storage is freed all the same). An array that was never
// obtained (refused, not wanted, or already released) releases with 0 and does not count as a
// release for the hook. The destructor frees whatever release() has not.
//
// Where the storage comes from: the wind synthesis's large arrays (LARGE_WORK_ARRAY bytes or
// more) are mappings of the operating system's own where the platform gives them
// (heap_posix.cpp): fresh pages, zero already, so that nothing writes them before their
// first value, in whole huge pages advised for huge pages, so that their first touch costs a
// fault per 2 MiB instead of one per 4 KiB. Everything else, and everything where no mapping
// is given (heap_windows.cpp), comes from the C++ heap and is set to zero there. A mapping
// that cannot be made is asked of the heap instead, so that either source may refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace keldranor {

inline constexpr std::int32_t HEAP_REFUSED = 1; // status of a refused request or release

enum class HeapDomain {
  wind,      // the wind synthesis and its reader
  transform, // the transform's work storage
};

// The test hooks live in this header alone, so that the transform, which may use nothing of
// the platform but this header, needs no library for them.
namespace heap_detail {
// Counts down to the operation that is to fail; 0 means no failure is planned.
struct Countdowns {
  int requests_until_refusal = 0;
  int releases_until_refusal = 0;
};
inline Countdowns countdowns[2]; // indexed by HeapDomain

inline Countdowns& of(HeapDomain domain) { return countdowns[static_cast<int>(domain)]; }

inline bool consume(int& countdown) {
  if (countdown <= 0) return true;
  return --countdown != 0;
}

inline bool request_allowed(HeapDomain domain) {
  return consume(of(domain).requests_until_refusal);
}
inline bool release_allowed(HeapDomain domain) {
  return consume(of(domain).releases_until_refusal);
}

// Fresh zero pages for `bytes` bytes in a mapping of its own, or null where the platform makes
// none (or cannot); unmap_work_storage returns them. Only the wind synthesis's arrays use them
// (platform/heap_posix.cpp, heap_windows.cpp): the transform links nothing of the platform.
void* map_work_storage(std::size_t bytes) noexcept;
void unmap_work_storage(void* storage, std::size_t bytes) noexcept;
} // namespace heap_detail

// The size from which an array of the wind synthesis is a mapping of its own: an eighth of a
// huge page. The kernel zeroes a whole 2 MiB page at one fault for about what 30 faults of
// 4 KiB cost, so an array of 64 small pages or more is touched sooner in a huge page even when
// it fills only an eighth of it; the rest of the page is held only while the array is.
inline constexpr std::size_t LARGE_WORK_ARRAY = std::size_t{256} << 10;

// A work array of n value-initialised (zero) elements, obtained without throwing.
template <class T, HeapDomain Domain = HeapDomain::wind>
class HeapArray {
public:
  HeapArray() = default;
  // Requests n elements; status = 0 on success, HEAP_REFUSED otherwise. With wanted false
  // nothing is requested and the status is 0.
  HeapArray(std::size_t n, std::int32_t& status, bool wanted = true) {
    status = 0;
    if (!wanted) return;
    if (heap_detail::request_allowed(Domain)) obtain(n == 0 ? 1 : n);
    status = data_ ? 0 : HEAP_REFUSED;
  }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;
  ~HeapArray() { free_storage(); }
  T* get() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }
  explicit operator bool() const { return data_ != nullptr; }
  std::int32_t release() {
    if (!data_) return 0;
    const bool ok = heap_detail::release_allowed(Domain);
    free_storage();
    return ok ? 0 : HEAP_REFUSED;
  }

private:
  // Only the wind synthesis's arrays of plain values may be mappings: the transform's code
  // never names the platform's mapping functions.
  static constexpr bool MAY_MAP = Domain == HeapDomain::wind &&
                                  std::is_trivially_default_constructible_v<T> &&
                                  std::is_trivially_destructible_v<T>;

  void obtain(std::size_t n) {
    if constexpr (MAY_MAP) {
      if (n <= SIZE_MAX / sizeof(T) && n * sizeof(T) >= LARGE_WORK_ARRAY) {
        data_ = static_cast<T*>(heap_detail::map_work_storage(n * sizeof(T)));
        if (data_) {
          mapped_bytes_ = n * sizeof(T);
          return;
        }
      }
    }
    data_ = new (std::nothrow) T[n]();
  }
  void free_storage() {
    if constexpr (MAY_MAP) {
      if (mapped_bytes_ != 0) {
        heap_detail::unmap_work_storage(data_, mapped_bytes_);
        data_ = nullptr;
        mapped_bytes_ = 0;
        return;
      }
    }
    delete[] data_;
    data_ = nullptr;
    mapped_bytes_ = 0;
  }

  T* data_ = nullptr;
  std::size_t mapped_bytes_ = 0; // nonzero: data_ is a mapping of that many bytes
};

namespace testing {
// Makes the k-th request of the domain from now on fail (k = 1: the next one); 0 disables.
inline void heap_fail_request(int k, HeapDomain domain = HeapDomain::wind) {
  heap_detail::of(domain).requests_until_refusal = k > 0 ? k : 0;
}
// Makes the k-th release of the domain from now on report failure; 0 disables.
inline void heap_fail_release(int k, HeapDomain domain = HeapDomain::wind) {
  heap_detail::of(domain).releases_until_refusal = k > 0 ? k : 0;
}
} // namespace testing

} // namespace keldranor
