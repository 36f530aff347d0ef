// The indexes beside the chains: their upkeep at each chain step, and their
// building, growth and dropping when a bucket is added.
#include "index/Acceleration.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "index/ChainAlgorithm.h"
#include "record/BucketAdded.h"

namespace qelpdmtos {

namespace {

// Load factors of the slot tables: grown past kMaxLoad of the records the
// buckets can hold, to kGrownLoad. Linear probing stays short below 0.7.
constexpr std::uint64_t kMaxLoadPercent = 70;
constexpr std::uint64_t kGrownLoadPercent = 45;
constexpr std::uint32_t kFirstDirectoryCapacity = 16;

// A zeroed table of iCapacity slots and their tags, in one block; false when
// it cannot be had.
bool NewSlots(std::uint64_t iCapacity, SlotTable& oTable) {
  if (iCapacity == 0 || iCapacity > 0xFFFFFFFFull) return false;
  std::uint64_t* words =
      new (std::nothrow) std::uint64_t[static_cast<std::size_t>(SlotTable::WordsFor(iCapacity))]();
  if (!words) return false;
  oTable.Adopt(words, static_cast<std::uint32_t>(iCapacity));
  return true;
}

// Slots for iRecords records at the grown load.
std::uint64_t GrownCapacity(std::uint64_t iRecords) {
  return iRecords * 100 / kGrownLoadPercent + 1;
}

bool Crowded(const SlotTable& iTable, std::uint64_t iRecords) {
  return iRecords * 100 > static_cast<std::uint64_t>(iTable.capacity_) * kMaxLoadPercent;
}

// Moves every entry of iFrom into the empty iTo (by fingerprint alone: no
// record is read).
void Rehash(const SlotTable& iFrom, SlotTable& ioTo) {
  for (std::uint32_t k = 0; k < iFrom.capacity_; ++k) {
    const std::uint64_t s = iFrom.slots_[k];
    if (SlotTable::Empty(s)) continue;
    std::uint32_t i = ioTo.Home(SlotTable::FingerprintOf(s));
    while (!SlotTable::Empty(ioTo.slots_[i])) i = ioTo.After(i);
    ioTo.Put(i, s);
  }
  ioTo.count_ = iFrom.count_;
}

void FreeSlots(SlotTable& ioTable) {
  delete[] ioTable.slots_;
  ioTable = SlotTable();
}

// Calls iPush on every record of every chain of one index, each chain from
// its tail to its head: the order the records entered it. False when a chain
// runs longer than the table has records (links damaged by hand).
template <class Links, class Push>
bool ReplayChains(const QELPDMTOSManager& iManager, int iChains, std::uint64_t iRecords,
                  Push iPush) {
  typedef Chain<Links> C;
  for (int h = 0; h < iChains; ++h) {
    QELPDMTOSRecord* r = C::Head(iManager, h);
    if (!r) continue;
    std::uint64_t steps = 0;
    while (C::Next(*r)) {
      r = C::Next(*r);
      if (++steps > iRecords) return false;
    }
    for (; r; r = C::Prev(*r)) {
      if (!iPush(*r)) return false;
      if (steps-- == 0) break;
    }
  }
  return true;
}

}  // namespace

Acceleration::~Acceleration() {
  DropGroups();
  DropUuid();
  DropDirectory();
}

// ---- Slots ------------------------------------------------------------------

std::uint32_t Acceleration::SlotOf(const SlotTable& iTable, const Record& iRecord,
                                   std::uint64_t iHash) const {
  const std::uint32_t fp = Fingerprint(iHash);
  for (std::uint32_t i = iTable.Home(fp);; i = iTable.After(i)) {
    const std::uint64_t s = iTable.slots_[i];
    if (SlotTable::Empty(s)) return iTable.capacity_;
    if (SlotTable::FingerprintOf(s) == fp && RecordAt(SlotTable::PositionOf(s)) == &iRecord) {
      return i;
    }
  }
}

std::uint32_t Acceleration::SlotFor(const SlotTable& iTable, _SEQUENCE_octet Record::*iKey,
                                    const Record& iRecord, std::uint64_t iHash) const {
  const std::uint32_t fp = Fingerprint(iHash);
  const _SEQUENCE_octet& key = iRecord.*iKey;
  for (std::uint32_t i = iTable.Home(fp);; i = iTable.After(i)) {
    const std::uint64_t s = iTable.slots_[i];
    if (SlotTable::Empty(s)) return i;
    if (SlotTable::FingerprintOf(s) == fp &&
        SameKey(RecordAt(SlotTable::PositionOf(s))->*iKey, key.data(), key.length())) {
      return i;
    }
  }
}

void Acceleration::Erase(SlotTable& ioTable, std::uint32_t iSlot) {
  // Backward shift: each later entry of the run moves into the hole unless its
  // home lies after the hole (cyclically), where a lookup would miss it.
  std::uint32_t hole = iSlot;
  std::uint32_t j = iSlot;
  for (;;) {
    j = ioTable.After(j);
    const std::uint64_t s = ioTable.slots_[j];
    if (SlotTable::Empty(s)) break;
    const std::uint32_t home = ioTable.Home(SlotTable::FingerprintOf(s));
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      ioTable.Put(hole, s);
      hole = j;
    }
  }
  ioTable.Put(hole, 0);
  --ioTable.count_;
}

// ---- Upkeep -------------------------------------------------------------------

Acceleration::Leaving Acceleration::PrepareUuidLeave(const Record& iRecord) const {
  Leaving leaving{KeyHash(iRecord._Uuid.data(), iRecord._Uuid.length()), nullptr};
  if (uuidDuplicates_) {
    // The walk's answer once the record is gone: the next of its key.
    for (Record* r = iRecord._NextInUuidCell; r; r = r->_NextInUuidCell) {
      if (SameKey(r->_Uuid, iRecord._Uuid)) {
        leaving.replacement_ = r;
        break;
      }
    }
  }
  return leaving;
}

void Acceleration::UuidLeave(const Record& iRecord, const Leaving& iLeaving) {
  const std::uint32_t slot = SlotOf(uuid_, iRecord, iLeaving.hash_);
  if (slot == uuid_.capacity_) return;  // a duplicate further from the head
  if (iLeaving.replacement_) {
    const long long p = PositionOf(iLeaving.replacement_);
    if (p < 0) return DropAll();
    uuid_.Put(slot, SlotTable::Make(Fingerprint(iLeaving.hash_), static_cast<std::uint32_t>(p)));
  } else {
    Erase(uuid_, slot);
  }
}

void Acceleration::UuidPushed(Record& iRecord) {
  const long long p = PositionOf(&iRecord);
  if (p < 0) return DropAll();
  const std::uint64_t hash = KeyHash(iRecord._Uuid.data(), iRecord._Uuid.length());
  const std::uint32_t slot = SlotFor(uuid_, &Record::_Uuid, iRecord, hash);
  // The record now heads its chain: the walk meets it first.
  if (SlotTable::Empty(uuid_.slots_[slot])) {
    ++uuid_.count_;
  } else {
    uuidDuplicates_ = true;
  }
  uuid_.Put(slot, SlotTable::Make(Fingerprint(hash), static_cast<std::uint32_t>(p)));
}

void Acceleration::GroupLeave(const Record& iRecord, const Leaving& iLeaving) {
  const long long p = PositionOf(&iRecord);
  if (p < 0) return DropAll();
  GroupLink& link = LinkAt(static_cast<std::uint32_t>(p));
  if (kChecked) {
    const std::uint32_t self = static_cast<std::uint32_t>(p) + 1;
    if (link.prev_ && LinkAt(link.prev_ - 1).next_ != self) {
      ReportLink(Step::kUnlink, ChainKind::kGroup, LinkFault::kPreviousAstray, newest_, &iRecord);
    } else if (link.next_ && LinkAt(link.next_ - 1).prev_ != self) {
      ReportLink(Step::kUnlink, ChainKind::kGroup, LinkFault::kNextAstray, newest_, &iRecord);
    }
  }
  if (link.prev_) {
    LinkAt(link.prev_ - 1).next_ = link.next_;
  } else {
    const std::uint32_t slot = SlotOf(groups_, iRecord, iLeaving.hash_);
    if (slot != groups_.capacity_) {
      if (link.next_) {
        groups_.Put(slot, SlotTable::Make(Fingerprint(iLeaving.hash_), link.next_ - 1));
      } else {
        Erase(groups_, slot);
      }
    }
  }
  if (link.next_) LinkAt(link.next_ - 1).prev_ = link.prev_;
  link = GroupLink{0, 0};
}

void Acceleration::GroupPushed(Record& iRecord) {
  const long long p = PositionOf(&iRecord);
  if (p < 0) return DropAll();
  const std::uint32_t position = static_cast<std::uint32_t>(p);
  const std::uint64_t hash = KeyHash(iRecord._HistoUuid.data(), iRecord._HistoUuid.length());
  const std::uint32_t slot = SlotFor(groups_, &Record::_HistoUuid, iRecord, hash);
  GroupLink& link = LinkAt(position);
  link.prev_ = 0;
  if (SlotTable::Empty(groups_.slots_[slot])) {
    link.next_ = 0;
    ++groups_.count_;
  } else {
    const std::uint32_t newest = SlotTable::PositionOf(groups_.slots_[slot]);
    link.next_ = newest + 1;
    LinkAt(newest).prev_ = position + 1;
  }
  groups_.Put(slot, SlotTable::Make(Fingerprint(hash), position));
}

// ---- Bucket time ----------------------------------------------------------------

void Acceleration::DropDirectory() {
  if (directoryOn_ || entries_) ++drops_;
  for (std::uint32_t k = 0; k < bucketCount_; ++k) delete[] entries_[k].links_;
  delete[] entries_;
  delete[] byAddress_;
  entries_ = nullptr;
  byAddress_ = nullptr;
  bucketCount_ = 0;
  directoryCapacity_ = 0;
  directoryOn_ = false;
  newest_ = nullptr;
}

void Acceleration::DropUuid() {
  if (uuidOn_) ++drops_;
  FreeSlots(uuid_);
  uuidOn_ = false;
}

void Acceleration::DropGroups() {
  if (groupsOn_) ++drops_;
  FreeSlots(groups_);
  for (std::uint32_t k = 0; k < bucketCount_; ++k) {
    delete[] entries_[k].links_;
    entries_[k].links_ = nullptr;
  }
  groupsOn_ = false;
}

void Acceleration::DropAll() {
  DropGroups();
  DropUuid();
  DropDirectory();
}

bool Acceleration::UpdateDirectory(const Manager& iManager) {
  std::uint32_t count = 0;
  for (const QELPDMTOSBucket* b = iManager._FirstBucket; b; b = b->_Next) {
    if (!b->_Records || b->_Size <= 0 || ++count > kMaxOrdinals) {
      DropAll();
      return false;
    }
  }
  const QELPDMTOSBucket* first = iManager._FirstBucket;
  const bool oneMore = directoryOn_ && hashSize_ == iManager._HashSize &&
                       count == bucketCount_ + 1 && first && first->_Next == newest_;
  if (!oneMore) {
    // First build, or a directory that no longer matches: from the list.
    DropAll();
  }
  if (count > directoryCapacity_) {
    std::uint32_t capacity = std::max(directoryCapacity_ * 2, kFirstDirectoryCapacity);
    while (capacity < count) capacity *= 2;
    BucketEntry* entries = new (std::nothrow) BucketEntry[capacity]();
    AddressEntry* byAddress = new (std::nothrow) AddressEntry[capacity]();
    if (!entries || !byAddress) {
      delete[] entries;
      delete[] byAddress;
      DropAll();
      return false;
    }
    if (bucketCount_) {
      std::memcpy(entries, entries_, bucketCount_ * sizeof(BucketEntry));
      std::memcpy(byAddress, byAddress_, bucketCount_ * sizeof(AddressEntry));
    }
    delete[] entries_;
    delete[] byAddress_;
    entries_ = entries;
    byAddress_ = byAddress;
    directoryCapacity_ = capacity;
  }
  // Entries for the buckets not yet listed: the newest count - bucketCount_
  // of the list, oldest of them first.
  const std::uint32_t known = bucketCount_;
  std::uint32_t ordinal = count;
  for (const QELPDMTOSBucket* b = first; ordinal > known; b = b->_Next) {
    --ordinal;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(b->_Records);
    entries_[ordinal] =
        BucketEntry{b->_Records, nullptr, begin,
                    begin + static_cast<std::uintptr_t>(b->_Size) * sizeof(QELPDMTOSRecord)};
  }
  for (std::uint32_t k = known; k < count; ++k) {
    // Insertion into the address order: a few shifts per bucket.
    std::uint32_t at = k;
    while (at > 0 && byAddress_[at - 1].begin_ > entries_[k].begin_) {
      byAddress_[at] = byAddress_[at - 1];
      --at;
    }
    byAddress_[at] = AddressEntry{entries_[k].begin_, k};
  }
  bucketCount_ = count;
  newest_ = first;
  hashSize_ = iManager._HashSize;
  if (!oneMore) ++builds_;
  directoryOn_ = true;
  return true;
}

void Acceleration::UpdateUuid(const Manager& iManager, std::uint64_t iRecords) {
  if (uuidOn_ && !Crowded(uuid_, iRecords)) return;
  SlotTable grown;
  if (!NewSlots(GrownCapacity(iRecords), grown)) return DropUuid();
  if (uuidOn_) {
    Rehash(uuid_, grown);
    FreeSlots(uuid_);
    uuid_ = grown;
    return;
  }
  uuid_ = grown;
  uuidOn_ = true;
  uuidDuplicates_ = false;
  ++builds_;
  if (!ReplayChains<UuidLinks>(iManager, hashSize_, iRecords, [this](Record& r) {
        UuidPushed(r);
        return uuidOn_;
      })) {
    DropUuid();
  }
}

void Acceleration::UpdateGroups(const Manager& iManager, std::uint64_t iRecords) {
  // Side links for every bucket that has none: the new one, or all of them
  // when the index is (re)built.
  for (std::uint32_t k = 0; k < bucketCount_; ++k) {
    BucketEntry& e = entries_[k];
    if (e.links_) continue;
    const std::size_t n = static_cast<std::size_t>((e.end_ - e.begin_) / sizeof(Record));
    e.links_ = new (std::nothrow) GroupLink[n]();
    if (!e.links_) return DropGroups();
  }
  if (groupsOn_ && !Crowded(groups_, iRecords)) return;
  SlotTable grown;
  if (!NewSlots(GrownCapacity(iRecords), grown)) return DropGroups();
  if (groupsOn_) {
    Rehash(groups_, grown);
    FreeSlots(groups_);
    groups_ = grown;
    return;
  }
  groups_ = grown;
  groupsOn_ = true;
  ++builds_;
  if (!ReplayChains<HistoLinks>(iManager, hashSize_, iRecords, [this](Record& r) {
        GroupPushed(r);
        return groupsOn_;
      })) {
    DropGroups();
  }
}

void Acceleration::BucketAdded(const Manager& iManager) {
  if (!UpdateDirectory(iManager)) return;
  if (bucketCount_ < static_cast<std::uint32_t>(std::max(fromBuckets_, 1))) return;
  std::uint64_t records = 0;
  for (std::uint32_t k = 0; k < bucketCount_; ++k) {
    records += (entries_[k].end_ - entries_[k].begin_) / sizeof(Record);
  }
  UpdateUuid(iManager, records);
  if (directoryOn_) UpdateGroups(iManager, records);
}

void Acceleration::BucketAddedTo(Manager& ioManager) {
  Acceleration* a = Acceleration::Of(ioManager);
  if (!a) {
    int count = 0;
    for (const QELPDMTOSBucket* b = ioManager._FirstBucket; b; b = b->_Next) ++count;
    if (count < kDefaultFromBuckets) return;
    a = new (std::nothrow) Acceleration();
    if (!a) return;
    Acceleration::Set(ioManager, a);
  }
  a->BucketAdded(ioManager);
}

void BucketAdded(QELPDMTOSManager& ioManager) {
  Acceleration::BucketAddedTo(ioManager);
  MissFilterBucketAdded(ioManager);
}

}  // namespace qelpdmtos
