// SlotHash: the hash of a key for the slot tables (index/SlotTable.h).
//
// A 64-bit mix of the key's octets; its upper half is the key's fingerprint,
// which a slot keeps and which also gives the key's home slot, so that a table
// grows without reading a record. Unrelated to the chains' word-sum hash
// (index/HashOctets.h), whose numbers are observable and fixed: this one is
// free to change.
//
// Reads the octets in place; allocates nothing, throws nothing.
#ifndef SlotHash_h
#define SlotHash_h

#include <cstdint>
#include <cstring>

#include "index/KeyEquality.h"

namespace qelpdmtos {

// A bare UUID takes two rounds; a longer key is mixed 16 octets a round in two
// independent lanes, so that a whole composite name (50 octets and more)
// waits for half the serial multiplications one lane would take.
inline std::uint64_t KeyHash(const unsigned char* iOctets, std::uint32_t iLength) {
  const std::uint64_t kMul = 0xFF51AFD7ED558CCDull;
  const std::uint64_t kOtherMul = 0xC4CEB9FE1A85EC53ull;
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ iLength;
  std::uint32_t k = 0;
  if (iLength == 16) {
    // The two rounds of the loop below, without its bounds tests: most keys
    // are bare UUIDs.
    h = (h ^ LoadWord64(iOctets)) * kMul;
    h ^= h >> 32;
    h = (h ^ LoadWord64(iOctets + 8)) * kMul;
    h ^= h >> 32;
    h *= kOtherMul;
    return h ^ (h >> 29);
  }
  if (iLength > 16) {
    std::uint64_t g = h ^ 0x2545F4914F6CDD1Dull;
    for (; k + 16 <= iLength; k += 16) {
      h = (h ^ LoadWord64(iOctets + k)) * kMul;
      h ^= h >> 32;
      g = (g ^ LoadWord64(iOctets + k + 8)) * kOtherMul;
      g ^= g >> 32;
    }
    h ^= g * kMul;
  }
  for (; k + 8 <= iLength; k += 8) {
    h = (h ^ LoadWord64(iOctets + k)) * kMul;
    h ^= h >> 32;
  }
  if (k < iLength) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, iOctets + k, iLength - k);
    h = (h ^ tail) * kMul;
    h ^= h >> 32;
  }
  h *= kOtherMul;
  return h ^ (h >> 29);
}

inline std::uint32_t Fingerprint(std::uint64_t iHash) {
  return static_cast<std::uint32_t>(iHash >> 32);
}

// The fingerprint of the key iKey.
inline std::uint32_t FingerprintOfKey(const _SEQUENCE_octet& iKey) {
  return Fingerprint(KeyHash(iKey.data(), iKey.length()));
}

}  // namespace qelpdmtos

#endif
