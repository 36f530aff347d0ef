// SideIndexes: the indexes a manager keeps beside its chains from its first
// bucket on, which answer what a chain walk would answer without walking it.
//
// The chains are the truth: every record is placed, found and walked by them
// as always, and the dump, the cursors and every answer come from them. Past
// one bucket a chain holds several records, and a lookup pays one memory trip
// per record passed; even at one bucket a walk's miss reads a record of
// another key. From kDefaultFromBuckets buckets (1) the manager keeps,
// derived from the chains:
//   - the bucket directory (index/BucketDirectory.h), which places a record
//     pointer without reading it and gives each record its position;
//   - the UUID slot table (index/SlotTable.h): reduced UUID key -> the record
//     the UUID chain walk finds first (the one nearest the chain head; keys
//     are unique but for the duplicates a private re-key can make) and that
//     record's object, beside the slot, so that a hit reads no record line
//     but its key's;
//   - the group slot table: stored history key (as stored, unreduced) -> the
//     newest record of that key, with the group links (index/GroupLinks.h)
//     from each record to the next of its key.
// While a structure is off (not yet built, dropped, or its allocation failed)
// the chain walk answers in its place.
//
// When: at every push, unlink and re-key the chains' observers
// (index/ChainLinks.h) call the steps below (SideIndexSteps.cpp); when a
// bucket is added, BucketAdded builds, grows or drops each structure
// (SideIndexes.cpp). Allocation only then, with new (std::nothrow): a
// structure that cannot be had is dropped (the chains serve meanwhile) and
// built again from the chains at a later bucket. Keyed operations and walk
// steps allocate nothing.
//
// Ownership: the manager's head array holds its SideIndexes (null until the
// first bucket is added; index/HeadArrayExtras.h); a SideIndexes
// owns its structures.
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariants, while the directory describes the manager (Describes):
//   1. The directory lists every bucket of the list, in list order reversed.
//   2. UUID slot table on: one entry per distinct _Uuid of the live records,
//      naming the record UuidChain::Find gives from the chain head for that
//      key, and holding that record's _Object.
//   3. Group slot table on: one entry per distinct _HistoUuid of the live
//      records, naming the newest record of that key; following the group
//      links from it visits the key's records in chain order; free records
//      have no links.
#ifndef SideIndexes_h
#define SideIndexes_h

#include <cstdint>

#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "index/BucketDirectory.h"
#include "index/GroupLinks.h"
#include "index/KeyEquality.h"
#include "index/SlotHash.h"
#include "index/SlotTable.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

class IndexTestAccess;

// Buckets from which the side indexes are built (measured: docs/design.md).
constexpr int kDefaultFromBuckets = 1;

class SideIndexes {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  SideIndexes() = default;
  ~SideIndexes() { DropAll(); }
  SideIndexes(const SideIndexes&) = delete;
  SideIndexes& operator=(const SideIndexes&) = delete;

  // ---- State ---------------------------------------------------------------

  // True when the directory describes the manager as it is (tests that swap
  // buckets or chain counts by hand meet the chains alone).
  bool Usable(const Manager& iManager) const { return directory_.Describes(iManager); }
  bool UuidOn(const Manager& iManager) const { return uuidOn_ && Usable(iManager); }
  bool GroupsOn(const Manager& iManager) const { return groupsOn_ && Usable(iManager); }
  // Whether each slot table is built, described manager or not.
  bool UuidBuilt() const { return uuidOn_; }
  bool GroupsBuilt() const { return groupsOn_; }

  const BucketDirectory& Directory() const { return directory_; }
  const SlotTable& UuidSlots() const { return uuid_; }
  const SlotTable& GroupSlots() const { return groups_; }

  // ---- Lookups -------------------------------------------------------------

  // A record of the UUID slot table and its object, as one lookup gives them.
  struct UuidHit {
    Record* record_ = nullptr;
    QELBaseUnknown* object_ = nullptr;
    explicit operator bool() const { return record_ != nullptr; }
  };
  // The record of the UUID slot table for the reduced key and its object
  // (the entry's, which is the record's), or two nulls. The object comes
  // with the slot that names the record, so that it is asked for while the
  // record's key is compared.
  UuidHit FindUuidHit(const unsigned char* iKey, std::uint32_t iLength) const {
    return uuid_.Find<SlotTable::kWithObjects>(Fingerprint(KeyHash(iKey, iLength)),
                                               [&](std::uint32_t iPosition, std::uint32_t iSlot) {
                                                 Record* r = directory_.RecordAt(iPosition);
                                                 UuidHit hit;
                                                 if (SameKey(TableAccess::Uuid(*r), iKey, iLength))
                                                   hit = {r, uuid_.ObjectAt(iSlot)};
                                                 return hit;
                                               });
  }
  // The record of the UUID slot table for the reduced key, or null.
  Record* FindUuid(const unsigned char* iKey, std::uint32_t iLength) const {
    return FindUuidHit(iKey, iLength).record_;
  }
  // The newest record of the history key (as stored), or null.
  Record* FindGroup(const unsigned char* iKey, std::uint32_t iLength) const {
    return groups_.Find<1>(Fingerprint(KeyHash(iKey, iLength)),
                           [&](std::uint32_t iPosition, std::uint32_t) -> Record* {
                             Record* r = directory_.RecordAt(iPosition);
                             return SameKey(TableAccess::HistoUuid(*r), iKey, iLength) ? r
                                                                                       : nullptr;
                           });
  }
  // The position of the record starting at iAddress, or -1 (BucketDirectory).
  long long PositionOf(const void* iAddress) const { return directory_.PositionOf(iAddress); }
  // The next older record of the history key of the record at iPosition, or
  // null (GroupLinks::Next).
  Record* GroupNext(std::uint32_t iPosition) const {
    return GroupLinks::Next(directory_, iPosition);
  }

  // ---- Chain steps (SideIndexSteps.cpp) --------------------------------------

  // What a record's leaving its chain needs from before its key changes.
  struct Leaving {
    std::uint64_t hash_;
    Record* replacement_;  // UUID slot table: the next record of the same key in the chain
  };
  Leaving PrepareUuidLeave(const Record& iRecord) const;
  void UuidLeave(const Record& iRecord, const Leaving& iLeaving);
  void UuidPushed(Record& iRecord);
  void UuidRekeyed() { uuidDuplicates_ = true; }
  // The record's object was replaced in place (private UpdateRecord): its
  // entry, when it has one, takes the new object.
  void UuidObjectReplaced(const Record& iRecord);
  Leaving PrepareGroupLeave(const Record& iRecord) const {
    const _SEQUENCE_octet& key = TableAccess::HistoUuid(iRecord);
    return {KeyHash(key.data(), key.length()), nullptr};
  }
  void GroupLeave(const Record& iRecord, const Leaving& iLeaving);
  void GroupPushed(Record& iRecord);
  // Everything off and freed: a step met a manager the directory does not
  // describe (buckets or chain count changed by hand), so nothing derived is
  // trusted until the next bucket builds it again.
  void DropAll();

  // ---- Bucket time (SideIndexes.cpp) -----------------------------------------

  // Called by AddBucket (record/Buckets.h) once the new bucket heads the
  // list: the manager's SideIndexes made once it has enough buckets, then
  // each structure updated, built, grown or dropped. Never throws; an
  // allocation that fails leaves that structure off.
  static void BucketAddedTo(Manager& ioManager);

 private:
  friend class IndexTestAccess;

  void BucketAdded(const Manager& iManager);
  bool UpdateDirectory(const Manager& iManager);
  void UpdateUuid(const Manager& iManager, std::uint64_t iRecords);
  void UpdateGroups(const Manager& iManager, std::uint64_t iRecords);
  void DropDirectory();
  void DropUuid();
  void DropGroups();

  BucketDirectory directory_;
  SlotTable uuid_;
  bool uuidOn_ = false;
  // A UUID key was re-keyed (private UpdateRecord): keys may repeat, and a
  // record leaving the table hands its slot to the next of its key.
  bool uuidDuplicates_ = false;
  SlotTable groups_;
  bool groupsOn_ = false;
  // Buckets from which the slot tables are built; tests raise it (before the
  // first bucket) to see them built at a later bucket, or past any table's
  // size to have the chains alone answer.
  int fromBuckets_ = kDefaultFromBuckets;
  // Structures built and dropped, for the tests' statistics.
  std::uint32_t builds_ = 0;
  std::uint32_t drops_ = 0;
};

}  // namespace qelpdmtos

#endif
