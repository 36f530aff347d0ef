// Key equality: the comparison every chain walk makes at each record it visits.
//
// Two keys are equal when they have the same length and the same octets in
// the same order. The walks compare the stored key of each record against the
// caller's key, so this is inlined: the lengths first (most records of a chain
// differ there or in their first word), then, for the 16 octets of a bare UUID,
// two 8-octet words, and past those a memcmp of the rest. Words are read with
// memcpy: keys have no alignment of their own.
//
// Neither side is owned or changed; nothing allocates, nothing throws.
#ifndef KeyEquality_h
#define KeyEquality_h

#include <cstdint>
#include <cstring>

#include "QELSequenceOctet.h"

namespace qelpdmtos {

inline std::uint64_t LoadWord64(const unsigned char* iOctets) {
  std::uint64_t word;
  std::memcpy(&word, iOctets, sizeof word);
  return word;
}

// True when the iLength octets at iOctets equal iStored.
inline bool SameKey(const _SEQUENCE_octet& iStored, const unsigned char* iOctets,
                    std::uint32_t iLength) {
  if (iStored.length() != iLength) return false;
  if (iLength < 16) return iLength == 0 || std::memcmp(iStored.data(), iOctets, iLength) == 0;
  const unsigned char* stored = iStored.data();
  if (LoadWord64(stored) != LoadWord64(iOctets) ||
      LoadWord64(stored + 8) != LoadWord64(iOctets + 8)) {
    return false;
  }
  return iLength == 16 || std::memcmp(stored + 16, iOctets + 16, iLength - 16) == 0;
}

inline bool SameKey(const _SEQUENCE_octet& iStored, const _SEQUENCE_octet& iKey) {
  return SameKey(iStored, iKey.data(), iKey.length());
}

inline bool SameKey(const _SEQUENCE_octet& iStored, const _SHAREDSEQUENCE_octet& iKey) {
  return SameKey(iStored, iKey.data(), iKey.length());
}

}  // namespace qelpdmtos

#endif
