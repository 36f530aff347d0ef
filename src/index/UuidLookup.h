// UuidLookup: the record of a reduced UUID key, as RetrieveRecordByUuid gives
// it: the UUID index's answer when the index is on, else the UUID chain walk's
// (the two are the same record; see index/Acceleration.h).
//
// Inline, so that the keyed services (Locate, Remove, GetType ...) make no
// call of their own before the chain head or the index is read. Reads the
// key's octets in place; allocates nothing, throws nothing.
#ifndef UuidLookup_h
#define UuidLookup_h

#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "index/Acceleration.h"
#include "index/ChainAlgorithm.h"

namespace qelpdmtos {

// Requires: iUuid reduced (a view of the caller's octets). Effects: the record
// of that key nearest its chain head, or null.
inline QELPDMTOSRecord* FindByUuid(const QELPDMTOSManager& iManager,
                                   const _SHAREDSEQUENCE_octet& iUuid) {
  // A key too short to hash takes the walk, whose hash reports it.
  const Acceleration* a = Acceleration::Of(iManager);
  if (a && iUuid.length() >= 16 && a->UuidOn(iManager)) {
    return a->FindUuid(iUuid.data(), iUuid.length());
  }
  // HashFunction's chain, from the octets the view designates.
  return UuidChain::Find(iManager, nullptr, UuidChain::First(iManager, iUuid), iUuid);
}

}  // namespace qelpdmtos

#endif
