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

// The 128-bit product of iA and iB, its two halves xored: each bit of the
// result depends on most bits of both factors.
inline std::uint64_t MulFold(std::uint64_t iA, std::uint64_t iB) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  const Wide product = static_cast<Wide>(iA) * iB;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
  const std::uint64_t aLow = iA & 0xFFFFFFFFu, aHigh = iA >> 32;
  const std::uint64_t bLow = iB & 0xFFFFFFFFu, bHigh = iB >> 32;
  const std::uint64_t low = aLow * bLow, cross1 = aHigh * bLow, cross2 = aLow * bHigh;
  const std::uint64_t carry = ((low >> 32) + (cross1 & 0xFFFFFFFFu) + (cross2 & 0xFFFFFFFFu)) >> 32;
  const std::uint64_t high = aHigh * bHigh + (cross1 >> 32) + (cross2 >> 32) + carry;
  return (iA * iB) ^ high;
#endif
}

// A bare UUID is one product of its two words, each offset by a constant:
// one multiplication on the path of every lookup, where a chain of them
// would make a hit wait for each in turn. A longer key is mixed 16 octets a
// round in two independent lanes, so that a whole composite name (50 octets
// and more) waits for half the serial multiplications one lane would take.
inline std::uint64_t KeyHash(const unsigned char* iOctets, std::uint32_t iLength) {
  const std::uint64_t kMul = 0xFF51AFD7ED558CCDull;
  const std::uint64_t kOtherMul = 0xC4CEB9FE1A85EC53ull;
  if (iLength == 16) {
    return MulFold(LoadWord64(iOctets) ^ 0x9E3779B97F4A7C15ull,
                   LoadWord64(iOctets + 8) ^ 0xD6E8FEB86659FD93ull);
  }
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ iLength;
  std::uint32_t k = 0;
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
