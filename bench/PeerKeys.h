// PeerKeys: keys as the fair peers handle them, written from the public
// headers alone, the way a careful user of the table's key format would.
//
// A lookup key is a bare UUID (16 octets) or a composite name (tag 16, four
// components, QELSequenceOctet.h) whose first component is the UUID. The
// reduced key is always a run of the key's own octets: the whole key, or the
// first component when the second is empty. So a peer reduces a key into a
// view (_SHAREDSEQUENCE_octet) of the caller's octets with the framework's
// QELSplitName_B, which splits in place, and never copies it; a 16-octet key
// is used as it stands without a call. Keys are compared inline: lengths,
// then two 8-octet words for the first 16 octets, then the rest.
//
// Views designate the caller's octets and are valid while the caller's key
// lives unchanged. Nothing here allocates or throws; rejected keys produce no
// trace line (the table writes one, on rejection only).
#ifndef PeerKeys_h
#define PeerKeys_h

#include <cstdint>
#include <cstring>

#include "QELSequenceOctet.h"
#include "QELStatus.h"

namespace qelbench {

inline _SHAREDSEQUENCE_octet ViewOf(const _SEQUENCE_octet& iKey) {
  return _SHAREDSEQUENCE_octet(iKey.data(), iKey.length());
}

// Effects: oKey views the reduced key inside iKey; S_FALSE for a bare UUID,
// S_OK for a composite name, E_INVALIDARG / E_UNEXPECTED (oKey empty) for a
// rejected key: the statuses of QELPDMTOSManager::ExtractUuidInLS.
inline HRESULT ReduceToView(const _SEQUENCE_octet& iKey, _SHAREDSEQUENCE_octet& oKey) {
  const std::uint32_t n = iKey.length();
  if (n == 16) {
    oKey = ViewOf(iKey);
    return S_FALSE;
  }
  oKey.Release();
  if (n < 16 || iKey[0] != 16) return E_INVALIDARG;
  _SHAREDSEQUENCE_octet uuid, second, third, fourth;
  if (!QELSplitName_B(iKey, uuid, second, third, fourth)) return E_INVALIDARG;
  if (uuid.length() != 16) return E_UNEXPECTED;
  oKey = second.length() != 0 ? ViewOf(iKey) : uuid;
  return S_OK;
}

inline std::uint64_t LoadWord64(const unsigned char* iOctets) {
  std::uint64_t word;
  std::memcpy(&word, iOctets, sizeof word);
  return word;
}

// True when the two runs of octets are equal.
inline bool SameOctets(const unsigned char* iA, std::uint32_t iLengthA, const unsigned char* iB,
                       std::uint32_t iLengthB) {
  if (iLengthA != iLengthB) return false;
  if (iLengthA < 16) return iLengthA == 0 || std::memcmp(iA, iB, iLengthA) == 0;
  if (LoadWord64(iA) != LoadWord64(iB) || LoadWord64(iA + 8) != LoadWord64(iB + 8)) return false;
  return iLengthA == 16 || std::memcmp(iA + 16, iB + 16, iLengthA - 16) == 0;
}

template <class A, class B>
bool SameKey(const A& iA, const B& iB) {
  return SameOctets(iA.data(), iA.length(), iB.data(), iB.length());
}

// The table's chain hash: the sum, wrapping, of the whole little-endian
// 32-bit words of the octets (the 1 to 3 octets after the last one are not
// hashed; x86-64 and the other hosts this runs on are little-endian).
inline std::uint32_t WordSum(const unsigned char* iOctets, std::uint32_t iLength) {
  std::uint32_t sum = 0;
  if (iLength == 16) {
    // A bare UUID, the common key: four words, no loop.
    for (std::uint32_t k = 0; k < 16; k += 4) {
      std::uint32_t word;
      std::memcpy(&word, iOctets + k, sizeof word);
      sum += word;
    }
    return sum;
  }
  for (std::uint32_t k = 0; k + 4 <= iLength; k += 4) {
    std::uint32_t word;
    std::memcpy(&word, iOctets + k, sizeof word);
    sum += word;
  }
  return sum;
}

}  // namespace qelbench

#endif
