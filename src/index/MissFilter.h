// MissFilter: for a table of one bucket, beside each UUID chain, the tags of
// its records' keys, so that a lookup of a key no record of its chain holds is
// answered without reading a record.
//
// Below two buckets a chain holds about one record and the table is its
// chains alone (index/Acceleration.h): a hit costs the chain head and the
// record, which no index beats, but a miss reads the record too, only to find
// another key. The filter answers most misses from one word, read before the
// chain head.
//
// One 64-bit word per chain: eight octets, each 0 (empty) or the tag of one
// record whose key hashes to the chain (TagOf: the word sum's quotient by the
// chain count, never 0; the remainder is the chain, so the tag costs a lookup
// nothing beyond the hash), or kSaturated once the chain has held more than
// eight records (the walk decides for that chain from then on).
//
// Ownership and lifetime: allocated with new (std::nothrow) when a manager's
// first bucket is added and it has no Acceleration, dropped when a later
// bucket is added or once an Acceleration exists (MissFilter.cpp); the history
// head array's entry past the chains holds it (Acceleration::FilterOf), out of
// the manager, whose layout is the data model's. While it exists every push,
// unlink and re-key of the UUID chains keeps it (UuidUpkeep); nothing of its
// upkeep reads a record other than the one moving, or allocates.
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariant: for each chain h below hashSize_, words_[h] is kSaturated, or its
// nonzero octets are exactly the tags of the live records whose key hashes to
// h (as many of each as there are records).
#ifndef MissFilter_h
#define MissFilter_h

#include <cstdint>

#include "QELSequenceOctet.h"
#include "index/HashOctets.h"

class QELPDMTOSManager;

namespace qelpdmtos {

struct MissFilter {
  static constexpr std::uint64_t kSaturated = ~std::uint64_t(0);
  static constexpr std::uint64_t kOnes = 0x0101010101010101ull;

  // The chain count the words were made for (at most kChainCount); a manager
  // whose count differs is not answered from them.
  int hashSize_ = 0;
  std::uint64_t words_[kChainCount] = {};

  // Effects: the tag of a key whose word sum has the quotient iQuotient by
  // the chain count, 1 .. 255.
  static std::uint8_t TagOfQuotient(std::uint32_t iQuotient) {
    const std::uint8_t tag = static_cast<std::uint8_t>(iQuotient ^ (iQuotient >> 8));
    return tag != 0 ? tag : 1;
  }
  // Requires: iHashSize >= 1. Effects: the tag of a key whose word sum is iSum.
  static std::uint8_t TagOf(std::uint32_t iSum, int iHashSize) {
    return TagOfQuotient(iHashSize == kChainCount ? iSum / static_cast<std::uint32_t>(kChainCount)
                                                  : iSum / static_cast<std::uint32_t>(iHashSize));
  }

  // The high bit of each octet of iWord that is 0, exact for the lowest
  // (callers use only that one).
  static std::uint64_t ZeroOctets(std::uint64_t iWord) {
    return (iWord - kOnes) & ~iWord & (kOnes << 7);
  }
  // The shift of the lowest octet marked in iMarks (not 0).
  static int ShiftOf(std::uint64_t iMarks) {
#if defined(__GNUC__)
    return __builtin_ctzll(iMarks) - 7;
#else
    int shift = 0;
    while (!((iMarks >> (shift + 7)) & 1)) shift += 8;
    return shift;
#endif
  }

  // Effects: false when no record of chain iChain can hold a key of tag iTag
  // (empty octets are 0, tags never are).
  bool MayHold(int iChain, std::uint8_t iTag) const {
    const std::uint64_t word = words_[iChain];
    return (ZeroOctets(word ^ (iTag * kOnes)) != 0) | (word == kSaturated);
  }

  // Effects: one more record of key iKey. Complexity: one word sum.
  void Add(const _SEQUENCE_octet& iKey) {
    int chain = 0;
    std::uint8_t tag = 0;
    Place(iKey, chain, tag);
    std::uint64_t& word = words_[chain];
    word = With(word, tag);
  }

  // Effects: iWord with one tag more: in its lowest empty octet, or
  // saturated when it has none (eight tags, or saturated already) or the key
  // has no tag (the walk decides for that chain from then on).
  static std::uint64_t With(std::uint64_t iWord, std::uint8_t iTag) {
    const std::uint64_t empty = ZeroOctets(iWord);
    const bool saturate = (empty == 0) | (iTag == 0);
    return saturate ? kSaturated : iWord | static_cast<std::uint64_t>(iTag) << ShiftOf(empty);
  }

  // Effects: one record fewer of tag iTag in chain iChain (as Place gave
  // them before the record left). A saturated word stays so; a tag that is
  // not there (a word set by hand) saturates it.
  void Remove(int iChain, std::uint8_t iTag) {
    std::uint64_t& word = words_[iChain];
    const std::uint64_t same = ZeroOctets(word ^ (iTag * kOnes));
    const bool saturate = (word == kSaturated) | (same == 0) | (iTag == 0);
    word = saturate ? kSaturated : word & ~(std::uint64_t(0xFF) << ShiftOf(same));
  }

  // Effects: the chain and tag of key iKey; a key too short to hash goes to
  // chain 0 with no tag (0), which saturates that chain's word.
  void Place(const _SEQUENCE_octet& iKey, int& oChain, std::uint8_t& oTag) const {
    const bool hashed = iKey.length() >= 16;
    const std::uint32_t sum = hashed ? WordSum(iKey.data(), iKey.length()) : 0;
    oChain = ChainOfSum(sum, hashSize_);
    oTag = hashed ? TagOf(sum, hashSize_) : 0;
  }
};

// Called by AddBucket after the bucket's own allocations, with the indexes'
// BucketAdded: makes, keeps or drops the manager's filter.
void MissFilterBucketAdded(QELPDMTOSManager& ioManager);
// Frees the manager's filter (its destructor).
void DropMissFilter(QELPDMTOSManager& ioManager);

}  // namespace qelpdmtos

#endif
