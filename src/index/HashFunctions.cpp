// The two hash functions: chain numbers of the UUID and history indexes.
//
// How the word sum is computed fast: each word is one memcpy load (swapped
// on a big-endian host), two words at a time as one 64-bit load whose halves
// are added (the sum modulo 2^32 is the same). The remainder by the chain
// count every manager has is taken by the constant, which the compiler turns
// into a multiplication; any other chain count takes the general remainder.
#include <cstdint>
#include <cstring>

#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "capture/CaptureHooks.h"
#include "index/ChainAlgorithm.h"
#include "index/HashOctets.h"
#include "index/KeyReduction.h"

namespace {

#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndianHost = true;
#else
constexpr bool kBigEndianHost = false;
#endif

inline std::uint32_t SwapOctets32(std::uint32_t iWord) {
  return (iWord >> 24) | ((iWord >> 8) & 0x0000FF00u) | ((iWord << 8) & 0x00FF0000u) |
         (iWord << 24);
}

// Octets k to k+3 as a little-endian word, octet k least significant.
inline std::uint32_t Word32(const unsigned char* iOctets) {
  std::uint32_t word;
  std::memcpy(&word, iOctets, sizeof word);
  return kBigEndianHost ? SwapOctets32(word) : word;
}

// The sum of the two little-endian words at iOctets and iOctets + 4.
inline std::uint32_t TwoWords32(const unsigned char* iOctets) {
  if (kBigEndianHost) return Word32(iOctets) + Word32(iOctets + 4);
  std::uint64_t pair;
  std::memcpy(&pair, iOctets, sizeof pair);
  return static_cast<std::uint32_t>(pair) + static_cast<std::uint32_t>(pair >> 32);
}

}  // namespace

namespace qelpdmtos {

int HashOctets(const unsigned char* iOctets, std::uint32_t iLength, int iHashSize) {
  if (iLength < 16) {
    QELPDMTOS_SYSLOG("Invalid input UUid in HashFunction");
    return 0;
  }
  // The 16 octets of a bare UUID, then 8 at a time, then a last whole word;
  // the 1 to 3 octets after it are not hashed.
  std::uint32_t sum = TwoWords32(iOctets) + TwoWords32(iOctets + 8);
  std::uint32_t k = 16;
  for (; k + 8 <= iLength; k += 8) sum += TwoWords32(iOctets + k);
  if (k + 4 <= iLength) sum += Word32(iOctets + k);
  if (iHashSize == qelpdmtos::kChainCount) {
    return static_cast<int>(sum % static_cast<std::uint32_t>(qelpdmtos::kChainCount));
  }
  // A live manager always has qelpdmtos::kChainCount chains; the guard only
  // keeps a destroyed one from dividing by zero.
  if (iHashSize < 1) return 0;
  return static_cast<int>(sum % static_cast<std::uint32_t>(iHashSize));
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
    QELPDMTOS_SYSLOG(
        "ExtractUuidInLS FAILED for input SEQUENCE(octet) of "
        "QELPDMTOSManager::FullHashFunction");
  }
  return qelpdmtos::HashOctets(reduced.data(), reduced.length(), _HashSize);
}
