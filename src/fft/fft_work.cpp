#include "fft/fft_work.hpp"

namespace keldranor {

namespace {
int requests_until_failure = 0; // 0: no request is made to fail
int releases_until_failure = 0;

// Counts one event down; true when this event is the one chosen to fail.
bool chosen_to_fail(int& countdown) {
  if (countdown <= 0) return false;
  return --countdown == 0;
}
} // namespace

namespace fft_detail {
bool work_request_allowed() { return !chosen_to_fail(requests_until_failure); }
bool work_release_allowed() { return !chosen_to_fail(releases_until_failure); }
} // namespace fft_detail

namespace testing {
void fft_fail_request(int k) { requests_until_failure = k > 0 ? k : 0; }
void fft_fail_release(int k) { releases_until_failure = k > 0 ? k : 0; }
} // namespace testing

} // namespace keldranor
