// OctetWords: eight octets handled as one 64-bit word, for the scans that
// look for one octet among eight without a branch per octet (the slot
// tables' tags).
//
// Pure functions of their arguments; nothing is read from memory, nothing
// allocates, nothing throws.
#ifndef OctetWords_h
#define OctetWords_h

#include <cstdint>

namespace qelpdmtos {

constexpr std::uint64_t kOctetOnes = 0x0101010101010101ull;

// The high bit of each zero octet of iWord, exact up to the first zero octet
// (an octet after it may be marked too: callers verify, or use only the
// lowest mark). Not 0 exactly when iWord has a zero octet.
inline std::uint64_t ZeroOctets(std::uint64_t iWord) {
  return (iWord - kOctetOnes) & ~iWord & (kOctetOnes << 7);
}

// The index of the lowest octet marked in iMarks (not 0).
inline std::uint32_t LowestOctet(std::uint64_t iMarks) {
  std::uint32_t n = 0;
#if defined(__GNUC__)
  n = static_cast<std::uint32_t>(__builtin_ctzll(iMarks));
#else
  while (!(iMarks & 1)) {
    iMarks >>= 1;
    ++n;
  }
#endif
  return n / 8;
}

}  // namespace qelpdmtos

#endif
