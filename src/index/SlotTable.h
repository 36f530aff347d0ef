// SlotTable: an open-addressing table from a key's fingerprint to a record's
// position, the form of both side indexes (index/SideIndexes.h).
//
// Slots are 64-bit words: a 32-bit fingerprint of the key (index/SlotHash.h),
// which also gives the home slot, so the table grows without reading a
// record, and the record's position + 1 (0: an empty slot). A table made with
// objects keeps beside each slot word, in the same 16 octets, the record's
// object pointer, so that a hit has the object in the line that named the
// record and asks for the object while the record's key is compared. Beside
// the slots, in the same block, one tag octet per slot: 0 for an empty slot,
// else eight bits of the fingerprint (never 0) that the home does not use,
// and past the last tag the first eight again, so that eight tags read from
// any slot lie in the block. A lookup scans the tags first and reads a slot
// only where its tag matches, so a miss costs the tags alone (one octet a
// slot, not eight), as a hit costs the tags and one slot. Linear probing,
// deletion by backward shift: no tombstones, so nothing ever needs cleaning.
//
// The table knows keys only through the fingerprints: the caller says, for a
// position, whether its record holds the key looked for. It never stores a
// pointer to a key (long keys live on the heap and move when a record is
// re-keyed).
//
// Ownership: a table owns its one block (Allocate, Grow, Free); copies share
// it, so exactly one copy frees it. Allocation only in Allocate and Grow, with
// new (std::nothrow).
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariants, for a table that holds its block:
//   1. Every tag is its slot's (TagOfSlot), and so is each copy of it past
//      the end: every write of a slot goes through Put, which keeps them.
//   2. count_ is the number of slots that are not empty.
//   3. Every entry lies in the run of non-empty slots that begins at or
//      after its home (cyclically).
//   4. With objects, each entry's object is its record's _Object (the
//      side indexes' steps keep it; index/SideIndexes.h).
#ifndef SlotTable_h
#define SlotTable_h

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QELBaseUnknown.h"
#include "index/OctetWords.h"

namespace qelpdmtos {

class IndexTestAccess;

// Asks for the line of iAddress ahead of its use (a hint: nothing when the
// compiler has no way to say it).
inline void Prefetch(const void* iAddress) {
#if defined(__GNUC__)
  __builtin_prefetch(iAddress);
#else
  (void)iAddress;
#endif
}

class SlotTable {
 public:
  // Words per slot of a table with objects.
  static constexpr std::uint32_t kWithObjects = 2;

  // ---- Slot words ------------------------------------------------------------

  static std::uint64_t Make(std::uint32_t iFingerprint, std::uint32_t iPosition) {
    return (static_cast<std::uint64_t>(iFingerprint) << 32) | (iPosition + 1);
  }
  static std::uint32_t FingerprintOf(std::uint64_t iSlot) {
    return static_cast<std::uint32_t>(iSlot >> 32);
  }
  static std::uint32_t PositionOf(std::uint64_t iSlot) {
    return static_cast<std::uint32_t>(iSlot) - 1;
  }
  static bool Empty(std::uint64_t iSlot) { return static_cast<std::uint32_t>(iSlot) == 0; }
  static std::uint8_t TagOf(std::uint32_t iFingerprint) {
    const std::uint8_t tag = static_cast<std::uint8_t>(iFingerprint);
    return tag != 0 ? tag : 1;
  }
  static std::uint8_t TagOfSlot(std::uint64_t iSlot) {
    return Empty(iSlot) ? 0 : TagOf(FingerprintOf(iSlot));
  }

  // ---- State -----------------------------------------------------------------

  bool Held() const { return slots_ != nullptr; }
  bool WithObjects() const { return stride_ == kWithObjects; }
  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Count() const { return count_; }
  std::uint64_t SlotAt(std::uint32_t iSlot) const { return slots_[Word(iSlot)]; }
  std::uint8_t TagAt(std::uint32_t iSlot) const { return tags_[iSlot]; }
  // Requires: WithObjects(). The object of slot iSlot's entry (null when empty).
  QELBaseUnknown* ObjectAt(std::uint32_t iSlot) const {
    return reinterpret_cast<QELBaseUnknown*>(
        static_cast<std::uintptr_t>(slots_[static_cast<std::size_t>(iSlot) * kWithObjects + 1]));
  }

  std::uint32_t Home(std::uint32_t iFingerprint) const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(iFingerprint) * capacity_) >> 32);
  }
  std::uint32_t After(std::uint32_t iSlot) const { return iSlot + 1 == capacity_ ? 0 : iSlot + 1; }
  // Distance of slot iSlot from the home of the entry it holds.
  std::uint32_t Displacement(std::uint32_t iSlot) const {
    const std::uint32_t home = Home(FingerprintOf(SlotAt(iSlot)));
    return iSlot >= home ? iSlot - home : iSlot + capacity_ - home;
  }

  // ---- Lookups ---------------------------------------------------------------

  // Requires: kStride is the table's words per slot (1, or kWithObjects).
  // Effects: iHolds(position, slot) for each entry of fingerprint
  // iFingerprint, in probe order, until one gives an answer that tests true;
  // that answer, or a value-initialised one at the first empty slot.
  // Complexity: the tags of the run, eight at a time (one load: the copies
  // past the end spare a bounds test), and one slot per tag that matches.
  // Throws: what iHolds throws.
  // Inlining is left to the compiler: forced into Locate and the keyed
  // services, the scan made each of them slower (measured: docs/design.md).
  template <std::uint32_t kStride, class Holds>
  auto Find(std::uint32_t iFingerprint, Holds iHolds) const -> decltype(iHolds(0u, 0u)) {
    const std::uint64_t tag = TagOf(iFingerprint) * kOctetOnes;
    std::uint32_t i = Home(iFingerprint);
    // A hit's slot is mostly at its home or just after: its line is asked for
    // now, while the tags are read, not after them.
    Prefetch(slots_ + static_cast<std::size_t>(i) * kStride);
    for (;;) {
      const std::uint64_t tags = LoadTags(tags_ + i);
      const std::uint64_t empty = ZeroOctets(tags);
      // Octets before the first empty tag (all eight when none is): the slots
      // whose tag matches there are the only candidates.
      const std::uint64_t before = empty ? (empty & (0 - empty)) - 1 : ~std::uint64_t(0);
      for (std::uint64_t match = ZeroOctets(tags ^ tag) & before; match; match &= match - 1) {
        std::uint32_t j = i + LowestOctet(match);
        while (j >= capacity_) j -= capacity_;
        const std::uint64_t s = slots_[static_cast<std::size_t>(j) * kStride];
        if (FingerprintOf(s) != iFingerprint) continue;
        if (auto answer = iHolds(PositionOf(s), j)) return answer;
      }
      if (empty) return decltype(iHolds(0u, 0u))();
      i += 8;
      while (i >= capacity_) i -= capacity_;
    }
  }

  // Effects: the first slot, in probe order from the home of iFingerprint,
  // that holds that fingerprint and a position iIs accepts; else the empty
  // slot that ends the run (where an entry of that fingerprint goes).
  // Complexity: the slots of the run up to it.
  template <class Is>
  std::uint32_t Probe(std::uint32_t iFingerprint, Is iIs) const {
    for (std::uint32_t i = Home(iFingerprint);; i = After(i)) {
      const std::uint64_t s = SlotAt(i);
      if (Empty(s)) return i;
      if (FingerprintOf(s) == iFingerprint && iIs(PositionOf(s))) return i;
    }
  }

  // ---- Changes (no allocation) -------------------------------------------------

  // Effects: slot iSlot holds iValue (Make, or 0 for empty), and with
  // objects the object iObject; its tag with it.
  void Put(std::uint32_t iSlot, std::uint64_t iValue, const QELBaseUnknown* iObject = nullptr) {
    slots_[Word(iSlot)] = iValue;
    if (WithObjects()) slots_[Word(iSlot) + 1] = reinterpret_cast<std::uintptr_t>(iObject);
    const std::uint8_t t = TagOfSlot(iValue);
    tags_[iSlot] = t;
    for (std::uint32_t copy = iSlot + capacity_; copy < capacity_ + 8; copy += capacity_) {
      tags_[copy] = t;
    }
  }
  // Effects: as Put, counting the entry when slot iSlot was empty; false when
  // it held an entry already (which iValue replaces).
  bool Store(std::uint32_t iSlot, std::uint64_t iValue, const QELBaseUnknown* iObject = nullptr) {
    const bool filled = Empty(SlotAt(iSlot));
    if (filled) ++count_;
    Put(iSlot, iValue, iObject);
    return filled;
  }
  // Requires: WithObjects(), slot iSlot holds an entry. Effects: its object
  // is iObject.
  void SetObject(std::uint32_t iSlot, const QELBaseUnknown* iObject) {
    slots_[Word(iSlot) + 1] = reinterpret_cast<std::uintptr_t>(iObject);
  }
  // Requires: slot iSlot holds an entry. Effects: the entry is gone, the
  // entries after it in its run moved back where a lookup still finds them.
  void Erase(std::uint32_t iSlot);

  // ---- Allocation ----------------------------------------------------------------

  // Effects: slots for iRecords records at the load a table is grown to.
  static std::uint64_t GrownCapacity(std::uint64_t iRecords);
  // Effects: true when iRecords records would load the table past the most a
  // table is let hold.
  bool Crowded(std::uint64_t iRecords) const;
  // Requires: a table that holds no block. Effects: a zeroed block of
  // iCapacity slots, empty, each with room for an object when iWithObjects;
  // false (nothing held) when it cannot be had.
  bool Allocate(std::uint64_t iCapacity, bool iWithObjects = false);
  // Effects: every entry moved, by its fingerprint alone (no record is read),
  // into a new block of iCapacity slots, and the old block freed; false, the
  // table unchanged, when the new block cannot be had.
  bool Grow(std::uint64_t iCapacity);
  // Effects: the block freed; the table is empty and holds none.
  void Free();

 private:
  friend class IndexTestAccess;

  // The index in slots_ of slot iSlot's word.
  std::size_t Word(std::uint32_t iSlot) const { return static_cast<std::size_t>(iSlot) * stride_; }
  // Eight tags as one word, the first in the lowest octet.
  static std::uint64_t LoadTags(const std::uint8_t* iTags) {
    std::uint64_t word;
    std::memcpy(&word, iTags, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
  }
  // The 64-bit words of a table of iCapacity slots of iStride words: the
  // slots, then the tags and their eight copies.
  static std::uint64_t WordsFor(std::uint64_t iCapacity, std::uint32_t iStride) {
    return iCapacity * iStride + (iCapacity + 8 + 7) / 8;
  }
  std::uint64_t Words() const { return WordsFor(capacity_, stride_); }
  // Gives the table the zeroed block iWords of WordsFor(iCapacity, iStride) words.
  void Adopt(std::uint64_t* iWords, std::uint32_t iCapacity, std::uint32_t iStride) {
    slots_ = iWords;
    // Octets of the block, read and written as octets: a character type may
    // view any object's representation.
    tags_ = reinterpret_cast<std::uint8_t*>(iWords + static_cast<std::size_t>(iCapacity) * iStride);
    capacity_ = iCapacity;
    stride_ = iStride;
    count_ = 0;
  }

  std::uint64_t* slots_ = nullptr;
  std::uint8_t* tags_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
  // Words per slot: 1, or 2 with objects.
  std::uint32_t stride_ = 1;
};

}  // namespace qelpdmtos

#endif
