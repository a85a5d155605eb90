// Heap work arrays whose requests and releases report their outcome instead of failing
// fatally. A refused request becomes a nonzero status for the routine that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace keldranor {

inline constexpr std::int32_t HEAP_REFUSED = 1; // status of a refused request or release

namespace heap_detail {
bool request_allowed(); // consults the test hook
bool release_allowed(); // consults the test hook
} // namespace heap_detail

// A work array of n value-initialised (zero) elements, obtained without throwing.
template <class T>
class HeapArray {
public:
  HeapArray() = default;
  // Requests n elements; status = 0 on success, HEAP_REFUSED otherwise.
  HeapArray(std::size_t n, std::int32_t& status) {
    if (heap_detail::request_allowed()) {
      data_.reset(new (std::nothrow) T[n == 0 ? 1 : n]());
    }
    status = data_ ? 0 : HEAP_REFUSED;
  }
  T* get() const { return data_.get(); }
  T& operator[](std::size_t i) const { return data_[i]; }
  explicit operator bool() const { return static_cast<bool>(data_); }
  // Releases the array and reports the outcome (0, or HEAP_REFUSED when the test hook says
  // the release fails; the storage is freed in either case).
  std::int32_t release() {
    const bool ok = heap_detail::release_allowed();
    data_.reset();
    return ok ? 0 : HEAP_REFUSED;
  }

private:
  std::unique_ptr<T[]> data_;
};

namespace testing {
// Makes the k-th heap request from now on fail (k = 1: the next one); 0 disables.
void heap_fail_request(int k);
// Makes the k-th heap release from now on report failure; 0 disables.
void heap_fail_release(int k);
} // namespace testing

} // namespace keldranor
