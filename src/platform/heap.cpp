// Test hooks that make a chosen heap request or release fail.
#include "platform/heap.hpp"

namespace keldranor {
namespace {

// Counts down to the operation that is to fail; 0 means no failure is planned.
int requests_until_refusal = 0;
int releases_until_refusal = 0;

bool consume(int& countdown) {
  if (countdown <= 0) return true;
  return --countdown != 0;
}

} // namespace

namespace heap_detail {
bool request_allowed() { return consume(requests_until_refusal); }
bool release_allowed() { return consume(releases_until_refusal); }
} // namespace heap_detail

namespace testing {
void heap_fail_request(int k) { requests_until_refusal = k > 0 ? k : 0; }
void heap_fail_release(int k) { releases_until_refusal = k > 0 ? k : 0; }
} // namespace testing

} // namespace keldranor
