// Key reduction without a copy: the reduced key of a key, as a view of the
// key's own octets.
//
// The reduced key is always a run of the key's octets: the whole key (a bare
// UUID, or a composite name whose second component is not empty) or the
// first component of a composite name, which lies inside the name. So every
// keyed operation can reduce its caller's key into a _SHAREDSEQUENCE_octet
// that designates those octets, and neither copies nor allocates, whatever
// the key's length. ExtractUuidInLS is the same reduction with its result
// copied into a sequence of the caller's.
//
// Ownership: the view designates octets of iLS; it is valid while iLS lives
// unchanged, and is never freed.
//
// Thread rules: none of their own; the trace lines go through QELPDMBaseTrace.
#ifndef KeyReduction_h
#define KeyReduction_h

#include "QELSequenceOctet.h"
#include "QELStatus.h"

namespace qelpdmtos {

// Requires: iLS.length() != 16. Effects: the reduction of a key that is not a
// bare UUID, with ExtractUuidInLS's statuses and trace lines; oKey views the
// reduced key inside iLS on success, and is empty on rejection.
HRESULT ReduceCompositeKey(const _SEQUENCE_octet& iLS, _SHAREDSEQUENCE_octet& oKey);

// Effects: S_FALSE and oKey viewing all of iLS for a bare UUID; otherwise as
// ReduceCompositeKey. Complexity: constant for a bare UUID, one split else.
inline HRESULT ReduceKey(const _SEQUENCE_octet& iLS, _SHAREDSEQUENCE_octet& oKey) {
  if (iLS.length() == 16) {
    oKey = _SHAREDSEQUENCE_octet(iLS.data(), 16);
    return S_FALSE;
  }
  return ReduceCompositeKey(iLS, oKey);
}

// The reduced key iKey of iLS as a sequence: iLS itself when the reduction
// kept all of it, else ioRoom holding the 16 octets of the UUID (inline room,
// no allocation). Throws only what the framework's assignment throws.
inline const _SEQUENCE_octet& ReducedSequence(const _SEQUENCE_octet& iLS,
                                              const _SHAREDSEQUENCE_octet& iKey,
                                              _SEQUENCE_octet& ioRoom) {
  if (iKey.length() == iLS.length()) return iLS;
  ioRoom.Assign(iKey.data(), iKey.length());
  return ioRoom;
}

}  // namespace qelpdmtos

#endif
