// Heap work arrays and the hooks that make a chosen request or release fail.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/heap.hpp"

namespace {

using namespace keldranor;

class HeapHooks : public ::testing::Test {
protected:
  void TearDown() override {
    keldranor::testing::heap_fail_request(0);
    keldranor::testing::heap_fail_release(0);
  }
};

// Every size a work array comes in: from the heap, and the large arrays of the wind synthesis
// that are mappings of their own (one not a whole number of pages, one over a huge page).
constexpr std::size_t kSizes[] = {4096, LARGE_WORK_ARRAY / sizeof(float) + 1001,
                                  (std::size_t{5} << 20) / sizeof(float) + 3};

template <HeapDomain Domain>
void expect_zero_and_writable(std::size_t n) {
  SCOPED_TRACE(n);
  // Dirty a block first, so that a reused block would show if it were not cleared.
  {
    std::int32_t status = -1;
    HeapArray<float, Domain> dirty(n, status);
    ASSERT_EQ(status, 0);
    for (std::size_t i = 0; i < n; ++i) dirty[i] = 1.5f;
    EXPECT_EQ(dirty.release(), 0);
  }
  std::int32_t status = -1;
  HeapArray<float, Domain> a(n, status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(a);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], 0.0f) << i;
  // Every element is storage of the array's own: the last one too.
  for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<float>(i);
  EXPECT_EQ(a[n - 1], static_cast<float>(n - 1));
  EXPECT_EQ(a.release(), 0);
}

TEST_F(HeapHooks, AWorkArrayStartsAtZero) {
  for (const std::size_t n : kSizes) {
    expect_zero_and_writable<HeapDomain::wind>(n);
    expect_zero_and_writable<HeapDomain::transform>(n);
  }
  std::int32_t empty_status = -1;
  HeapArray<double> empty(0, empty_status);
  EXPECT_EQ(empty_status, 0) << "an empty array is not a refusal";
}

// A large array is refused by the hook as any other, and the next one is obtained.
TEST_F(HeapHooks, ALargeArrayIsRefusedAsAnyOther) {
  keldranor::testing::heap_fail_request(1);
  std::int32_t refused = -1, obtained = -1;
  HeapArray<float> a(kSizes[2], refused), b(kSizes[2], obtained);
  EXPECT_EQ(refused, HEAP_REFUSED);
  EXPECT_FALSE(a);
  EXPECT_EQ(obtained, 0);
  ASSERT_TRUE(b);
  keldranor::testing::heap_fail_release(1);
  EXPECT_EQ(b.release(), HEAP_REFUSED) << "the chosen release fails, the storage goes all the same";
  EXPECT_FALSE(b);
}

TEST_F(HeapHooks, TheChosenRequestIsRefusedAndOnlyThatOne) {
  for (int k : {1, 2, 3}) {
    SCOPED_TRACE(k);
    keldranor::testing::heap_fail_request(k);
    std::vector<std::int32_t> statuses;
    for (int i = 0; i < 5; ++i) {
      std::int32_t status = -1;
      HeapArray<float> a(16, status);
      EXPECT_EQ(static_cast<bool>(a), status == 0);
      statuses.push_back(status);
    }
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(statuses[static_cast<std::size_t>(i)], i + 1 == k ? HEAP_REFUSED : 0) << i;
  }
  keldranor::testing::heap_fail_request(2);
  keldranor::testing::heap_fail_request(0); // disabled again before it struck
  std::int32_t s1 = -1, s2 = -1;
  HeapArray<float> a(1, s1), b(1, s2);
  EXPECT_EQ(s1, 0);
  EXPECT_EQ(s2, 0);
}

TEST_F(HeapHooks, TheChosenReleaseReportsFailureAndTheStorageIsFreedAnyway) {
  keldranor::testing::heap_fail_release(2);
  std::int32_t status = -1;
  HeapArray<float> first(8, status), second(8, status), third(8, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(first.release(), 0);
  EXPECT_EQ(second.release(), HEAP_REFUSED);
  EXPECT_EQ(third.release(), 0);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_FALSE(third);
}

// The wind synthesis and the transform count their requests and releases apart: refusing the
// transform's first request leaves the synthesis's requests alone, and the other way round.
TEST_F(HeapHooks, EachDomainCountsItsOwnRequestsAndReleases) {
  keldranor::testing::heap_fail_request(1, HeapDomain::transform);
  std::int32_t wind = -1, transform = -1;
  HeapArray<float> w(8, wind);
  HeapArray<float, HeapDomain::transform> t(8, transform);
  EXPECT_EQ(wind, 0);
  EXPECT_EQ(transform, HEAP_REFUSED);

  keldranor::testing::heap_fail_release(1, HeapDomain::wind);
  HeapArray<float, HeapDomain::transform> t2(8, transform);
  ASSERT_EQ(transform, 0);
  EXPECT_EQ(t2.release(), 0);
  EXPECT_EQ(w.release(), HEAP_REFUSED);
  keldranor::testing::heap_fail_request(0, HeapDomain::transform);
  keldranor::testing::heap_fail_release(0, HeapDomain::wind);
}

// An array that was never obtained releases with 0 and is not counted as a release: the next
// release of storage that was obtained is the one the hook chose.
TEST_F(HeapHooks, AnArrayNeverObtainedReleasesSilentlyAndUncounted) {
  keldranor::testing::heap_fail_request(1);
  std::int32_t status = -1;
  HeapArray<float> refused(8, status);
  ASSERT_EQ(status, HEAP_REFUSED);
  HeapArray<float> unwanted(8, status, false);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(unwanted);
  HeapArray<float> obtained(8, status);
  ASSERT_EQ(status, 0);

  keldranor::testing::heap_fail_release(1);
  EXPECT_EQ(refused.release(), 0);
  EXPECT_EQ(unwanted.release(), 0);
  EXPECT_EQ(obtained.release(), HEAP_REFUSED);
  EXPECT_EQ(obtained.release(), 0) << "already released";
}

} // namespace
