// Allocation failures of the record store: a bucket or its record array that
// cannot be had, and head arrays that cannot be had while a manager is built.
//
// This program replaces the global allocation functions so that a chosen
// allocation fails: it is a program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

// Countdowns: the nth nothrow allocation from now returns null, the nth
// throwing array allocation throws (0: never).
int gFailNothrow = 0;
int gFailArray = 0;
// Array blocks handed out and given back while tracking is on.
bool gTracking = false;
void* gArraysGiven[8];
int gArraysGivenCount = 0;
void* gArraysFreed[8];
int gArraysFreedCount = 0;

bool Fires(int& ioCountdown) { return ioCountdown > 0 && --ioCountdown == 0; }

void* Allocate(std::size_t iSize) {
  void* p = std::malloc(iSize ? iSize : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Every form allocates with malloc and frees with free, so the forms this
// program does not replace never meet a block of another kind.
void* operator new(std::size_t iSize) { return Allocate(iSize); }
void* operator new[](std::size_t iSize) {
  if (Fires(gFailArray)) throw std::bad_alloc();
  void* p = Allocate(iSize);
  if (gTracking && gArraysGivenCount < 8) gArraysGiven[gArraysGivenCount++] = p;
  return p;
}
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  if (Fires(gFailNothrow)) return nullptr;
  return std::malloc(iSize ? iSize : 1);
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  if (Fires(gFailNothrow)) return nullptr;
  return std::malloc(iSize ? iSize : 1);
}
void operator delete(void* iBlock) noexcept { std::free(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { std::free(iBlock); }
void operator delete[](void* iBlock) noexcept {
  if (gTracking && gArraysFreedCount < 8) gArraysFreed[gArraysFreedCount++] = iBlock;
  std::free(iBlock);
}
void operator delete[](void* iBlock, std::size_t) noexcept { operator delete[](iBlock); }
void operator delete(void* iBlock, const std::nothrow_t&) noexcept { std::free(iBlock); }
void operator delete[](void* iBlock, const std::nothrow_t&) noexcept { std::free(iBlock); }

namespace {

using I = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

using BucketAllocationTest = BasicTableFixture<QELPDMTOSManager>;

TEST_F(BucketAllocationTest, FailedBucketLeavesBucketListAndFreeListAsTheyWere) {
  Record* taken = nullptr;
  ASSERT_EQ(I::GetNextFreeRecord(Tos(), taken), S_OK);
  QELPDMTOSBucket* bucket = I::FirstBucket(Tos());
  Record* head = I::FirstFreeRecord(Tos());
  for (int nth : {1, 2}) {  // the bucket, then its record array
    SCOPED_TRACE(nth);
    gFailNothrow = nth;
    EXPECT_EQ(I::AddBucket(Tos()), E_OUTOFMEMORY);
    EXPECT_EQ(gFailNothrow, 0) << "the failing allocation was not made";
    EXPECT_EQ(I::FirstBucket(Tos()), bucket);
    EXPECT_EQ(bucket->_Next, nullptr);
    EXPECT_EQ(I::FirstFreeRecord(Tos()), head);
    EXPECT_EQ(I::FreeListLength(Tos()), 9999);
  }
  EXPECT_TRUE(_Log.Entries().empty());
}

TEST_F(BucketAllocationTest, NoFreeRecordWhenNoBucketCanBeHadThenRecovers) {
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    Record* sentinel = reinterpret_cast<Record*>(std::uintptr_t{8});
    Record* r = sentinel;
    gFailNothrow = nth;
    EXPECT_EQ(I::GetNextFreeRecord(Tos(), r), E_OUTOFMEMORY);
    EXPECT_EQ(r, sentinel);
    EXPECT_EQ(I::FirstBucket(Tos()), nullptr);
    EXPECT_EQ(I::FirstFreeRecord(Tos()), nullptr);
  }
  Record* r = nullptr;
  EXPECT_EQ(I::GetNextFreeRecord(Tos(), r), S_OK);
  EXPECT_EQ(r, &I::FirstBucket(Tos())->_Records[0]);
}

TEST(ManagerAllocationTest, FailedHeadArrayPropagatesAndLeavesNothing) {
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    gArraysGivenCount = gArraysFreedCount = 0;
    gTracking = true;
    gFailArray = nth;
    EXPECT_THROW(QELPDMTOSManager m, std::bad_alloc);
    gTracking = false;
    EXPECT_EQ(gFailArray, 0);
    // The arrays obtained before the failure were given back.
    ASSERT_EQ(gArraysGivenCount, nth - 1);
    for (int i = 0; i < gArraysGivenCount; ++i) {
      bool freed = false;
      for (int j = 0; j < gArraysFreedCount; ++j) freed |= gArraysFreed[j] == gArraysGiven[i];
      EXPECT_TRUE(freed) << "head array " << i << " leaked";
    }
  }
}

}  // namespace
