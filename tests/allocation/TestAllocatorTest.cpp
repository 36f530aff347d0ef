// The test programs' allocator itself: each form counted as its own, failures
// only where armed, and every block, over-aligned ones too (which take other
// functions on Windows), given back as it came.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "TestAllocator.h"

namespace {

// The alignment of 64 is above what plain operator new promises on common platforms, so new and
// delete of this type pick the overloads that take an alignment.
struct alignas(64) Wide {
  unsigned char bytes[64];
};

TEST(TestAllocatorTest, EachFormCountedFailedAndFreedAsItsOwn) {
  const struct {
    const char* name;
    TestAllocator::Form form;
    bool throws;
    void* (*allocate)();
    // Must match its allocate: array blocks need delete[], while nothrow blocks go back through
    // the ordinary delete.
    void (*free)(void*);
  } kForms[] = {
      {"plain", TestAllocator::kPlain, true, [] { return static_cast<void*>(new int(1)); },
       [](void* p) { delete static_cast<int*>(p); }},
      {"array", TestAllocator::kArray, true, [] { return static_cast<void*>(new int[3]); },
       [](void* p) { delete[] static_cast<int*>(p); }},
      {"nothrow", TestAllocator::kNothrow, false,
       [] { return static_cast<void*>(new (std::nothrow) int(1)); },
       [](void* p) { delete static_cast<int*>(p); }},
      {"nothrow array", TestAllocator::kNothrowArray, false,
       [] { return static_cast<void*>(new (std::nothrow) int[3]); },
       [](void* p) { delete[] static_cast<int*>(p); }},
      {"over-aligned", TestAllocator::kAligned, true, [] { return static_cast<void*>(new Wide()); },
       [](void* p) { delete static_cast<Wide*>(p); }},
  };
  for (const auto& f : kForms) {
    SCOPED_TRACE(f.name);
    // Baselines, not absolute counts: gtest and earlier rows allocate too. They are read after
    // SCOPED_TRACE, which may itself allocate.
    const std::uint64_t mine = TestAllocator::Allocations(f.form);
    const std::uint64_t others = TestAllocator::Allocations(TestAllocator::kAllForms & ~f.form);
    const long live = TestAllocator::Live();
    void* p = f.allocate();
    EXPECT_EQ(TestAllocator::Allocations(f.form), mine + 1);
    EXPECT_EQ(TestAllocator::Allocations(TestAllocator::kAllForms & ~f.form), others);
    EXPECT_EQ(TestAllocator::Live(), live + 1);
    if (f.form == TestAllocator::kAligned) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(Wide), 0u);
    }
    f.free(p);
    EXPECT_EQ(TestAllocator::Live(), live);

    // Armed for every other form: this one is numbered and fails not.
    TestAllocator::Arm(1, true, TestAllocator::kAllForms & ~f.form);
    p = f.allocate();
    // Disarmed before the expectations, so that an allocation by gtest cannot meet the armed
    // failure. The attempt count is still readable afterwards.
    TestAllocator::Disarm();
    EXPECT_EQ(TestAllocator::Attempts(), 0);
    f.free(p);

    TestAllocator::Arm(1, false, f.form);
    bool threw = false;
    try {
      p = f.allocate();
    } catch (const std::bad_alloc&) {
      threw = true;
      // When new throws, the assignment to p never happens and p still holds the block freed
      // above; without this reset the null check below would fail.
      p = nullptr;
    }
    TestAllocator::Disarm();
    EXPECT_EQ(TestAllocator::Failures(), 1);
    // A nothrow form reports the failure by returning null, so threw stays false and p is null by
    // assignment.
    EXPECT_EQ(threw, f.throws);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(TestAllocator::Live(), live);
  }
}

}  // namespace
