// Acceleration: indexes beside the chains that answer what a chain walk would
// answer without walking the chain.
//
// The chains are the truth: every record is placed, found and walked by them
// as always, and the dump, the cursors and every answer come from them. Past a
// number of buckets (kDefaultFromBuckets) a chain holds several records, and a
// lookup pays one memory trip per record passed; the manager then keeps, beside
// the chains, three structures derived from them:
//   - a bucket directory: per bucket (by ordinal, oldest 0) its record array
//     and its side array of group links, and the ordinals sorted by address,
//     so that a record pointer is placed, or refused, by a binary search
//     without being read (the cursor check of LocateNextForHisto, and the
//     position of a record for its side data);
//   - the UUID index: reduced UUID key -> the record the UUID chain walk finds
//     first (the one nearest the chain head; keys are unique but for the
//     duplicates a private re-key can make);
//   - the group index: stored history key (as stored, unreduced) -> the newest
//     record of that key, plus per-record links (side arrays, one per bucket)
//     between the records of one key, newest to oldest. Records enter a chain
//     only at its head, so a group's own order is its chain's order restricted
//     to the group.
// Below that number a table of one bucket has only its miss filter
// (index/MissFilter.h), which these indexes replace.
// Both indexes are open-addressing tables of 64-bit slots: a 32-bit
// fingerprint of the key (which also gives the home slot, so a table grows
// without reading a record) and the record's position + 1 (bucket ordinal,
// 15 bits of index); 0 is an empty slot. Beside the slots, one tag octet per
// slot (eight more bits of the fingerprint, 0 when empty), scanned eight at a
// time before any slot is read: a miss reads only tags. Linear probing,
// deletion by backward shift: no tombstones, so nothing ever needs cleaning
// between buckets.
//
// Allocation: only in BucketAdded, which AddBucket calls after the bucket's
// own allocations, with new (std::nothrow); every decision to build, grow or
// drop is taken there. A structure that cannot be had is dropped (the chains
// serve meanwhile) and built again from the chains at a later bucket. Keyed
// operations and walk steps allocate nothing.
//
// Ownership: the manager owns its Acceleration (null until a bucket is added
// past the threshold); the Acceleration owns its arrays. Slots and links hold
// positions, never pointers to keys (long keys live on the heap and move when a
// record is re-keyed).
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariants, while the manager is as the directory saw it last (Usable):
//   1. The directory lists every bucket of the list, in list order reversed.
//   2. UUID index on: one slot per distinct _Uuid of the live records, holding
//      the record UuidChain::Find gives from the chain head for that key.
//      Every tag is its slot's (SlotTable::TagOfSlot).
//   3. Group index on: one slot per distinct _HistoUuid of the live records,
//      holding the newest record of that key; following the next links from it
//      visits the key's records in chain order; free records have no links.
#ifndef Acceleration_h
#define Acceleration_h

#include <cstdint>
#include <cstring>

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "checked/CheckedBuild.h"
#include "index/KeyEquality.h"
#include "index/MissFilter.h"

namespace qelpdmtos {

// Buckets from which the indexes are built (measured: docs/design.md).
constexpr int kDefaultFromBuckets = 2;
// The entry of the UUID head array that holds the manager's Acceleration: the
// one past the chains' (index/ChainAlgorithm.h checks it is kChainCount).
constexpr int kHeadArrayEntry = 10000;
// A position: bucket ordinal << kIndexBits | index in the bucket.
constexpr int kIndexBits = 15;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kMaxOrdinals = 1u << (32 - kIndexBits);

// A 64-bit mix of a key's octets; the upper half is the slots' fingerprint.
// A bare UUID takes two rounds; a longer key is mixed 16 octets a round in two
// independent lanes, so that a whole composite name (50 octets and more)
// waits for half the serial multiplications one lane would take.
inline std::uint64_t KeyHash(const unsigned char* iOctets, std::uint32_t iLength) {
  const std::uint64_t kMul = 0xFF51AFD7ED558CCDull;
  const std::uint64_t kOtherMul = 0xC4CEB9FE1A85EC53ull;
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ iLength;
  std::uint32_t k = 0;
  if (iLength == 16) {
    // The two rounds of the loop below, without its bounds tests: most keys
    // are bare UUIDs.
    h = (h ^ LoadWord64(iOctets)) * kMul;
    h ^= h >> 32;
    h = (h ^ LoadWord64(iOctets + 8)) * kMul;
    h ^= h >> 32;
    h *= kOtherMul;
    return h ^ (h >> 29);
  }
  if (iLength > 16) {
    std::uint64_t g = h ^ 0x2545F4914F6CDD1Dull;
    for (; k + 16 <= iLength; k += 16) {
      h = (h ^ LoadWord64(iOctets + k)) * kMul;
      h ^= h >> 32;
      g = (g ^ LoadWord64(iOctets + k + 8)) * kOtherMul;
      g ^= g >> 32;
    }
    h ^= g * kMul;
  }
  for (; k + 8 <= iLength; k += 8) {
    h = (h ^ LoadWord64(iOctets + k)) * kMul;
    h ^= h >> 32;
  }
  if (k < iLength) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, iOctets + k, iLength - k);
    h = (h ^ tail) * kMul;
    h ^= h >> 32;
  }
  h *= kOtherMul;
  return h ^ (h >> 29);
}
inline std::uint32_t Fingerprint(std::uint64_t iHash) {
  return static_cast<std::uint32_t>(iHash >> 32);
}

// Eight tags as one word, the first in the lowest octet.
inline std::uint64_t LoadTags(const std::uint8_t* iTags) {
  std::uint64_t word;
  std::memcpy(&word, iTags, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}
// Asks for the line of iAddress ahead of its use (a hint: nothing when the
// compiler has no way to say it).
inline void Prefetch(const void* iAddress) {
#if defined(__GNUC__)
  __builtin_prefetch(iAddress);
#else
  (void)iAddress;
#endif
}
constexpr std::uint64_t kOctetOnes = 0x0101010101010101ull;
// The high bit of each zero octet of iWord, exact up to the first zero octet
// (an octet after it may be marked too: callers verify or stop there).
inline std::uint64_t ZeroOctets(std::uint64_t iWord) {
  return (iWord - kOctetOnes) & ~iWord & (kOctetOnes << 7);
}
// The index of the lowest octet marked in iMarks (not 0).
inline std::uint32_t LowestOctet(std::uint64_t iMarks) {
  std::uint32_t n = 0;
#if defined(__GNUC__)
  n = static_cast<std::uint32_t>(__builtin_ctzll(iMarks));
#else
  while (!(iMarks & 1)) {
    iMarks >>= 1;
    ++n;
  }
#endif
  return n / 8;
}

// The slots of one index, and beside them one tag octet per slot: 0 for an
// empty slot, else eight bits of the fingerprint (never 0) that the home does
// not use. A lookup scans the tags first and reads a slot only where its tag
// matches, so a miss costs the tags alone (one octet a slot, not eight), as a
// hit costs the tags and one slot. The tags lie in the slots' own block,
// after them: a table is still one allocation. Every write of a slot goes
// through Put, which keeps its tag.
struct SlotTable {
  std::uint64_t* slots_ = nullptr;
  std::uint8_t* tags_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;

  static std::uint8_t TagOf(std::uint32_t iFingerprint) {
    const std::uint8_t tag = static_cast<std::uint8_t>(iFingerprint);
    return tag != 0 ? tag : 1;
  }
  static std::uint8_t TagOfSlot(std::uint64_t iSlot) {
    return Empty(iSlot) ? 0 : TagOf(FingerprintOf(iSlot));
  }
  void Put(std::uint32_t iSlot, std::uint64_t iValue) {
    slots_[iSlot] = iValue;
    tags_[iSlot] = TagOfSlot(iValue);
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

  std::uint32_t Home(std::uint32_t iFingerprint) const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(iFingerprint) * capacity_) >> 32);
  }
  std::uint32_t After(std::uint32_t iSlot) const { return iSlot + 1 == capacity_ ? 0 : iSlot + 1; }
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
  // Distance of slot iSlot from the home of the entry it holds.
  std::uint32_t Displacement(std::uint32_t iSlot) const {
    const std::uint32_t home = Home(FingerprintOf(slots_[iSlot]));
    return iSlot >= home ? iSlot - home : iSlot + capacity_ - home;
  }
};

// The links of a record to the next older and next newer record of its
// history key: positions + 1, 0 for none.
struct GroupLink {
  std::uint32_t next_;
  std::uint32_t prev_;
};

// One bucket in the address order: its first record's address and ordinal.
struct AddressEntry {
  std::uintptr_t begin_;
  std::uint32_t ordinal_;
};

struct BucketEntry {
  QELPDMTOSRecord* records_;
  GroupLink* links_;  // null unless the group index is on
  std::uintptr_t begin_;
  std::uintptr_t end_;
};

class Acceleration {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  Acceleration() = default;
  ~Acceleration();
  Acceleration(const Acceleration&) = delete;
  Acceleration& operator=(const Acceleration&) = delete;

  // ---- Bucket time (the only allocations) ----------------------------------

  // Called by AddBucket (record/BucketAdded.h) once the new bucket heads the
  // list: updates the directory and builds, grows or drops each index. Never
  // throws; an allocation that fails leaves that structure off.
  void BucketAdded(const Manager& iManager);
  // record/BucketAdded.h's BucketAdded: the manager's Acceleration made once
  // it has enough buckets (or was forced), then told of the bucket.
  static void BucketAddedTo(Manager& ioManager);

  // ---- State ---------------------------------------------------------------

  // Where a manager keeps its Acceleration: the entry of its UUID head array
  // past the chains' entries (kChainCount of them; the array has one more),
  // null until it has one. Not a field of the manager, whose five fields and
  // size are the data model's: code built against earlier headers allocates
  // managers of that size. The array is reached on every push already, and
  // the entry is its own (no chain number reaches it), so the manager's
  // indexes cost one load beside the head the push writes. Neither the dump,
  // nor the checker, nor the statistics read past _HashSize entries.
  static Acceleration* Of(const Manager& iManager) {
    return reinterpret_cast<Acceleration*>(iManager._FirstInUuidCell[kHeadArrayEntry]);
  }
  // Gives the manager iAcceleration (null: none); the caller frees the old one.
  static void Set(Manager& ioManager, Acceleration* iAcceleration) {
    ioManager._FirstInUuidCell[kHeadArrayEntry] = reinterpret_cast<Record*>(iAcceleration);
  }
  // The manager's miss filter (index/MissFilter.h), in the history head
  // array's entry past the chains; null without one or without the array.
  static MissFilter* FilterOf(const Manager& iManager) {
    Record** heads = iManager._FirstInHistoUuidCell;
    return heads ? reinterpret_cast<MissFilter*>(heads[kHeadArrayEntry]) : nullptr;
  }
  static void SetFilter(Manager& ioManager, MissFilter* iFilter) {
    ioManager._FirstInHistoUuidCell[kHeadArrayEntry] = reinterpret_cast<Record*>(iFilter);
  }
  // A record's UUID key, for the miss filter's upkeep.
  static const _SEQUENCE_octet& UuidOf(const Record& iRecord) { return iRecord._Uuid; }
  // The manager's chain count.
  static int ChainCountOf(const Manager& iManager) { return iManager._HashSize; }
  // The miss filter when it speaks for the manager's chains as they are.
  static const MissFilter* FilterOn(const Manager& iManager) {
    const MissFilter* f = FilterOf(iManager);
    return f && f->hashSize_ == iManager._HashSize ? f : nullptr;
  }

  // True when the directory describes the manager as it is: the same newest
  // bucket and chain count as at the last bucket added (tests that swap
  // buckets or chain counts by hand meet the chains alone).
  bool Usable(const Manager& iManager) const {
    return directoryOn_ && newest_ == iManager._FirstBucket && hashSize_ == iManager._HashSize;
  }
  bool UuidOn(const Manager& iManager) const { return uuidOn_ && Usable(iManager); }
  bool GroupsOn(const Manager& iManager) const { return groupsOn_ && Usable(iManager); }

  // ---- Directory -------------------------------------------------------------

  Record* RecordAt(std::uint32_t iPosition) const {
    return entries_[iPosition >> kIndexBits].records_ + (iPosition & kIndexMask);
  }
  GroupLink& LinkAt(std::uint32_t iPosition) const {
    return entries_[iPosition >> kIndexBits].links_[iPosition & kIndexMask];
  }
  // The position of the record starting at iAddress, or -1 when iAddress is
  // not the start of a record of the directory's buckets. Never reads
  // through iAddress. Complexity: O(log buckets).
  long long PositionOf(const void* iAddress) const {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(iAddress);
    std::uint32_t n = bucketCount_;
    if (n == 0) return -1;
    // The records of one group, and the steps of one walk, mostly lie in one
    // bucket: the bucket found last is tried first.
    const BucketEntry& last = entries_[lastOrdinal_ < n ? lastOrdinal_ : 0];
    if (a >= last.begin_ && a < last.end_) return Place(lastOrdinal_ < n ? lastOrdinal_ : 0, a);
    // The last bucket beginning at or before a (or the first of all), by
    // halving without a data-dependent branch.
    const AddressEntry* at = byAddress_;
    while (n > 1) {
      const std::uint32_t half = n / 2;
      at = at[half].begin_ <= a ? at + half : at;
      n -= half;
    }
    const BucketEntry& e = entries_[at->ordinal_];
    if (a < e.begin_ || a >= e.end_) return -1;
    lastOrdinal_ = at->ordinal_;
    return Place(at->ordinal_, a);
  }
  // The position of iAddress, within bucket iOrdinal's range, or -1 when it
  // is not the start of a record.
  long long Place(std::uint32_t iOrdinal, std::uintptr_t iAddress) const {
    const std::uintptr_t offset = iAddress - entries_[iOrdinal].begin_;
    if (offset % sizeof(Record) != 0) return -1;
    return static_cast<long long>((iOrdinal << kIndexBits) |
                                  static_cast<std::uint32_t>(offset / sizeof(Record)));
  }

  // ---- Lookups -------------------------------------------------------------

  // The record of the UUID index for the reduced key, or null.
  Record* FindUuid(const unsigned char* iKey, std::uint32_t iLength) const {
    return Find(uuid_, &Record::_Uuid, iKey, iLength, KeyHash(iKey, iLength));
  }
  // The newest record of the history key (as stored), or null.
  Record* FindGroup(const unsigned char* iKey, std::uint32_t iLength) const {
    return Find(groups_, &Record::_HistoUuid, iKey, iLength, KeyHash(iKey, iLength));
  }
  // The next older record of the history key of the record at iPosition, or
  // null. Checked build: null, reported, at a record that does not link back.
  Record* GroupNext(std::uint32_t iPosition) const {
    const std::uint32_t next = LinkAt(iPosition).next_;
    if (!next) return nullptr;
    if (kChecked && LinkAt(next - 1).prev_ != iPosition + 1) {
      ReportLink(Step::kWalk, ChainKind::kGroup, LinkFault::kBackLinkAstray, newest_,
                 RecordAt(next - 1));
      return nullptr;
    }
    return RecordAt(next - 1);
  }

  // ---- Upkeep (the chain algorithm's hooks) ---------------------------------

  // What a record's leaving its chain needs from before its key changes.
  struct Leaving {
    std::uint64_t hash_;
    Record* replacement_;  // UUID index: the next record of the same key in the chain
    // The miss filter's chain and tag of the leaving key (-1: no filter).
    int filterChain_ = -1;
    std::uint8_t filterTag_ = 0;
  };
  Leaving PrepareUuidLeave(const Record& iRecord) const;
  void UuidLeave(const Record& iRecord, const Leaving& iLeaving);
  void UuidPushed(Record& iRecord);
  void UuidRekeyed() { uuidDuplicates_ = true; }
  Leaving PrepareGroupLeave(const Record& iRecord) const {
    return {KeyHash(iRecord._HistoUuid.data(), iRecord._HistoUuid.length()), nullptr};
  }
  void GroupLeave(const Record& iRecord, const Leaving& iLeaving);
  void GroupPushed(Record& iRecord);
  // Everything off and freed: a hook met a manager the directory does not
  // describe (buckets or chain count changed by hand), so nothing derived is
  // trusted until the next bucket builds it again.
  void DropAll();

  // ---- Test-only switch and statistics ---------------------------------------

  // Buckets from which the indexes are built; tests lower it to 1 (before the
  // first bucket) to have the indexes at every size.
  int fromBuckets_ = kDefaultFromBuckets;

  // ---- Fields (read by the checks) -------------------------------------------

  const QELPDMTOSBucket* newest_ = nullptr;
  int hashSize_ = 0;
  BucketEntry* entries_ = nullptr;
  AddressEntry* byAddress_ = nullptr;
  std::uint32_t bucketCount_ = 0;
  // The bucket PositionOf found last (a hint only: any value is safe).
  mutable std::uint32_t lastOrdinal_ = 0;
  std::uint32_t directoryCapacity_ = 0;
  bool directoryOn_ = false;
  SlotTable uuid_;
  bool uuidOn_ = false;
  // A UUID key was re-keyed (private UpdateRecord): keys may repeat, and a
  // record leaving the index hands its slot to the next of its key.
  bool uuidDuplicates_ = false;
  SlotTable groups_;
  bool groupsOn_ = false;
  // Counts of structures built and dropped, for the statistics.
  std::uint32_t builds_ = 0;
  std::uint32_t drops_ = 0;

 private:
  Record* Find(const SlotTable& iTable, _SEQUENCE_octet Record::*iKey, const unsigned char* iOctets,
               std::uint32_t iLength, std::uint64_t iHash) const {
    const std::uint32_t fp = Fingerprint(iHash);
    const std::uint8_t tag = SlotTable::TagOf(fp);
    std::uint32_t i = iTable.Home(fp);
    // A hit's slot is mostly at its home or just after: its line is asked for
    // now, while the tags are read, not after them.
    Prefetch(iTable.slots_ + i);
    // Eight tags at a time while they lie before the end: the slots whose tag
    // matches, up to the first empty one, are the only candidates, so a miss
    // usually costs one load of tags and no branch that depends on them.
    while (i + 8 <= iTable.capacity_) {
      const std::uint64_t tags = LoadTags(iTable.tags_ + i);
      const std::uint64_t empty = ZeroOctets(tags);
      // Octets before the first empty tag (all eight when none is).
      const std::uint64_t before = empty ? (empty & (0 - empty)) - 1 : ~std::uint64_t(0);
      for (std::uint64_t match = ZeroOctets(tags ^ (tag * kOctetOnes)) & before; match;
           match &= match - 1) {
        if (Record* r = Candidate(iTable, i + LowestOctet(match), fp, iKey, iOctets, iLength)) {
          return r;
        }
      }
      if (empty) return nullptr;
      i += 8;
    }
    // The run reaches the end of the table: one tag at a time, wrapping (from
    // the first slot when the words ended exactly at the end).
    if (i == iTable.capacity_) i = 0;
    for (;; i = iTable.After(i)) {
      const std::uint8_t t = iTable.tags_[i];
      if (t == 0) return nullptr;
      if (t != tag) continue;
      if (Record* r = Candidate(iTable, i, fp, iKey, iOctets, iLength)) return r;
    }
  }
  // The record of slot iSlot (whose tag matched) when it holds the key.
  Record* Candidate(const SlotTable& iTable, std::uint32_t iSlot, std::uint32_t iFingerprint,
                    _SEQUENCE_octet Record::*iKey, const unsigned char* iOctets,
                    std::uint32_t iLength) const {
    const std::uint64_t s = iTable.slots_[iSlot];
    if (SlotTable::FingerprintOf(s) != iFingerprint) return nullptr;
    Record* r = RecordAt(SlotTable::PositionOf(s));
    return SameKey(r->*iKey, iOctets, iLength) ? r : nullptr;
  }
  // The slot holding iRecord among those of iHash, or capacity_ when none.
  std::uint32_t SlotOf(const SlotTable& iTable, const Record& iRecord, std::uint64_t iHash) const;
  // The slot of the key iRecord holds in iKey, or the empty slot where it goes.
  std::uint32_t SlotFor(const SlotTable& iTable, _SEQUENCE_octet Record::*iKey,
                        const Record& iRecord, std::uint64_t iHash) const;
  static void Erase(SlotTable& ioTable, std::uint32_t iSlot);

  bool UpdateDirectory(const Manager& iManager);
  void UpdateUuid(const Manager& iManager, std::uint64_t iRecords);
  void UpdateGroups(const Manager& iManager, std::uint64_t iRecords);
  void DropDirectory();
  void DropUuid();
  void DropGroups();
};

// Of and Set convert between Acceleration* and QELPDMTOSRecord*: the round
// trip gives the pointer back when a record is aligned no more strictly.
static_assert(alignof(QELPDMTOSRecord) <= alignof(Acceleration),
              "an Acceleration* must survive the UUID head array's entry");

// The hooks of the chain algorithm, one pair per index: nothing but a test of
// a null pointer while the manager has no Acceleration.
struct UuidUpkeep {
  static Acceleration::Leaving Prepare(const QELPDMTOSManager& iManager,
                                       const QELPDMTOSRecord& iRecord) {
    const Acceleration* a = Acceleration::Of(iManager);
    Acceleration::Leaving leaving =
        a && a->uuidOn_ ? a->PrepareUuidLeave(iRecord) : Acceleration::Leaving{0, nullptr};
    if (const MissFilter* f = Acceleration::FilterOf(iManager)) {
      f->Place(Acceleration::UuidOf(iRecord), leaving.filterChain_, leaving.filterTag_);
    }
    return leaving;
  }
  static void Leave(const QELPDMTOSManager& iManager, const QELPDMTOSRecord& iRecord,
                    const Acceleration::Leaving& iLeaving) {
    if (MissFilter* f = Acceleration::FilterOf(iManager)) {
      if (iLeaving.filterChain_ >= 0) f->Remove(iLeaving.filterChain_, iLeaving.filterTag_);
    }
    Acceleration* a = Acceleration::Of(iManager);
    if (!a || !a->uuidOn_) return;
    if (a->Usable(iManager)) {
      a->UuidLeave(iRecord, iLeaving);
    } else {
      a->DropAll();
    }
  }
  static void Pushed(const QELPDMTOSManager& iManager, QELPDMTOSRecord& ioRecord) {
    if (MissFilter* f = Acceleration::FilterOf(iManager)) f->Add(Acceleration::UuidOf(ioRecord));
    Acceleration* a = Acceleration::Of(iManager);
    if (!a || !a->uuidOn_) return;
    if (a->Usable(iManager)) {
      a->UuidPushed(ioRecord);
    } else {
      a->DropAll();
    }
  }
  static void Rekeyed(const QELPDMTOSManager& iManager) {
    if (Acceleration* a = Acceleration::Of(iManager)) a->UuidRekeyed();
  }
};

struct GroupUpkeep {
  static Acceleration::Leaving Prepare(const QELPDMTOSManager& iManager,
                                       const QELPDMTOSRecord& iRecord) {
    const Acceleration* a = Acceleration::Of(iManager);
    if (a && a->groupsOn_) return a->PrepareGroupLeave(iRecord);
    return {0, nullptr};
  }
  static void Leave(const QELPDMTOSManager& iManager, const QELPDMTOSRecord& iRecord,
                    const Acceleration::Leaving& iLeaving) {
    Acceleration* a = Acceleration::Of(iManager);
    if (!a || !a->groupsOn_) return;
    if (a->Usable(iManager)) {
      a->GroupLeave(iRecord, iLeaving);
    } else {
      a->DropAll();
    }
  }
  static void Pushed(const QELPDMTOSManager& iManager, QELPDMTOSRecord& ioRecord) {
    Acceleration* a = Acceleration::Of(iManager);
    if (!a || !a->groupsOn_) return;
    if (a->Usable(iManager)) {
      a->GroupPushed(ioRecord);
    } else {
      a->DropAll();
    }
  }
  static void Rekeyed(const QELPDMTOSManager&) {}
};

}  // namespace qelpdmtos

#endif
