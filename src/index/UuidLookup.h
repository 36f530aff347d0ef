// UuidLookup: the record of a reduced UUID key, as RetrieveRecordByUuid gives
// it: the UUID slot table's answer when the index is on, else the UUID chain
// walk's (the index is off before it is built, after an allocation failed or a
// manager was changed by hand, and for a key too short to hash). Both ways give
// the same record (index/SideIndexes.h).
//
// Inline, so that Locate makes no call of its own before the chain head or the
// index is read; the other keyed services call RetrieveRecordByUuid. Reads
// the key's octets in place; allocates nothing, throws nothing.
#ifndef UuidLookup_h
#define UuidLookup_h

#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "index/ChainLinks.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

// Requires: iUuid reduced (a view of the caller's octets). Effects: the
// record of that key nearest its chain head by the walk, or null.
// Inlined even where the compiler would not on its own (Locate, and
// RetrieveRecordByUuid for the other keyed services): a call
// and its frame would cost a small table's lookup a tenth of its time.
#if defined(__GNUC__)
#define QELPDMTOS_LOOKUP_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define QELPDMTOS_LOOKUP_INLINE __forceinline
#else
#define QELPDMTOS_LOOKUP_INLINE inline
#endif

QELPDMTOS_LOOKUP_INLINE QELPDMTOSRecord* FindByUuidInChain(const QELPDMTOSManager& iManager,
                                                           const _SHAREDSEQUENCE_octet& iUuid) {
  // HashFunction's chain, from the octets the view designates (a key too
  // short to hash is reported and takes chain 0, as HashFunction does).
  return UuidChain::Find(iManager, nullptr, UuidChain::First(iManager, iUuid), iUuid);
}

// Requires: iUuid reduced. Effects: the record of that key nearest its chain
// head and its object, or two nulls: the UUID slot table's answer when it is
// on (the object from the slot, which is the record's), else the walk's.
QELPDMTOS_LOOKUP_INLINE SideIndexes::UuidHit FindHitByUuid(const QELPDMTOSManager& iManager,
                                                           const _SHAREDSEQUENCE_octet& iUuid) {
  // A key too short to hash takes the walk, whose hash reports it.
  const SideIndexes* s = HeadArrayExtras::SideIndexesOf(iManager);
  if (s && iUuid.length() >= 16 && s->UuidOn(iManager)) {
    return s->FindUuidHit(iUuid.data(), iUuid.length());
  }
  QELPDMTOSRecord* r = FindByUuidInChain(iManager, iUuid);
  return {r, r ? TableAccess::Object(*r) : nullptr};
}

// Requires: iUuid reduced. Effects: the record of that key nearest its chain
// head, or null.
inline QELPDMTOSRecord* FindByUuid(const QELPDMTOSManager& iManager,
                                   const _SHAREDSEQUENCE_octet& iUuid) {
  return FindHitByUuid(iManager, iUuid).record_;
}

}  // namespace qelpdmtos

#endif
