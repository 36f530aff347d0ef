// Allocation failures of the record store: a bucket or its record array that
// cannot be had, and head arrays that cannot be had while a manager is built.
//
// This program replaces the global allocation functions (TestAllocator) so
// that a chosen allocation fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TestAllocator.h"

namespace {

using I = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

using BucketAllocationTest = BasicTableFixture<QELPDMTOSManager>;

// The record store allocates with the nothrow forms only.
constexpr unsigned kNothrowForms = TestAllocator::kNothrow | TestAllocator::kNothrowArray;

TEST_F(BucketAllocationTest, FailedBucketLeavesBucketListAndFreeListAsTheyWere) {
  Record* taken = nullptr;
  ASSERT_EQ(I::GetNextFreeRecord(Tos(), taken), S_OK);
  QELPDMTOSBucket* bucket = I::FirstBucket(Tos());
  Record* head = I::FirstFreeRecord(Tos());
  for (int nth : {1, 2}) {  // the bucket, then its record array
    SCOPED_TRACE(nth);
    const long live = TestAllocator::Live();
    TestAllocator::Arm(nth, false, kNothrowForms);
    EXPECT_EQ(I::AddBucket(Tos()), E_OUTOFMEMORY);
    TestAllocator::Disarm();
    EXPECT_EQ(TestAllocator::Failures(), 1) << "the failing allocation was not made";
    EXPECT_EQ(TestAllocator::Live(), live) << "a part of the bucket was kept";
    EXPECT_EQ(I::FirstBucket(Tos()), bucket);
    EXPECT_EQ(bucket->_Next, nullptr);
    EXPECT_EQ(I::FirstFreeRecord(Tos()), head);
    EXPECT_EQ(I::FreeListLength(Tos()), 9999);
  }
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(BucketAllocationTest, NoFreeRecordWhenNoBucketCanBeHadThenRecovers) {
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    Record* sentinel = reinterpret_cast<Record*>(std::uintptr_t{8});
    Record* r = sentinel;
    TestAllocator::Arm(nth, false, kNothrowForms);
    EXPECT_EQ(I::GetNextFreeRecord(Tos(), r), E_OUTOFMEMORY);
    TestAllocator::Disarm();
    EXPECT_EQ(TestAllocator::Failures(), 1);
    EXPECT_EQ(r, sentinel);
    EXPECT_EQ(I::FirstBucket(Tos()), nullptr);
    EXPECT_EQ(I::FirstFreeRecord(Tos()), nullptr);
  }
  Record* r = nullptr;
  EXPECT_EQ(I::GetNextFreeRecord(Tos(), r), S_OK);
  EXPECT_EQ(r, &I::FirstBucket(Tos())->_Records[0]);
}

TEST(ManagerAllocationTest, FailedHeadArrayPropagatesAndLeavesNothing) {
  // The head arrays are the manager's only throwing array allocations.
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    const long live = TestAllocator::Live();
    TestAllocator::Arm(nth, false, TestAllocator::kArray);
    EXPECT_THROW(QELPDMTOSManager m, std::bad_alloc);
    TestAllocator::Disarm();
    EXPECT_EQ(TestAllocator::Failures(), 1);
    EXPECT_EQ(TestAllocator::Attempts(), nth);
    // The array obtained before the failure was given back.
    EXPECT_EQ(TestAllocator::Live(), live) << "a head array leaked";
  }
}

}  // namespace
