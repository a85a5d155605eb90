// Work storage of the transform: arrays obtained without throwing, whose refusal becomes a
// nonzero FFT_STATUS instead of ending the host. Tests can make a chosen request or release
// fail through the hooks at the end of this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace keldranor {

inline constexpr std::int32_t FFT_WORK_REFUSED = 1; // a request or release of work storage failed
inline constexpr std::int32_t FFT_BAD_SHAPE = 2; // shape or dimension list that cannot be addressed

namespace fft_detail {
bool work_request_allowed(); // consults the test hook
bool work_release_allowed(); // consults the test hook
} // namespace fft_detail

// A work array of n zero elements.
template <class T>
class FftWork {
public:
  // Requests n elements; status = 0 on success, FFT_WORK_REFUSED otherwise. With wanted
  // false nothing is requested and the status is 0.
  FftWork(std::size_t n, std::int32_t& status, bool wanted = true) {
    status = 0;
    if (!wanted) return;
    if (fft_detail::work_request_allowed()) {
      data_.reset(new (std::nothrow) T[n == 0 ? 1 : n]());
    }
    status = data_ ? 0 : FFT_WORK_REFUSED;
  }
  T* get() const { return data_.get(); }
  T& operator[](std::size_t i) const { return data_[i]; }
  explicit operator bool() const { return static_cast<bool>(data_); }
  // Releases the array: 0, or FFT_WORK_REFUSED when the test hook makes the release fail
  // (the storage is freed in either case). An array never obtained releases silently.
  std::int32_t release() {
    if (!data_) return 0;
    const bool ok = fft_detail::work_release_allowed();
    data_.reset();
    return ok ? 0 : FFT_WORK_REFUSED;
  }

private:
  std::unique_ptr<T[]> data_;
};

namespace testing {
// Makes the k-th work-storage request of the transform from now on fail (k = 1: the next
// one); 0 disables. Only that one request fails.
void fft_fail_request(int k);
// Makes the k-th release of transform work storage from now on report failure; 0 disables.
void fft_fail_release(int k);
} // namespace testing

} // namespace keldranor
