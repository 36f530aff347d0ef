// The slot table's deletion, growth and allocation.
#include "index/SlotTable.h"

#include <new>

namespace qelpdmtos {

namespace {

// Load factors: a table is grown past kMaxLoad of the records the buckets can
// hold, to kGrownLoad. Linear probing stays short below 0.7.
constexpr std::uint64_t kMaxLoadPercent = 70;
constexpr std::uint64_t kGrownLoadPercent = 45;

}  // namespace

void SlotTable::Erase(std::uint32_t iSlot) {
  // Backward shift: each later entry of the run moves into the hole unless its
  // home lies after the hole (cyclically), where a lookup would miss it.
  std::uint32_t hole = iSlot;
  std::uint32_t j = iSlot;
  for (;;) {
    j = After(j);
    const std::uint64_t s = SlotAt(j);
    if (Empty(s)) break;
    const std::uint32_t home = Home(FingerprintOf(s));
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      Put(hole, s, WithObjects() ? ObjectAt(j) : nullptr);
      hole = j;
    }
  }
  Put(hole, 0);
  --count_;
}

std::uint64_t SlotTable::GrownCapacity(std::uint64_t iRecords) {
  return iRecords * 100 / kGrownLoadPercent + 1;
}

bool SlotTable::Crowded(std::uint64_t iRecords) const {
  return iRecords * 100 > static_cast<std::uint64_t>(capacity_) * kMaxLoadPercent;
}

bool SlotTable::Allocate(std::uint64_t iCapacity, bool iWithObjects) {
  if (iCapacity == 0 || iCapacity > 0xFFFFFFFFull) return false;
  const std::uint32_t stride = iWithObjects ? kWithObjects : 1;
  std::uint64_t* words =
      new (std::nothrow) std::uint64_t[static_cast<std::size_t>(WordsFor(iCapacity, stride))]();
  if (!words) return false;
  Adopt(words, static_cast<std::uint32_t>(iCapacity), stride);
  return true;
}

bool SlotTable::Grow(std::uint64_t iCapacity) {
  SlotTable grown;
  if (!grown.Allocate(iCapacity, WithObjects())) return false;
  for (std::uint32_t k = 0; k < capacity_; ++k) {
    const std::uint64_t s = SlotAt(k);
    if (Empty(s)) continue;
    std::uint32_t i = grown.Home(FingerprintOf(s));
    while (!Empty(grown.SlotAt(i))) i = grown.After(i);
    grown.Put(i, s, WithObjects() ? ObjectAt(k) : nullptr);
  }
  grown.count_ = count_;
  Free();
  *this = grown;
  return true;
}

void SlotTable::Free() {
  delete[] slots_;
  *this = SlotTable();
}

}  // namespace qelpdmtos
