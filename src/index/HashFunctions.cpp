// The two hash functions: chain numbers of the UUID and history indexes.
#include <cstdint>

#include "QELPDMTOSManager.h"
#include "QELSysLog.h"

namespace {

// Sum of the whole little-endian 32-bit words of the octets, modulo the chain
// count; the 1 to 3 octets after the last whole word are not hashed. Octets are
// assembled one by one: no unaligned or aliasing loads.
int HashOctets(const unsigned char* iOctets, std::uint32_t iLength, int iHashSize) {
  if (iLength < 16) {
    QELSysLogAbend("Invalid input UUid in HashFunction");
    return 0;
  }
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k + 4 <= iLength; k += 4) {
    sum += static_cast<std::uint32_t>(iOctets[k]) |
           static_cast<std::uint32_t>(iOctets[k + 1]) << 8 |
           static_cast<std::uint32_t>(iOctets[k + 2]) << 16 |
           static_cast<std::uint32_t>(iOctets[k + 3]) << 24;
  }
  // A live manager always has kQELPDMTOSChainCount chains; the guard only
  // keeps a destroyed one from dividing by zero.
  if (iHashSize < 1) return 0;
  return static_cast<int>(sum % static_cast<std::uint32_t>(iHashSize));
}

}  // namespace

int QELPDMTOSManager::HashFunction(const _SEQUENCE_octet& iUuid) const {
  return HashOctets(iUuid.data(), iUuid.length(), _HashSize);
}

int QELPDMTOSManager::FullHashFunction(const _SEQUENCE_octet& iUuid) const {
  _SEQUENCE_octet reduced;
  if (ExtractUuidInLS(iUuid, reduced) < 0) {
    reduced = iUuid;
    QELSysLogAbend(
        "ExtractUuidInLS FAILED for input SEQUENCE(octet) of "
        "QELPDMTOSManager::FullHashFunction");
  }
  return HashOctets(reduced.data(), reduced.length(), _HashSize);
}
