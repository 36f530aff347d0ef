// HashOctets: the chain number of a run of octets, the one hash both indexes
// use (HashFunction on a key itself, FullHashFunction on its reduced key).
//
// The word-sum hash of docs/design.md ("The hash"), modulo iHashSize. Reads
// the octets in place; allocates nothing, throws nothing.
//
// Inline: every keyed lookup starts with it, and a call would cost a small
// table's lookup a tenth of its time. How the sum is computed fast: each word
// is one memcpy load (swapped on a big-endian host), two words at a time as
// one 64-bit load whose halves are added (the sum modulo 2^32 is the same).
// The remainder by the chain count every manager has is taken by the
// constant, which the compiler turns into a multiplication; any other chain
// count takes the general remainder.
#ifndef HashOctets_h
#define HashOctets_h

#include <cstdint>
#include <cstring>

namespace qelpdmtos {

// Chains per index, and records per bucket: every manager has this many from
// construction to destruction.
constexpr int kChainCount = 10000;

namespace hash_detail {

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

}  // namespace hash_detail

// A key too short to hash: reported to the system log; chain 0.
int ShortKeyHash();

// Requires: iLength >= 16 octets readable at iOctets. Effects: the wrapping
// sum of the little-endian words the hash adds: the 16 octets of a bare UUID,
// then 8 at a time, then a last whole word; the 1 to 3 octets after it are not
// hashed.
inline std::uint32_t WordSum(const unsigned char* iOctets, std::uint32_t iLength) {
  using hash_detail::TwoWords32;
  using hash_detail::Word32;
  std::uint32_t sum = TwoWords32(iOctets) + TwoWords32(iOctets + 8);
  std::uint32_t k = 16;
  for (; k + 8 <= iLength; k += 8) sum += TwoWords32(iOctets + k);
  if (k + 4 <= iLength) sum += Word32(iOctets + k);
  return sum;
}

// Effects: the chain of a word sum, 0 .. iHashSize - 1 (0 for an iHashSize
// below 1). The chain count every manager has is divided by the constant,
// which the compiler turns into a multiplication; any other takes the general
// remainder.
inline int ChainOfSum(std::uint32_t iSum, int iHashSize) {
  if (iHashSize == kChainCount) {
    return static_cast<int>(iSum % static_cast<std::uint32_t>(kChainCount));
  }
  // A live manager always has kChainCount chains; the guard only keeps a
  // destroyed one from dividing by zero.
  if (iHashSize < 1) return 0;
  return static_cast<int>(iSum % static_cast<std::uint32_t>(iHashSize));
}

// Requires: iLength octets readable at iOctets. Effects: 0 .. iHashSize - 1
// (0 for an iHashSize below 1).
inline int HashOctets(const unsigned char* iOctets, std::uint32_t iLength, int iHashSize) {
  if (iLength < 16) return ShortKeyHash();
  return ChainOfSum(WordSum(iOctets, iLength), iHashSize);
}

}  // namespace qelpdmtos

#endif
