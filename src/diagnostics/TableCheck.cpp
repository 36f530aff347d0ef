// The whole-table checker: every bucket, both indexes' chains, the free list
// and every record, each fault found one line, nothing aborted.
//
// Once the chains are found sound (repeated UUID keys aside, which the
// private re-key can make), the indexes beside them are checked against them
// (diagnostics/SideIndexCheck.h).
//
// Complexity: on a sound table, every head of the chains of both indexes,
// every record once per phase, and placing a linked record costs O(buckets).
// Keys are reduced in place (index/KeyReduction.h): nothing is allocated but
// the room of a finding's line.
#include "diagnostics/TableCheck.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSRecord.h"
#include "diagnostics/LineWriter.h"
#include "diagnostics/ListCycle.h"
#include "diagnostics/SideIndexCheck.h"
#include "host/PublicCall.h"
#include "index/ChainLinks.h"
#include "index/KeyEquality.h"
#include "index/KeyReduction.h"
#include "record/Buckets.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

namespace {

typedef QELPDMTOSManager Manager;
typedef QELPDMTOSRecord Record;

// Entries of each head array: the most chains a manager can use.
constexpr int kHeadCount = kChainCount;

// Where a record pointer lies among a manager's buckets.
struct Place {
  int bucket_;  // position in the bucket list, -1 outside every bucket
  long index_;  // record index within that bucket
};

// "UNDEF" (never used) or "DELETED" (used before).
bool IsFreeType(const char* iType) {
  return std::strcmp(iType, "UNDEF") == 0 || std::strcmp(iType, "DELETED") == 0;
}

// The findings: counted, and each written as one line when there is a sink.
class Findings {
 public:
  Findings(QELPDMTOSLineSink iSink, void* iContext) : sink_(iSink), lines_(iSink, iContext) {}
  QELPDMTOS_PRINTF_FORMAT(2, 3) void Add(const char* iFormat, ...) {
    ++count_;
    if (!sink_) return;
    va_list args;
    va_start(args, iFormat);
    lines_.PrintList(iFormat, args);
    va_end(args);
    lines_.Finish();
  }
  int Count() const { return count_; }
  // A line found elsewhere (the indexes' check), as it is.
  static void Pass(void* iFindings, const char* iLine) {
    static_cast<Findings*>(iFindings)->Add("%s", iLine);
  }

 private:
  QELPDMTOSLineSink sink_;
  LineWriter lines_;
  int count_ = 0;
};

// What the phases share: the manager, the findings, and the figures each
// phase leaves for the count check.
struct Tally {
  const Manager& m_;
  Findings& findings_;
  bool chainsSound_ = false;  // _HashSize names chains the head arrays hold
  int buckets_ = 0;           // distinct buckets, a cycle cut
  long long records_ = 0;     // records of those buckets
  long long uuidChained_ = 0, histoChained_ = 0, freeListed_ = 0, live_ = 0, free_ = 0;
  int sharedKeys_ = 0;  // findings of two live records with one UUID key

  Place PlaceOf(const Record* iRecord) const {
    const QELPDMTOSBucket* b = TableAccess::FirstBucket(m_);
    for (int i = 0; i < buckets_; ++i, b = b->_Next) {
      long long index = 0;
      if (SlotInBucket(*b, iRecord, index) == Slot::kRecord)
        return Place{i, static_cast<long>(index)};
    }
    return Place{-1, 0};
  }
};

// One index seen through its chain traits: head array, pair of links, key
// and hash; and what the checker adds: its name, whether its keys are unique
// among live records, and the tally's count of records it chains.
struct IndexView {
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
      return Chain<Links>::Hash(iOf, iKey);
    };
    return {iKind, iM.*Links::kHeads, Links::kPrev, Links::kNext, Links::kKey,
            hash,  iUniqueKeys,       iChained};
  }
  static IndexView Uuid(const Manager& iM) {
    return Of<UuidLinks>(iM, "UUID", true, &Tally::uuidChained_);
  }
  static IndexView History(const Manager& iM) {
    return Of<HistoLinks>(iM, "history", false, &Tally::histoChained_);
  }
};

// Buckets: each holds _HashSize records; a bucket met twice ends the list.
void CheckBuckets(Tally& ioTally) {
  const int hashSize = TableAccess::HashSize(ioTally.m_);
  ioTally.chainsSound_ = hashSize >= 1 && hashSize <= kHeadCount;
  if (!ioTally.chainsSound_)
    ioTally.findings_.Add("_HashSize is %d, not 1 to %d: chains not checked", hashSize, kHeadCount);
  auto next = [](const QELPDMTOSBucket* b) { return b->_Next; };
  const QELPDMTOSBucket* first = TableAccess::FirstBucket(ioTally.m_);
  const QELPDMTOSBucket* cycle = CycleStart(first, next);
  bool cycleMet = false;
  for (const QELPDMTOSBucket* b = first; b; b = b->_Next) {
    if (b == cycle && cycleMet) {
      ioTally.findings_.Add("bucket list: bucket %d leads back to an earlier bucket (cycle)",
                            ioTally.buckets_);
      break;
    }
    cycleMet = cycleMet || b == cycle;
    const int position = ioTally.buckets_++;
    if (!b->_Records || b->_Size <= 0) {
      ioTally.findings_.Add("bucket %d has no records", position);
      continue;
    }
    ioTally.records_ += b->_Size;
    if (ioTally.chainsSound_ && b->_Size != hashSize)
      ioTally.findings_.Add("bucket %d holds %d records, not %d", position,
                            static_cast<int>(b->_Size), hashSize);
  }
}

// One chain, head to end: every record a live record of the table, its
// previous link its predecessor, its key of this chain, and (UUID chains)
// no key met earlier in the chain. A cycle shows as a record met twice.
void CheckChain(Tally& ioTally, const IndexView& iIndex, int iChain) {
  const Manager& m = ioTally.m_;
  Findings& findings = ioTally.findings_;
  const char* kind = iIndex.kind_;
  const Record* prev = nullptr;
  long long steps = 0;
  for (const Record* r = iIndex.heads_[iChain]; r; prev = r, r = r->*iIndex.next_) {
    const Place p = ioTally.PlaceOf(r);
    if (p.bucket_ < 0)
      return findings.Add("%s chain %d: link to an address that is no record of the table", kind,
                          iChain);
    if (r->*iIndex.prev_ != prev) {
      // Only a fault costs a second walk: was r met before in this chain?
      long long at = 0;
      for (const Record* e = iIndex.heads_[iChain]; e != r && at < steps; e = e->*iIndex.next_)
        ++at;
      if (at < steps || ++steps > ioTally.records_)
        return findings.Add("%s chain %d: bucket %d record %ld met twice (cycle or shared)", kind,
                            iChain, p.bucket_, p.index_);
      findings.Add("%s chain %d: bucket %d record %ld previous link disagrees with its predecessor",
                   kind, iChain, p.bucket_, p.index_);
    } else if (++steps > ioTally.records_) {
      // A ring whose links agree all the way round, the head's previous link
      // included: no record disagrees, and only the count ends the walk.
      return findings.Add("%s chain %d: bucket %d record %ld met twice (cycle or shared)", kind,
                          iChain, p.bucket_, p.index_);
    }
    if (!TableAccess::Object(*r)) {
      findings.Add("%s chain %d: bucket %d record %ld is free but chained", kind, iChain, p.bucket_,
                   p.index_);
      continue;
    }
    ++(ioTally.*iIndex.chained_);
    const int hash = iIndex.Hash(m, *r);
    if (hash != iChain)
      findings.Add("%s chain %d: bucket %d record %ld hashes to chain %d", kind, iChain, p.bucket_,
                   p.index_, hash);
    if (!iIndex.uniqueKeys_) continue;
    for (const Record* e = iIndex.heads_[iChain]; e != r; e = e->*iIndex.next_) {
      if (!TableAccess::Object(*e) || !SameKey(e->*iIndex.key_, r->*iIndex.key_)) continue;
      const Place q = ioTally.PlaceOf(e);
      ++ioTally.sharedKeys_;
      findings.Add("bucket %d record %ld shares its UUID key with bucket %d record %ld", q.bucket_,
                   q.index_, p.bucket_, p.index_);
    }
  }
}

// The free list: records of the table, none live; it ends within the table's
// record count unless it has a cycle.
void CheckFreeList(Tally& ioTally, bool iHeadOnly) {
  Findings& findings = ioTally.findings_;
  const Record* head = TableAccess::FirstFreeRecord(ioTally.m_);
  for (const Record* r = head; r; r = UuidChain::Next(*r)) {
    if (ioTally.freeListed_ + 1 > ioTally.records_) {
      // Every record up to here is known to be one of the table's: Floyd's
      // walk stays among them.
      auto next = [](const Record* f) { return UuidChain::Next(*f); };
      const Place p = ioTally.PlaceOf(CycleStart(head, next));
      return findings.Add("free list: bucket %d record %ld met twice (cycle)", p.bucket_, p.index_);
    }
    const Place p = ioTally.PlaceOf(r);
    if (p.bucket_ < 0)
      return findings.Add("free list: link to an address that is no record of the table");
    ++ioTally.freeListed_;
    if (TableAccess::Object(*r))
      findings.Add("free list: bucket %d record %ld is live but on the free list", p.bucket_,
                   p.index_);
    if (iHeadOnly) return;
  }
}

// A live record: well-formed keys, and in each index either its chain's head
// or its predecessor's successor (the chain walks have checked what they met;
// this finds the records no walk met).
void CheckLiveRecord(Tally& ioTally, const Record& iRecord, const Place& iPlace) {
  const Manager& m = ioTally.m_;
  Findings& findings = ioTally.findings_;
  if (ioTally.chainsSound_) {
    for (const IndexView& index : {IndexView::Uuid(m), IndexView::History(m)}) {
      const Record* prev = iRecord.*index.prev_;
      const bool linked = prev
                              ? ioTally.PlaceOf(prev).bucket_ >= 0 && prev->*index.next_ == &iRecord
                              : index.heads_[index.Hash(m, iRecord)] == &iRecord;
      if (!linked)
        findings.Add("bucket %d record %ld is live but in no %s chain", iPlace.bucket_,
                     iPlace.index_, index.kind_);
    }
  }
  // A reduced key views a run of the key's octets: it is the key itself
  // exactly when it is as long.
  const _SEQUENCE_octet& uuid = TableAccess::Uuid(iRecord);
  _SHAREDSEQUENCE_octet reduced;
  if (ReduceKey(uuid, reduced) < 0 || reduced.length() != uuid.length())
    findings.Add("bucket %d record %ld UUID key is not a reduced key", iPlace.bucket_,
                 iPlace.index_);
  if (ReduceKey(TableAccess::HistoUuid(iRecord), reduced) < 0)
    findings.Add("bucket %d record %ld history key does not reduce", iPlace.bucket_, iPlace.index_);
}

// A free record: empty, typed free, and the free list's head or its
// predecessor's successor there.
void CheckFreeRecord(Tally& ioTally, const Record& iRecord, const Place& iPlace) {
  Findings& findings = ioTally.findings_;
  const Record* prev = UuidChain::Prev(iRecord);
  const bool listed = &iRecord == TableAccess::FirstFreeRecord(ioTally.m_) ||
                      (prev && ioTally.PlaceOf(prev).bucket_ >= 0 && !TableAccess::Object(*prev) &&
                       UuidChain::Next(*prev) == &iRecord);
  if (!listed)
    findings.Add("bucket %d record %ld is free but not on the free list", iPlace.bucket_,
                 iPlace.index_);
  if (TableAccess::Uuid(iRecord).length() || TableAccess::HistoUuid(iRecord).length())
    findings.Add("bucket %d record %ld is free but keeps a key", iPlace.bucket_, iPlace.index_);
  if (HistoChain::Prev(iRecord) || HistoChain::Next(iRecord))
    findings.Add("bucket %d record %ld is free but keeps history links", iPlace.bucket_,
                 iPlace.index_);
  const char* type = TableAccess::StoredType(iRecord);
  if (!IsFreeType(type))
    findings.Add("bucket %d record %ld is free but typed \"%s\"", iPlace.bucket_, iPlace.index_,
                 type);
}

// Every record of every bucket, live or free.
void CheckRecords(Tally& ioTally) {
  const QELPDMTOSBucket* b = TableAccess::FirstBucket(ioTally.m_);
  for (int i = 0; i < ioTally.buckets_; ++i, b = b->_Next) {
    if (!b->_Records || b->_Size <= 0) continue;
    for (long k = 0; k < b->_Size; ++k) {
      const Record& r = b->_Records[k];
      if (TableAccess::Object(r)) {
        ++ioTally.live_;
        CheckLiveRecord(ioTally, r, Place{i, k});
      } else {
        ++ioTally.free_;
        CheckFreeRecord(ioTally, r, Place{i, k});
      }
    }
  }
}

// Every record counted once: chained twice if live, listed once if free.
void CheckCounts(Tally& ioTally) {
  const int hashSize = TableAccess::HashSize(ioTally.m_);
  const long long capacity = static_cast<long long>(ioTally.buckets_) * hashSize;
  if (ioTally.chainsSound_ && ioTally.live_ + ioTally.free_ != capacity)
    ioTally.findings_.Add("live %lld + free %lld records != %d buckets x %d", ioTally.live_,
                          ioTally.free_, ioTally.buckets_, hashSize);
  if (ioTally.chainsSound_ &&
      (ioTally.uuidChained_ != ioTally.live_ || ioTally.histoChained_ != ioTally.live_))
    ioTally.findings_.Add("live records %lld, chained by UUID %lld, by history %lld", ioTally.live_,
                          ioTally.uuidChained_, ioTally.histoChained_);
  if (ioTally.freeListed_ != ioTally.free_)
    ioTally.findings_.Add("free records %lld, on the free list %lld", ioTally.free_,
                          ioTally.freeListed_);
}

}  // namespace

int CheckTable(const QELPDMTOSManager& iManager, QELPDMTOSLineSink iSink, void* iContext) {
  Findings findings(iSink, iContext);
  Tally tally{iManager, findings};
  CheckBuckets(tally);
  if (tally.chainsSound_) {
    for (const IndexView& index : {IndexView::Uuid(iManager), IndexView::History(iManager)}) {
      if (!index.heads_) {
        findings.Add("%s head array missing", index.kind_);
        tally.chainsSound_ = false;
        continue;
      }
      for (int h = 0; h < TableAccess::HashSize(iManager); ++h) CheckChain(tally, index, h);
    }
  }
  CheckFreeList(tally, false);
  CheckRecords(tally);
  CheckCounts(tally);
  // The indexes are read through the chains' links: only once those are sound.
  if (tally.chainsSound_ && findings.Count() == tally.sharedKeys_) {
    CheckSideIndexes(iManager, &Findings::Pass, &findings);
  }
  return findings.Count();
}

int CheckChains(const QELPDMTOSManager& iManager, const std::vector<int>& iUuidChains,
                const std::vector<int>& iHistoChains, QELPDMTOSLineSink iSink, void* iContext) {
  Findings findings(iSink, iContext);
  Tally tally{iManager, findings};
  CheckBuckets(tally);
  const IndexView uuid = IndexView::Uuid(iManager);
  const IndexView history = IndexView::History(iManager);
  const int hashSize = TableAccess::HashSize(iManager);
  if (tally.chainsSound_ && uuid.heads_ && history.heads_) {
    for (int h : iUuidChains)
      if (h >= 0 && h < hashSize) CheckChain(tally, uuid, h);
    for (int h : iHistoChains)
      if (h >= 0 && h < hashSize) CheckChain(tally, history, h);
  }
  CheckFreeList(tally, true);
  const Record* head = TableAccess::FirstFreeRecord(iManager);
  const Place p = tally.PlaceOf(head);
  if (head && p.bucket_ >= 0 && !TableAccess::Object(*head)) CheckFreeRecord(tally, *head, p);
  return findings.Count();
}

}  // namespace qelpdmtos

int QELPDMTOSCheckTable(const QELPDMTOSManager& iManager, QELPDMTOSLineSink iSink, void* iContext) {
  const qelpdmtos::host::CallScope call(qelpdmtos::host::CheckTableCall{});
  return qelpdmtos::CheckTable(iManager, iSink, iContext);
}
