// SlotTable: an open-addressing table from a key's fingerprint to a record's
// position, the form of both side indexes (index/SideIndexes.h).
//
// Slots are 64-bit words: a 32-bit fingerprint of the key (index/SlotHash.h),
// which also gives the home slot, so the table grows without reading a
// record, and the record's position + 1 (0: an empty slot). Beside the slots,
// in the same block, one tag octet per slot: 0 for an empty slot, else eight
// bits of the fingerprint (never 0) that the home does not use. A lookup scans
// the tags first and reads a slot only where its tag matches, so a miss costs
// the tags alone (one octet a slot, not eight), as a hit costs the tags and
// one slot. Linear probing, deletion by backward shift: no tombstones, so
// nothing ever needs cleaning.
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
//   1. Every tag is its slot's (TagOfSlot): every write of a slot goes
//      through Put, which keeps its tag.
//   2. count_ is the number of slots that are not empty.
//   3. Every entry lies in the run of non-empty slots that begins at or
//      after its home (cyclically).
#ifndef SlotTable_h
#define SlotTable_h

#include <cstdint>
#include <cstring>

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
  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Count() const { return count_; }
  std::uint64_t SlotAt(std::uint32_t iSlot) const { return slots_[iSlot]; }
  std::uint8_t TagAt(std::uint32_t iSlot) const { return tags_[iSlot]; }

  std::uint32_t Home(std::uint32_t iFingerprint) const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(iFingerprint) * capacity_) >> 32);
  }
  std::uint32_t After(std::uint32_t iSlot) const { return iSlot + 1 == capacity_ ? 0 : iSlot + 1; }
  // Distance of slot iSlot from the home of the entry it holds.
  std::uint32_t Displacement(std::uint32_t iSlot) const {
    const std::uint32_t home = Home(FingerprintOf(slots_[iSlot]));
    return iSlot >= home ? iSlot - home : iSlot + capacity_ - home;
  }

  // ---- Lookups ---------------------------------------------------------------

  // Effects: iHolds(position) for each entry of fingerprint iFingerprint, in
  // probe order, until one gives a record (a pointer that is not null);
  // that record, or null at the first empty slot.
  // Complexity: the tags of the run, eight at a time, and one slot per tag
  // that matches. Throws: what iHolds throws.
  template <class Holds>
  auto Find(std::uint32_t iFingerprint, Holds iHolds) const -> decltype(iHolds(0u)) {
    const std::uint8_t tag = TagOf(iFingerprint);
    std::uint32_t i = Home(iFingerprint);
    // A hit's slot is mostly at its home or just after: its line is asked for
    // now, while the tags are read, not after them.
    Prefetch(slots_ + i);
    // Eight tags at a time while they lie before the end: the slots whose tag
    // matches, up to the first empty one, are the only candidates, so a miss
    // usually costs one load of tags and no branch that depends on them.
    while (i + 8 <= capacity_) {
      const std::uint64_t tags = LoadTags(tags_ + i);
      const std::uint64_t empty = ZeroOctets(tags);
      // Octets before the first empty tag (all eight when none is).
      const std::uint64_t before = empty ? (empty & (0 - empty)) - 1 : ~std::uint64_t(0);
      for (std::uint64_t match = ZeroOctets(tags ^ (tag * kOctetOnes)) & before; match;
           match &= match - 1) {
        if (auto r = Candidate(i + LowestOctet(match), iFingerprint, iHolds)) return r;
      }
      if (empty) return nullptr;
      i += 8;
    }
    // The run reaches the end of the table: one tag at a time, wrapping (from
    // the first slot when the words ended exactly at the end).
    if (i == capacity_) i = 0;
    for (;; i = After(i)) {
      const std::uint8_t t = tags_[i];
      if (t == 0) return nullptr;
      if (t != tag) continue;
      if (auto r = Candidate(i, iFingerprint, iHolds)) return r;
    }
  }

  // Effects: the first slot, in probe order from the home of iFingerprint,
  // that holds that fingerprint and a position iIs accepts; else the empty
  // slot that ends the run (where an entry of that fingerprint goes).
  // Complexity: the slots of the run up to it.
  template <class Is>
  std::uint32_t Probe(std::uint32_t iFingerprint, Is iIs) const {
    for (std::uint32_t i = Home(iFingerprint);; i = After(i)) {
      const std::uint64_t s = slots_[i];
      if (Empty(s)) return i;
      if (FingerprintOf(s) == iFingerprint && iIs(PositionOf(s))) return i;
    }
  }

  // ---- Changes (no allocation) -------------------------------------------------

  // Effects: slot iSlot holds iValue (Make, or 0 for empty), its tag with it.
  void Put(std::uint32_t iSlot, std::uint64_t iValue) {
    slots_[iSlot] = iValue;
    tags_[iSlot] = TagOfSlot(iValue);
  }
  // Effects: as Put, counting the entry when slot iSlot was empty; false when
  // it held an entry already (which iValue replaces).
  bool Store(std::uint32_t iSlot, std::uint64_t iValue) {
    const bool filled = Empty(slots_[iSlot]);
    if (filled) ++count_;
    Put(iSlot, iValue);
    return filled;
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
  // iCapacity slots, empty; false (nothing held) when it cannot be had.
  bool Allocate(std::uint64_t iCapacity);
  // Effects: every entry moved, by its fingerprint alone (no record is read),
  // into a new block of iCapacity slots, and the old block freed; false, the
  // table unchanged, when the new block cannot be had.
  bool Grow(std::uint64_t iCapacity);
  // Effects: the block freed; the table is empty and holds none.
  void Free();

 private:
  friend class IndexTestAccess;

  // Eight tags as one word, the first in the lowest octet.
  static std::uint64_t LoadTags(const std::uint8_t* iTags) {
    std::uint64_t word;
    std::memcpy(&word, iTags, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
  }
  // iHolds's record for slot iSlot (whose tag matched) when its fingerprint
  // is iFingerprint, else null.
  template <class Holds>
  auto Candidate(std::uint32_t iSlot, std::uint32_t iFingerprint, Holds& iHolds) const
      -> decltype(iHolds(0u)) {
    const std::uint64_t s = slots_[iSlot];
    if (FingerprintOf(s) != iFingerprint) return nullptr;
    return iHolds(PositionOf(s));
  }
  // The 64-bit words of a table of iCapacity slots: the slots, then the tags.
  static std::uint64_t WordsFor(std::uint64_t iCapacity) { return iCapacity + (iCapacity + 7) / 8; }
  // Gives the table the zeroed block iWords of WordsFor(iCapacity) words.
  void Adopt(std::uint64_t* iWords, std::uint32_t iCapacity) {
    slots_ = iWords;
    // Octets of the block, read and written as octets: a character type may
    // view any object's representation.
    tags_ = reinterpret_cast<std::uint8_t*>(iWords + iCapacity);
    capacity_ = iCapacity;
    count_ = 0;
  }

  std::uint64_t* slots_ = nullptr;
  std::uint8_t* tags_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace qelpdmtos

#endif
