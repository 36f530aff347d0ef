// ChainLinks: the manager's two kinds of chain as the chain algorithm
// (index/ChainAlgorithm.h) sees them: their link descriptors, and the
// observers each step of a chain tells, which keep the structures beside the
// chains in step with them.
//
// UuidLinks: chain HashFunction(_Uuid) of _FirstInUuidCell; free records use
// the same two links as the free list's. HistoLinks: chain
// FullHashFunction(_HistoUuid) of _FirstInHistoUuidCell; keys are compared as
// stored, unreduced, and only the hash reduces them.
//
// The observers are a test of a null pointer while the manager has none of
// the structures: the UUID chains' keeps the UUID slot table, the history
// chains' the group slot table and the group links (index/SideIndexes.h). A step that meets a
// manager its side indexes do not describe drops them.
//
// Thread rules: as the manager's (one thread at a time).
#ifndef ChainLinks_h
#define ChainLinks_h

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "checked/CheckedBuild.h"
#include "index/ChainAlgorithm.h"
#include "index/HashOctets.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

// Effects: iStep on the manager's side indexes when the structure the step
// keeps is built (kBuilt) and they describe the manager as it is; when they
// do not (its buckets or chain count changed by hand), everything derived is
// dropped and the chains serve alone.
template <bool (SideIndexes::*kBuilt)() const, class Step>
void StepSideIndexes(const QELPDMTOSManager& iManager, Step iStep) {
  SideIndexes* s = HeadArrayExtras::SideIndexesOf(iManager);
  if (!s || !(s->*kBuilt)()) return;
  if (s->Usable(iManager)) {
    iStep(*s);
  } else {
    s->DropAll();
  }
}

struct UuidObserver {
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  static SideIndexes::Leaving Prepare(const Manager& iManager, const Record& iRecord) {
    const SideIndexes* s = HeadArrayExtras::SideIndexesOf(iManager);
    if (s && s->UuidBuilt()) return s->PrepareUuidLeave(iRecord);
    return {0, nullptr};
  }
  static void Leave(const Manager& iManager, const Record& iRecord,
                    const SideIndexes::Leaving& iLeaving) {
    StepSideIndexes<&SideIndexes::UuidBuilt>(
        iManager, [&](SideIndexes& ioS) { ioS.UuidLeave(iRecord, iLeaving); });
  }
  static void Pushed(const Manager& iManager, Record& ioRecord) {
    StepSideIndexes<&SideIndexes::UuidBuilt>(iManager,
                                             [&](SideIndexes& ioS) { ioS.UuidPushed(ioRecord); });
  }
  static void Rekeyed(const Manager& iManager) {
    if (SideIndexes* s = HeadArrayExtras::SideIndexesOf(iManager)) s->UuidRekeyed();
  }
  // The record's object was replaced in place: the UUID slot table keeps
  // each entry's object.
  static void ObjectReplaced(const Manager& iManager, const Record& iRecord) {
    StepSideIndexes<&SideIndexes::UuidBuilt>(
        iManager, [&](SideIndexes& ioS) { ioS.UuidObjectReplaced(iRecord); });
  }
};

struct HistoObserver {
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  static SideIndexes::Leaving Prepare(const Manager& iManager, const Record& iRecord) {
    const SideIndexes* s = HeadArrayExtras::SideIndexesOf(iManager);
    if (s && s->GroupsBuilt()) return s->PrepareGroupLeave(iRecord);
    return {0, nullptr};
  }
  static void Leave(const Manager& iManager, const Record& iRecord,
                    const SideIndexes::Leaving& iLeaving) {
    StepSideIndexes<&SideIndexes::GroupsBuilt>(
        iManager, [&](SideIndexes& ioS) { ioS.GroupLeave(iRecord, iLeaving); });
  }
  static void Pushed(const Manager& iManager, Record& ioRecord) {
    StepSideIndexes<&SideIndexes::GroupsBuilt>(
        iManager, [&](SideIndexes& ioS) { ioS.GroupPushed(ioRecord); });
  }
  static void Rekeyed(const Manager&) {}
};

struct UuidLinks {
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kPrev = TableAccess::kPrevInUuid;
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kNext = TableAccess::kNextInUuid;
  static constexpr _SEQUENCE_octet QELPDMTOSRecord::*kKey = TableAccess::kUuid;
  static constexpr QELPDMTOSRecord** QELPDMTOSManager::*kHeads = TableAccess::kUuidHeads;
  static constexpr QELPDMTOSBucket* QELPDMTOSManager::*kBuckets = TableAccess::kBuckets;
  static constexpr ChainKind kKind = ChainKind::kUuid;
  typedef UuidObserver Observer;

  static int Hash(const QELPDMTOSManager& iManager, const _SEQUENCE_octet& iKey) {
    return TableAccess::HashFunction(iManager, iKey);
  }
  // HashFunction's chain, from the octets a view designates.
  static int Hash(const QELPDMTOSManager& iManager, const _SHAREDSEQUENCE_octet& iKey) {
    return HashOctets(iKey.data(), iKey.length(), TableAccess::HashSize(iManager));
  }
};

struct HistoLinks {
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kPrev = TableAccess::kPrevInHisto;
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kNext = TableAccess::kNextInHisto;
  static constexpr _SEQUENCE_octet QELPDMTOSRecord::*kKey = TableAccess::kHistoUuid;
  static constexpr QELPDMTOSRecord** QELPDMTOSManager::*kHeads = TableAccess::kHistoHeads;
  static constexpr QELPDMTOSBucket* QELPDMTOSManager::*kBuckets = TableAccess::kBuckets;
  static constexpr ChainKind kKind = ChainKind::kHistory;
  typedef HistoObserver Observer;

  // FullHashFunction, with its report of a key that does not reduce.
  static int Hash(const QELPDMTOSManager& iManager, const _SEQUENCE_octet& iKey) {
    return TableAccess::FullHashFunction(iManager, iKey);
  }
};

typedef Chain<UuidLinks> UuidChain;
typedef Chain<HistoLinks> HistoChain;

}  // namespace qelpdmtos

#endif
