#include "QELPDMTOSInspector.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "index/Acceleration.h"
#include "index/AccelerationCheck.h"
#include "index/ChainAlgorithm.h"
#include "record/RecordSlot.h"

#if defined(QELPDMTOS_INSPECT_MODULE)
#include "record/BucketCounter.h"
std::uint16_t& QELPDMTOSInspector::BucketCounterRef() { return BucketCounter; }
#endif

namespace {

// Entries of each head array: the most chains a manager can use.
constexpr int kHeadCount = qelpdmtos::kChainCount;

// Where a record pointer lies among a manager's buckets.
struct Place {
  int bucket_;  // position in the bucket list, -1 outside every bucket
  long index_;  // record index within that bucket
};

// "UNDEF" (never used) or "DELETED" (used before).
bool IsFreeType(const char* iType) {
  return std::strcmp(iType, "UNDEF") == 0 || std::strcmp(iType, "DELETED") == 0;
}

std::string Describe(const Place& iPlace) {
  return "bucket " + std::to_string(iPlace.bucket_) + " record " + std::to_string(iPlace.index_);
}

// Octet by octet: the chain check compares every pair of a chain's keys, and
// most differ early.
bool SameOctets(const _SEQUENCE_octet& iA, const _SEQUENCE_octet& iB) {
  if (iA.length() != iB.length()) return false;
  for (std::uint32_t k = 0; k < iA.length(); ++k)
    if (iA[k] != iB[k]) return false;
  return true;
}

// Floyd's cycle search on a list whose every node can be followed: the first
// node met twice, or null when the list ends.
template <class Node, class Next>
const Node* CycleStart(const Node* iHead, Next iNext) {
  const Node* slow = iHead;
  const Node* fast = iHead;
  do {
    if (!fast || !iNext(fast)) return nullptr;
    slow = iNext(slow);
    fast = iNext(iNext(fast));
  } while (slow != fast);
  for (slow = iHead; slow != fast; slow = iNext(slow)) fast = iNext(fast);
  return slow;
}

}  // namespace

// What the phases share: the manager, the faults found, and the figures each
// phase leaves for the count check.
struct QELPDMTOSInspector::Tally {
  const Manager& m_;
  std::vector<std::string>& faults_;
  bool chainsSound_ = false;  // _HashSize names chains the head arrays hold
  int buckets_ = 0;           // distinct buckets, a cycle cut
  long long _Records = 0;     // records of those buckets
  long long uuidChained_ = 0, histoChained_ = 0, freeListed_ = 0, live_ = 0, free_ = 0;

  void Fault(const std::string& iText) { faults_.push_back(iText); }
  Place PlaceOf(const Record* iRecord) const {
    const QELPDMTOSBucket* b = m_._FirstBucket;
    for (int i = 0; i < buckets_; ++i, b = b->_Next) {
      long long index = 0;
      if (qelpdmtos::SlotInBucket(*b, iRecord, index) == qelpdmtos::Slot::kRecord)
        return Place{i, static_cast<long>(index)};
    }
    return Place{-1, 0};
  }
};

// One index seen through its chain traits: head array, pair of links, key
// and hash; and what the checker adds: its name, whether its keys are unique
// among live records, and the tally's count of records it chains.
struct QELPDMTOSInspector::IndexView {
  const char* kind_;
  Record** heads_;
  Record* Record::*prev_;
  Record* Record::*next_;
  const _SEQUENCE_octet Record::*key_;
  int (*hashOf_)(const Manager&, const _SEQUENCE_octet&);
  bool uniqueKeys_;
  long long Tally::*chained_;

  int Hash(const Manager& iM, const Record& iRecord) const { return hashOf_(iM, iRecord.*key_); }
  template <class Links>
  static IndexView Of(const Manager& iM, const char* iKind, bool iUniqueKeys,
                      long long Tally::*iChained) {
    const auto hash = [](const Manager& iOf, const _SEQUENCE_octet& iKey) {
      return qelpdmtos::Chain<Links>::Hash(iOf, iKey);
    };
    return {iKind, iM.*Links::kHeads, Links::kPrev, Links::kNext, Links::kKey,
            hash,  iUniqueKeys,       iChained};
  }
  static IndexView Uuid(const Manager& iM) {
    return Of<qelpdmtos::UuidLinks>(iM, "UUID", true, &Tally::uuidChained_);
  }
  static IndexView History(const Manager& iM) {
    return Of<qelpdmtos::HistoLinks>(iM, "history", false, &Tally::histoChained_);
  }
};

QELPDMTOSInspector::ManagerOffsets QELPDMTOSInspector::ManagerFieldOffsets() {
  static_assert(std::is_standard_layout<Manager>::value, "offsetof needs a standard layout");
  return {offsetof(Manager, _HashSize), offsetof(Manager, _FirstInUuidCell),
          offsetof(Manager, _FirstInHistoUuidCell), offsetof(Manager, _FirstBucket),
          offsetof(Manager, _FirstFreeRecord)};
}

int QELPDMTOSInspector::BucketCount(const Manager& iM) {
  int n = 0;
  for (const QELPDMTOSBucket* b = iM._FirstBucket; b; b = b->_Next) ++n;
  return n;
}

long long QELPDMTOSInspector::FreeListLength(const Manager& iM) {
  long long n = 0;
  for (const Record* r = iM._FirstFreeRecord; r; r = r->_NextInUuidCell) ++n;
  return n;
}

long long QELPDMTOSInspector::CheckAllRecords(const Manager& iM) {
  long long n = 0;
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (Record* r = iM.GetNextTOSRecord(bucket, index, 0); r;
       r = iM.GetNextTOSRecord(bucket, index, 0)) {
    iM.CheckRecordIntegrity(r);
    ++n;
  }
  return n;
}

// Buckets: each holds _HashSize records; a bucket met twice ends the list.
void QELPDMTOSInspector::CheckBuckets(Tally& ioTally) {
  const Manager& m = ioTally.m_;
  ioTally.chainsSound_ = m._HashSize >= 1 && m._HashSize <= kHeadCount;
  if (!ioTally.chainsSound_)
    ioTally.Fault("_HashSize is " + std::to_string(m._HashSize) + ", not 1 to " +
                  std::to_string(kHeadCount) + ": chains not checked");
  auto next = [](const QELPDMTOSBucket* b) { return b->_Next; };
  const QELPDMTOSBucket* cycle = CycleStart(m._FirstBucket, next);
  bool cycleMet = false;
  for (const QELPDMTOSBucket* b = m._FirstBucket; b; b = b->_Next) {
    if (b == cycle && cycleMet) {
      ioTally.Fault("bucket list: bucket " + std::to_string(ioTally.buckets_) +
                    " leads back to an earlier bucket (cycle)");
      break;
    }
    cycleMet = cycleMet || b == cycle;
    const int position = ioTally.buckets_++;
    if (!b->_Records || b->_Size <= 0) {
      ioTally.Fault("bucket " + std::to_string(position) + " has no records");
      continue;
    }
    ioTally._Records += b->_Size;
    if (ioTally.chainsSound_ && b->_Size != m._HashSize)
      ioTally.Fault("bucket " + std::to_string(position) + " holds " + std::to_string(b->_Size) +
                    " records, not " + std::to_string(m._HashSize));
  }
}

// One chain, head to end: every record a live record of the table, its
// previous link its predecessor, its key of this chain, and (UUID chains)
// no key met earlier in the chain. A cycle shows as a record met twice.
void QELPDMTOSInspector::CheckChain(Tally& ioTally, const IndexView& iIndex, int iChain) {
  const Manager& m = ioTally.m_;
  auto where = [&] { return std::string(iIndex.kind_) + " chain " + std::to_string(iChain); };
  const Record* prev = nullptr;
  long long steps = 0;
  for (const Record* r = iIndex.heads_[iChain]; r; prev = r, r = r->*iIndex.next_) {
    const Place p = ioTally.PlaceOf(r);
    if (p.bucket_ < 0)
      return ioTally.Fault(where() + ": link to an address that is no record of the table");
    if (r->*iIndex.prev_ != prev) {
      // Only a fault costs a second walk: was r met before in this chain?
      long long at = 0;
      for (const Record* e = iIndex.heads_[iChain]; e != r && at < steps; e = e->*iIndex.next_)
        ++at;
      if (at < steps || ++steps > ioTally._Records)
        return ioTally.Fault(where() + ": " + Describe(p) + " met twice (cycle or shared)");
      ioTally.Fault(where() + ": " + Describe(p) + " previous link disagrees with its predecessor");
    } else {
      ++steps;
    }
    if (!r->_Object) {
      ioTally.Fault(where() + ": " + Describe(p) + " is free but chained");
      continue;
    }
    ++(ioTally.*iIndex.chained_);
    const int hash = iIndex.Hash(m, *r);
    if (hash != iChain)
      ioTally.Fault(where() + ": " + Describe(p) + " hashes to chain " + std::to_string(hash));
    if (!iIndex.uniqueKeys_) continue;
    for (const Record* e = iIndex.heads_[iChain]; e != r; e = e->*iIndex.next_)
      if (e->_Object && SameOctets(e->*iIndex.key_, r->*iIndex.key_))
        ioTally.Fault(Describe(ioTally.PlaceOf(e)) + " shares its UUID key with " + Describe(p));
  }
}

// The free list: records of the table, none live; it ends within the table's
// record count unless it has a cycle.
void QELPDMTOSInspector::CheckFreeList(Tally& ioTally, bool iHeadOnly) {
  const Record* head = ioTally.m_._FirstFreeRecord;
  for (const Record* r = head; r; r = r->_NextInUuidCell) {
    if (ioTally.freeListed_ + 1 > ioTally._Records) {
      // Every record up to here is known to be one of the table's: Floyd's
      // walk stays among them.
      auto next = [](const Record* f) { return f->_NextInUuidCell; };
      const Place p = ioTally.PlaceOf(CycleStart(head, next));
      return ioTally.Fault("free list: " + Describe(p) + " met twice (cycle)");
    }
    const Place p = ioTally.PlaceOf(r);
    if (p.bucket_ < 0)
      return ioTally.Fault("free list: link to an address that is no record of the table");
    ++ioTally.freeListed_;
    if (r->_Object) ioTally.Fault("free list: " + Describe(p) + " is live but on the free list");
    if (iHeadOnly) return;
  }
}

// Every record of every bucket, live or free.
void QELPDMTOSInspector::CheckRecords(Tally& ioTally) {
  const QELPDMTOSBucket* b = ioTally.m_._FirstBucket;
  for (int i = 0; i < ioTally.buckets_; ++i, b = b->_Next) {
    if (!b->_Records || b->_Size <= 0) continue;
    for (long k = 0; k < b->_Size; ++k) {
      const Record& r = b->_Records[k];
      if (r._Object) {
        ++ioTally.live_;
        CheckLiveRecord(ioTally, r, i, k);
      } else {
        ++ioTally.free_;
        CheckFreeRecord(ioTally, r, i, k);
      }
    }
  }
}

// A live record: well-formed keys, and in each index either its chain's head
// or its predecessor's successor (the chain walks have checked what they met;
// this finds the records no walk met).
void QELPDMTOSInspector::CheckLiveRecord(Tally& ioTally, const Record& iRecord, int iBucket,
                                         long iIndex) {
  const Manager& m = ioTally.m_;
  const Place p{iBucket, iIndex};
  if (ioTally.chainsSound_) {
    for (const IndexView& index : {IndexView::Uuid(m), IndexView::History(m)}) {
      const Record* prev = iRecord.*index.prev_;
      const bool linked = prev
                              ? ioTally.PlaceOf(prev).bucket_ >= 0 && prev->*index.next_ == &iRecord
                              : index.heads_[index.Hash(m, iRecord)] == &iRecord;
      if (!linked) ioTally.Fault(Describe(p) + " is live but in no " + index.kind_ + " chain");
    }
  }
  _SEQUENCE_octet reduced;
  if (QELPDMTOSManager::ExtractUuidInLS(iRecord._Uuid, reduced) < 0 || reduced != iRecord._Uuid)
    ioTally.Fault(Describe(p) + " UUID key is not a reduced key");
  if (QELPDMTOSManager::ExtractUuidInLS(iRecord._HistoUuid, reduced) < 0)
    ioTally.Fault(Describe(p) + " history key does not reduce");
}

// A free record: empty, typed free, and the free list's head or its
// predecessor's successor there.
void QELPDMTOSInspector::CheckFreeRecord(Tally& ioTally, const Record& iRecord, int iBucket,
                                         long iIndex) {
  const Place p{iBucket, iIndex};
  const Record* prev = iRecord._PrevInUuidCell;
  const bool listed = &iRecord == ioTally.m_._FirstFreeRecord ||
                      (prev && ioTally.PlaceOf(prev).bucket_ >= 0 && !prev->_Object &&
                       prev->_NextInUuidCell == &iRecord);
  if (!listed) ioTally.Fault(Describe(p) + " is free but not on the free list");
  if (iRecord._Uuid.length() || iRecord._HistoUuid.length())
    ioTally.Fault(Describe(p) + " is free but keeps a key");
  if (iRecord._PrevInHistoUuidCell || iRecord._NextInHistoUuidCell)
    ioTally.Fault(Describe(p) + " is free but keeps history links");
  if (!IsFreeType(iRecord._Type.CastToCharPtr()))
    ioTally.Fault(Describe(p) + " is free but typed \"" + iRecord._Type.CastToCharPtr() + "\"");
}

// Every record counted once: chained twice if live, listed once if free.
void QELPDMTOSInspector::CheckCounts(Tally& ioTally) {
  const Manager& m = ioTally.m_;
  const long long capacity = static_cast<long long>(ioTally.buckets_) * m._HashSize;
  if (ioTally.chainsSound_ && ioTally.live_ + ioTally.free_ != capacity)
    ioTally.Fault("live " + std::to_string(ioTally.live_) + " + free " +
                  std::to_string(ioTally.free_) + " records != " +
                  std::to_string(ioTally.buckets_) + " buckets x " + std::to_string(m._HashSize));
  if (ioTally.chainsSound_ &&
      (ioTally.uuidChained_ != ioTally.live_ || ioTally.histoChained_ != ioTally.live_))
    ioTally.Fault("live records " + std::to_string(ioTally.live_) + ", chained by UUID " +
                  std::to_string(ioTally.uuidChained_) + ", by history " +
                  std::to_string(ioTally.histoChained_));
  if (ioTally.freeListed_ != ioTally.free_)
    ioTally.Fault("free records " + std::to_string(ioTally.free_) + ", on the free list " +
                  std::to_string(ioTally.freeListed_));
}

std::vector<std::string> QELPDMTOSInspector::CheckTable(const Manager& iM) {
  std::vector<std::string> faults;
  Tally tally{iM, faults};
  CheckBuckets(tally);
  if (tally.chainsSound_) {
    for (const IndexView& index : {IndexView::Uuid(iM), IndexView::History(iM)}) {
      if (!index.heads_) {
        tally.Fault(std::string(index.kind_) + " head array missing");
        tally.chainsSound_ = false;
        continue;
      }
      for (int h = 0; h < iM._HashSize; ++h) CheckChain(tally, index, h);
    }
  }
  CheckFreeList(tally, false);
  CheckRecords(tally);
  CheckCounts(tally);
  // The indexes are read through the chains' links: only once those are sound.
  if (tally.chainsSound_ && faults.empty()) faults = CheckIndexes(iM);
  return faults;
}

void QELPDMTOSInspector::ForceIndexes(Manager& ioM, int iFromBuckets) {
  if (!ioM._Acceleration) ioM._Acceleration = new qelpdmtos::Acceleration();
  ioM._Acceleration->fromBuckets_ = iFromBuckets;
}

long QELPDMTOSInspector::IndexBlocks(const Manager& iM) {
  const qelpdmtos::Acceleration* a = iM._Acceleration;
  if (!a) return 0;
  long blocks = 1 + (a->entries_ ? 1 : 0) + (a->byAddress_ ? 1 : 0) + (a->uuid_.slots_ ? 1 : 0) +
                (a->groups_.slots_ ? 1 : 0);
  for (std::uint32_t k = 0; k < a->bucketCount_; ++k) blocks += a->entries_[k].links_ ? 1 : 0;
  return blocks;
}

namespace {

std::string TableLine(const char* iName, bool iOn, const qelpdmtos::SlotTable& iTable) {
  if (!iOn) return std::string(iName) + " off";
  std::uint64_t total = 0;
  std::uint32_t longest = 0;
  for (std::uint32_t s = 0; s < iTable.capacity_; ++s) {
    if (qelpdmtos::SlotTable::Empty(iTable.slots_[s])) continue;
    const std::uint32_t d = iTable.Displacement(s);
    total += d;
    if (d > longest) longest = d;
  }
  char mean[32];
  std::snprintf(mean, sizeof mean, "%.2f",
                iTable.count_ ? 1.0 + static_cast<double>(total) / iTable.count_ : 0.0);
  return std::string(iName) + " on: " + std::to_string(iTable.count_) + " entries in " +
         std::to_string(iTable.capacity_) + " slots, probes per hit " + mean + " (longest " +
         std::to_string(longest + 1) + ")";
}

}  // namespace

std::vector<std::string> QELPDMTOSInspector::IndexStatistics(const Manager& iM) {
  const qelpdmtos::Acceleration* a = iM._Acceleration;
  if (!a)
    return {"indexes: none (below " + std::to_string(qelpdmtos::kDefaultFromBuckets) + " buckets)"};
  const bool usable = a->Usable(iM);
  std::vector<std::string> lines;
  lines.push_back(
      "indexes: from " + std::to_string(a->fromBuckets_) + " buckets, directory " +
      (usable ? "of " + std::to_string(a->bucketCount_) + " buckets" : std::string("off")) + ", " +
      std::to_string(a->builds_) + " builds, " + std::to_string(a->drops_) + " drops");
  lines.push_back(TableLine("UUID index", usable && a->uuidOn_, a->uuid_) +
                  (a->uuidDuplicates_ ? ", keys may repeat" : ""));
  lines.push_back(TableLine("group index", usable && a->groupsOn_, a->groups_));
  return lines;
}

void QELPDMTOSInspector::SetGroupNewer(Manager& ioM, const Record* iRecord, const Record* iNewer) {
  const qelpdmtos::Acceleration* a = ioM._Acceleration;
  if (!a || !a->GroupsOn(ioM)) return;
  const long long p = a->PositionOf(iRecord);
  const long long newer = iNewer ? a->PositionOf(iNewer) : -1;
  if (p < 0) return;
  a->LinkAt(static_cast<std::uint32_t>(p)).prev_ =
      newer < 0 ? 0 : static_cast<std::uint32_t>(newer) + 1;
}

std::vector<std::string> QELPDMTOSInspector::CheckIndexes(const Manager& iM) {
  return qelpdmtos::CheckAcceleration(iM, iM._Acceleration);
}

std::vector<std::string> QELPDMTOSInspector::CheckChains(const Manager& iM,
                                                         const std::vector<int>& iUuidChains,
                                                         const std::vector<int>& iHistoChains) {
  std::vector<std::string> faults;
  Tally tally{iM, faults};
  CheckBuckets(tally);
  if (tally.chainsSound_ && iM._FirstInUuidCell && iM._FirstInHistoUuidCell) {
    for (int h : iUuidChains)
      if (h >= 0 && h < iM._HashSize) CheckChain(tally, IndexView::Uuid(iM), h);
    for (int h : iHistoChains)
      if (h >= 0 && h < iM._HashSize) CheckChain(tally, IndexView::History(iM), h);
  }
  CheckFreeList(tally, true);
  const Record* head = iM._FirstFreeRecord;
  const Place p = tally.PlaceOf(head);
  if (head && p.bucket_ >= 0 && !head->_Object) CheckFreeRecord(tally, *head, p.bucket_, p.index_);
  return faults;
}
