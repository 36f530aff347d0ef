// BucketDirectory: the manager's buckets by ordinal and by address, so that a
// record pointer is placed, or refused, without being read.
//
// Per bucket, by ordinal (oldest 0): its record array and address range, and
// the bucket's array of group links (index/GroupLinks.h, which allocates and
// frees them; the directory only keeps them by their bucket); and the
// ordinals sorted by address. A record's *position* is its bucket's ordinal
// << kIndexBits | its index in the bucket: what the slot tables and the group
// links hold instead of pointers.
//
// Ownership: the directory owns its two arrays (not the buckets, nor the link
// arrays). Allocation only in Take, with new (std::nothrow).
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariants, while the directory is on:
//   1. It lists every bucket of the manager's list as it was at the last
//      Take, in list order reversed (the newest bucket has the last ordinal).
//   2. byAddress_ holds one entry per bucket, strictly ascending by address.
#ifndef BucketDirectory_h
#define BucketDirectory_h

#include <cstdint>

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

class IndexTestAccess;
struct GroupLink;

// A position: bucket ordinal << kIndexBits | index in the bucket.
constexpr int kIndexBits = 15;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kMaxOrdinals = 1u << (32 - kIndexBits);

// One bucket by its ordinal.
struct BucketEntry {
  QELPDMTOSRecord* records_;
  GroupLink* links_;  // null unless the group links are on
  std::uintptr_t begin_;
  std::uintptr_t end_;
};

// One bucket in the address order: its first record's address and ordinal.
struct AddressEntry {
  std::uintptr_t begin_;
  std::uint32_t ordinal_;
};

class BucketDirectory {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  BucketDirectory() = default;
  ~BucketDirectory() { Drop(); }
  BucketDirectory(const BucketDirectory&) = delete;
  BucketDirectory& operator=(const BucketDirectory&) = delete;

  // ---- State ---------------------------------------------------------------

  // True when the directory describes the manager as it is: the same newest
  // bucket and chain count as at the last Take (tests that swap buckets or
  // chain counts by hand meet the chains alone).
  bool Describes(const Manager& iManager) const {
    return on_ && newest_ == TableAccess::FirstBucket(iManager) &&
           hashSize_ == TableAccess::HashSize(iManager);
  }
  bool On() const { return on_; }
  // Whether the directory holds its arrays (on, or left behind by a failure).
  bool Held() const { return entries_ != nullptr || byAddress_ != nullptr; }
  std::uint32_t BucketCount() const { return bucketCount_; }
  std::uint32_t Capacity() const { return capacity_; }
  // The newest bucket at the last Take (the checked build's reports place a
  // record by the list from there).
  const QELPDMTOSBucket* Newest() const { return newest_; }
  const BucketEntry& Entry(std::uint32_t iOrdinal) const { return entries_[iOrdinal]; }
  const AddressEntry& ByAddress(std::uint32_t iRank) const { return byAddress_[iRank]; }
  // The group links' array of bucket iOrdinal (GroupLinks sets it).
  GroupLink*& LinksOf(std::uint32_t iOrdinal) { return entries_[iOrdinal].links_; }
  GroupLink* LinksOf(std::uint32_t iOrdinal) const { return entries_[iOrdinal].links_; }
  // The records of bucket iOrdinal, and of all buckets.
  std::uint32_t RecordsIn(std::uint32_t iOrdinal) const {
    const BucketEntry& e = entries_[iOrdinal];
    return static_cast<std::uint32_t>((e.end_ - e.begin_) / sizeof(Record));
  }
  std::uint64_t RecordCount() const {
    std::uint64_t records = 0;
    for (std::uint32_t k = 0; k < bucketCount_; ++k) records += RecordsIn(k);
    return records;
  }
  // True when iPosition names a record of the directory's buckets.
  bool ValidPosition(std::uint32_t iPosition) const {
    const std::uint32_t ordinal = iPosition >> kIndexBits;
    return ordinal < bucketCount_ && (iPosition & kIndexMask) < RecordsIn(ordinal);
  }

  // ---- Placing -------------------------------------------------------------

  Record* RecordAt(std::uint32_t iPosition) const {
    return entries_[iPosition >> kIndexBits].records_ + (iPosition & kIndexMask);
  }
  // The position of the record starting at iAddress, or -1 when iAddress is
  // not the start of a record of the directory's buckets. Never reads
  // through iAddress. Complexity: O(log buckets).
  long long PositionOf(const void* iAddress) const {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(iAddress);
    std::uint32_t n = bucketCount_;
    if (n == 0) return -1;
    // The records of one group, and the steps of one walk, mostly lie in one
    // bucket: the bucket found last is tried first.
    const BucketEntry& last = entries_[lastOrdinal_ < n ? lastOrdinal_ : 0];
    if (a >= last.begin_ && a < last.end_) return Place(lastOrdinal_ < n ? lastOrdinal_ : 0, a);
    // The last bucket beginning at or before a (or the first of all), by
    // halving without a data-dependent branch.
    const AddressEntry* at = byAddress_;
    while (n > 1) {
      const std::uint32_t half = n / 2;
      at = at[half].begin_ <= a ? at + half : at;
      n -= half;
    }
    const BucketEntry& e = entries_[at->ordinal_];
    if (a < e.begin_ || a >= e.end_) return -1;
    lastOrdinal_ = at->ordinal_;
    return Place(at->ordinal_, a);
  }

  // ---- Bucket time ---------------------------------------------------------

  // Effects: the number of buckets of the manager's list into oCount; false
  // when a bucket has no records or there are more than positions name.
  static bool CountBuckets(const Manager& iManager, std::uint32_t& oCount);
  // True when the manager's list is the one the directory describes with one
  // bucket more at its head, iCount buckets in all.
  bool OneMore(const Manager& iManager, std::uint32_t iCount) const;
  // Requires: the directory describes all but the newest iCount -
  // BucketCount() buckets of the list (none when it is dropped).
  // Effects: the directory describes the manager's iCount buckets; false
  // (nothing else changed) when its arrays cannot be grown.
  bool Take(const Manager& iManager, std::uint32_t iCount);
  // Effects: the arrays freed, the directory off; true when it had any.
  bool Drop();

 private:
  friend class IndexTestAccess;

  // The position of iAddress, within bucket iOrdinal's range, or -1 when it
  // is not the start of a record.
  long long Place(std::uint32_t iOrdinal, std::uintptr_t iAddress) const {
    const std::uintptr_t offset = iAddress - entries_[iOrdinal].begin_;
    if (offset % sizeof(Record) != 0) return -1;
    return static_cast<long long>((iOrdinal << kIndexBits) |
                                  static_cast<std::uint32_t>(offset / sizeof(Record)));
  }
  // Effects: room for iCount buckets in both arrays; false when it cannot be had.
  bool Reserve(std::uint32_t iCount);

  const QELPDMTOSBucket* newest_ = nullptr;
  int hashSize_ = 0;
  BucketEntry* entries_ = nullptr;
  AddressEntry* byAddress_ = nullptr;
  std::uint32_t bucketCount_ = 0;
  // The bucket PositionOf found last (a hint only: any value is safe).
  mutable std::uint32_t lastOrdinal_ = 0;
  std::uint32_t capacity_ = 0;
  bool on_ = false;
};

}  // namespace qelpdmtos

#endif
