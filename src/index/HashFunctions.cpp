// The two hash functions: chain numbers of the UUID and history indexes.
#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "index/ChainAlgorithm.h"
#include "index/HashOctets.h"
#include "index/KeyReduction.h"

namespace qelpdmtos {

int ShortKeyHash() {
  host::SysLog("Invalid input UUid in HashFunction");
  return 0;
}

}  // namespace qelpdmtos

int QELPDMTOSManager::HashFunction(const _SEQUENCE_octet& iUuid) const {
  return qelpdmtos::HashOctets(iUuid.data(), iUuid.length(), _HashSize);
}

int QELPDMTOSManager::FullHashFunction(const _SEQUENCE_octet& iUuid) const {
  // The reduced key views iUuid's octets: no temporary key, no allocation.
  _SHAREDSEQUENCE_octet reduced;
  if (qelpdmtos::ReduceKey(iUuid, reduced) < 0) {
    reduced = _SHAREDSEQUENCE_octet(iUuid.data(), iUuid.length());
    qelpdmtos::host::SysLog(
        "ExtractUuidInLS FAILED for input SEQUENCE(octet) of "
        "QELPDMTOSManager::FullHashFunction");
  }
  return qelpdmtos::HashOctets(reduced.data(), reduced.length(), _HashSize);
}
