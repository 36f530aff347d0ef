// MissFilter: for a table of one bucket, beside each UUID chain, the tags of
// its records' keys, so that a lookup of a key no record of its chain holds is
// answered without reading a record.
//
// Below two buckets a chain holds about one record and the table is its
// chains alone (index/SideIndexes.h): a hit costs the chain head and the
// record, which no index beats, but a miss reads the record too, only to find
// another key. The filter answers most misses from one word, read before the
// chain head.
//
// One 64-bit word per chain: eight octets, each 0 (empty) or the tag of one
// record whose key hashes to the chain (TagOfQuotient of the word sum's
// quotient by the chain count, never 0; the remainder is the chain, so the tag
// costs a lookup nothing beyond the hash), or kSaturated once the chain has
// held more than eight records (the walk decides for that chain from then on).
//
// Ownership and lifetime: allocated with new (std::nothrow) when a manager's
// first bucket is added and it has no side indexes, dropped when a later
// bucket is added or once side indexes exist (MissFilter.cpp); the history
// head array's extra entry holds it (index/HeadArrayExtras.h). While it
// exists every push, unlink and re-key of the UUID chains keeps it
// (index/ChainLinks.h); nothing of its upkeep reads a record other than the
// one moving, or allocates.
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariant: for each chain h below hashSize_, words_[h] is kSaturated, or its
// nonzero octets are exactly the tags of the live records whose key hashes to
// h (as many of each as there are records).
#ifndef MissFilter_h
#define MissFilter_h

#include <cstdint>

#include "QELPDMTOSManager.h"
#include "QELSequenceOctet.h"
#include "index/HashOctets.h"
#include "index/HeadArrayExtras.h"
#include "index/OctetWords.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

class IndexTestAccess;

class MissFilter {
 public:
  static constexpr std::uint64_t kSaturated = ~std::uint64_t(0);

  // Requires: 1 <= iChains <= kChainCount. Effects: a filter of empty words
  // for iChains chains, as a table of one empty bucket has them.
  explicit MissFilter(int iChains) : hashSize_(iChains) {}

  // The manager's filter when it speaks for the manager's chains as they are,
  // else null.
  static const MissFilter* For(const QELPDMTOSManager& iManager) {
    const MissFilter* f = HeadArrayExtras::MissFilterOf(iManager);
    return f && f->hashSize_ == TableAccess::HashSize(iManager) ? f : nullptr;
  }

  // The chain count the words were made for (at most kChainCount); a manager
  // whose count differs is not answered from them.
  int ChainCount() const { return hashSize_; }
  std::uint64_t Word(int iChain) const { return words_[iChain]; }

  // Effects: the tag of a key whose word sum has the quotient iQuotient by
  // the chain count, 1 .. 255.
  static std::uint8_t TagOfQuotient(std::uint32_t iQuotient) {
    const std::uint8_t tag = static_cast<std::uint8_t>(iQuotient ^ (iQuotient >> 8));
    return tag != 0 ? tag : 1;
  }

  // Effects: false when no record of chain iChain can hold a key of tag iTag
  // (empty octets are 0, tags never are).
  bool MayHold(int iChain, std::uint8_t iTag) const {
    const std::uint64_t word = words_[iChain];
    return (ZeroOctets(word ^ (iTag * kOctetOnes)) != 0) | (word == kSaturated);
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
    return saturate ? kSaturated
                    : iWord | static_cast<std::uint64_t>(iTag) << LowestOctetShift(empty);
  }

  // Effects: one record fewer of tag iTag in chain iChain (as Place gave
  // them before the record left). A saturated word stays so; a tag that is
  // not there (a word set by hand) saturates it.
  void Remove(int iChain, std::uint8_t iTag) {
    std::uint64_t& word = words_[iChain];
    const std::uint64_t same = ZeroOctets(word ^ (iTag * kOctetOnes));
    const bool saturate = (word == kSaturated) | (same == 0) | (iTag == 0);
    word = saturate ? kSaturated : word & ~(std::uint64_t(0xFF) << LowestOctetShift(same));
  }

  // Effects: the chain and tag of key iKey; a key too short to hash goes to
  // chain 0 with no tag (0), which saturates that chain's word.
  void Place(const _SEQUENCE_octet& iKey, int& oChain, std::uint8_t& oTag) const {
    const bool hashed = iKey.length() >= 16;
    const SumDivision d = DivideSum(hashed ? WordSum(iKey.data(), iKey.length()) : 0, hashSize_);
    oChain = d.chain_;
    oTag = hashed ? TagOfQuotient(d.quotient_) : 0;
  }

 private:
  friend class IndexTestAccess;

  int hashSize_;
  std::uint64_t words_[kChainCount] = {};
};

// Called by AddBucket after the bucket's own allocations, with the side
// indexes': makes, keeps or drops the manager's filter.
void MissFilterBucketAdded(QELPDMTOSManager& ioManager);
// Frees the manager's filter, if it has one.
void DropMissFilter(QELPDMTOSManager& ioManager);

}  // namespace qelpdmtos

#endif
