// The slot table alone, in both shapes (slot words alone, and with an object
// beside each): entries stored at chosen homes, runs that wrap past the
// table's end, deletions by backward shift in every order, growth. After
// each step every entry left is found from its home with its own object,
// every entry gone is not, the count is the entries', and every tag is its
// slot's, the copies past the end included.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PlainObject.h"
#include "index/SlotTable.h"

namespace {

using qelpdmtos::SlotTable;

// A fingerprint whose home in a table of iCapacity slots is iHome; iVariant
// changes its low bits (its tag) but not its home.
std::uint32_t FingerprintAt(std::uint32_t iHome, std::uint32_t iCapacity, std::uint32_t iVariant) {
  const std::uint64_t first = ((std::uint64_t(iHome) << 32) + iCapacity - 1) / iCapacity;
  return static_cast<std::uint32_t>(first + iVariant);
}

// The object an entry of position iPosition holds, in a table with objects.
const QELBaseUnknown* ObjectOf(std::uint32_t iPosition) {
  static PlainObject objects[16];
  return &objects[iPosition];
}

// The table's entries as position -> fingerprint, and the checks on them.
class Entries {
 public:
  explicit Entries(SlotTable& ioTable) : table_(ioTable) {}

  void Store(std::uint32_t iPosition, std::uint32_t iFingerprint) {
    const std::uint32_t slot =
        table_.Probe(iFingerprint, [&](std::uint32_t p) { return p == iPosition; });
    EXPECT_TRUE(table_.Store(slot, SlotTable::Make(iFingerprint, iPosition),
                             table_.WithObjects() ? ObjectOf(iPosition) : nullptr));
    held_[iPosition] = iFingerprint;
  }
  void Erase(std::uint32_t iPosition) {
    const std::uint32_t fp = held_.at(iPosition);
    const std::uint32_t slot = table_.Probe(fp, [&](std::uint32_t p) { return p == iPosition; });
    ASSERT_FALSE(SlotTable::Empty(table_.SlotAt(slot)));
    table_.Erase(slot);
    held_.erase(iPosition);
    gone_[iPosition] = fp;
  }
  void ExpectSound() const {
    EXPECT_EQ(table_.Count(), held_.size());
    const std::uint32_t capacity = table_.Capacity();
    for (std::uint32_t s = 0; s < capacity; ++s) {
      EXPECT_EQ(table_.TagAt(s), SlotTable::TagOfSlot(table_.SlotAt(s))) << "slot " << s;
      for (std::uint32_t copy = s + capacity; copy < capacity + 8; copy += capacity)
        EXPECT_EQ(table_.TagAt(copy), table_.TagAt(s)) << "copy of slot " << s;
    }
    for (const auto& e : held_) EXPECT_TRUE(Found(e.first, e.second)) << "entry " << e.first;
    for (const auto& e : gone_) EXPECT_FALSE(Found(e.first, e.second)) << "erased " << e.first;
  }

 private:
  // Found from its home, with its own object when the table has objects.
  bool Found(std::uint32_t iPosition, std::uint32_t iFingerprint) const {
    const auto holds = [&](std::uint32_t p, std::uint32_t iSlot) {
      const bool own = !table_.WithObjects() || table_.ObjectAt(iSlot) == ObjectOf(p);
      return p == iPosition && own;
    };
    return table_.WithObjects() ? table_.Find<SlotTable::kWithObjects>(iFingerprint, holds)
                                : table_.Find<1>(iFingerprint, holds);
  }

  SlotTable& table_;
  std::map<std::uint32_t, std::uint32_t> held_, gone_;
};

TEST(SlotTableTest, ErasedEntriesLeaveEveryOtherReachable) {
  constexpr std::uint32_t kCapacity = 16;
  const struct {
    const char* name;
    std::vector<std::uint32_t> homes;  // entry k (position k) at homes[k]
    std::vector<std::uint32_t> erase;  // positions, in order
  } cases[] = {
      {"one run, its head first", {3, 3, 3, 4}, {0, 1, 2, 3}},
      {"one run, its tail first", {3, 3, 3, 4}, {3, 2, 1, 0}},
      {"an entry at its home after a displaced one", {3, 3, 5, 5, 4}, {1, 0, 4}},
      {"a run wrapping past the end", {14, 14, 15, 15, 0, 1}, {0, 2, 1}},
      {"the wrapped part first", {14, 14, 15, 15, 0, 1}, {4, 3, 5, 0}},
      // More than eight from one home: the tag scan's words and its
      // one-at-a-time tail both meet the run.
      {"nine of one home near the end", {8, 8, 8, 8, 8, 8, 8, 8, 8, 9}, {0, 8, 4, 9, 1}},
      {"a nearly full table", {0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14}, {14, 0, 7}},
  };
  for (const bool withObjects : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withObjects ? ", with objects" : ""));
      SlotTable table;
      ASSERT_TRUE(table.Allocate(kCapacity, withObjects));
      EXPECT_EQ(table.WithObjects(), withObjects);
      Entries entries(table);
      for (std::uint32_t k = 0; k < c.homes.size(); ++k)
        entries.Store(k, FingerprintAt(c.homes[k], kCapacity, k));
      entries.ExpectSound();
      for (std::uint32_t p : c.erase) {
        SCOPED_TRACE("after erasing " + std::to_string(p));
        entries.Erase(p);
        entries.ExpectSound();
      }
      // Grown, every entry moves by its fingerprint alone, its object with it,
      // and is found again.
      ASSERT_TRUE(table.Grow(SlotTable::GrownCapacity(kCapacity)));
      EXPECT_EQ(table.Capacity(), SlotTable::GrownCapacity(kCapacity));
      EXPECT_EQ(table.WithObjects(), withObjects);
      entries.ExpectSound();
      table.Free();
      EXPECT_FALSE(table.Held());
    }
}

// Tables of fewer slots than one tag word: the copies past the end repeat
// the tags more than once, and a scan wraps within one word.
TEST(SlotTableTest, TablesSmallerThanATagWordFindEveryEntry) {
  for (const std::uint32_t capacity : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(capacity);
    SlotTable table;
    ASSERT_TRUE(table.Allocate(capacity, true));
    Entries entries(table);
    // All but one slot filled, every entry at the last home (the run wraps).
    for (std::uint32_t k = 0; k + 1 < capacity; ++k)
      entries.Store(k, FingerprintAt(capacity - 1, capacity, k));
    entries.ExpectSound();
    if (capacity > 1) {
      entries.Erase(0);
      entries.ExpectSound();
    }
    table.Free();
  }
}

TEST(SlotTableTest, CapacitiesThatCannotBeAskedForAreRefused) {
  for (std::uint64_t capacity : {std::uint64_t(0), std::uint64_t(1) << 32}) {
    SCOPED_TRACE(capacity);
    SlotTable table;
    EXPECT_FALSE(table.Allocate(capacity));
    EXPECT_FALSE(table.Held());
  }
}

}  // namespace
