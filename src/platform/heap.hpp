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
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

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
} // namespace heap_detail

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
    if (heap_detail::request_allowed(Domain)) {
      data_.reset(new (std::nothrow) T[n == 0 ? 1 : n]());
    }
    status = data_ ? 0 : HEAP_REFUSED;
  }
  T* get() const { return data_.get(); }
  T& operator[](std::size_t i) const { return data_[i]; }
  explicit operator bool() const { return static_cast<bool>(data_); }
  std::int32_t release() {
    if (!data_) return 0;
    const bool ok = heap_detail::release_allowed(Domain);
    data_.reset();
    return ok ? 0 : HEAP_REFUSED;
  }

private:
  std::unique_ptr<T[]> data_;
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
