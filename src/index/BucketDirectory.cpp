// The bucket directory at bucket time: taking the new buckets in, growing and
// dropping its arrays.
#include "index/BucketDirectory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qelpdmtos {

namespace {

// Capacity doubles from this start: a 17th bucket takes both arrays from 16 to 32 entries.
constexpr std::uint32_t kFirstCapacity = 16;

}  // namespace

bool BucketDirectory::CountBuckets(const Manager& iManager, std::uint32_t& oCount) {
  oCount = 0;
  for (const QELPDMTOSBucket* b = TableAccess::FirstBucket(iManager); b; b = b->_Next) {
    // The cap of 1 << 17 keeps an ordinal within the bits a position has above its 15 index bits.
    // On false, oCount is only a partial count.
    if (!b->_Records || b->_Size <= 0 || ++oCount > kMaxOrdinals) return false;
  }
  return true;
}

bool BucketDirectory::OneMore(const Manager& iManager, std::uint32_t iCount) const {
  const QELPDMTOSBucket* first = TableAccess::FirstBucket(iManager);
  // Only the head's successor is compared with newest_; the older buckets are taken as unchanged.
  return on_ && hashSize_ == TableAccess::HashSize(iManager) && iCount == bucketCount_ + 1 &&
         first && first->_Next == newest_;
}

bool BucketDirectory::Reserve(std::uint32_t iCount) {
  if (iCount <= capacity_) return true;
  std::uint32_t capacity = std::max(capacity_ * 2, kFirstCapacity);
  while (capacity < iCount) capacity *= 2;
  BucketEntry* entries = new (std::nothrow) BucketEntry[capacity]();
  AddressEntry* byAddress = new (std::nothrow) AddressEntry[capacity]();
  // Both arrays must exist before any member changes, so a failure leaves the old ones in use.
  if (!entries || !byAddress) {
    delete[] entries;
    delete[] byAddress;
    return false;
  }
  // On the first growth the old arrays are null, which memcpy must not be given.
  if (bucketCount_) {
    std::memcpy(entries, entries_, bucketCount_ * sizeof(BucketEntry));
    std::memcpy(byAddress, byAddress_, bucketCount_ * sizeof(AddressEntry));
  }
  delete[] entries_;
  delete[] byAddress_;
  entries_ = entries;
  byAddress_ = byAddress;
  capacity_ = capacity;
  return true;
}

bool BucketDirectory::Take(const Manager& iManager, std::uint32_t iCount) {
  if (!Reserve(iCount)) return false;
  // Entries for the buckets not yet listed: the newest iCount - bucketCount_
  // of the list, oldest of them first.
  const QELPDMTOSBucket* first = TableAccess::FirstBucket(iManager);
  const std::uint32_t known = bucketCount_;
  std::uint32_t ordinal = iCount;
  // The list runs newest first, so ordinals are filled downwards: with 2 known of 5, it writes 4,
  // 3, 2 and stops. Known ordinals, and positions built on them, stay valid.
  for (const QELPDMTOSBucket* b = first; ordinal > known; b = b->_Next) {
    --ordinal;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(b->_Records);
    entries_[ordinal] =
        BucketEntry{b->_Records, nullptr, begin,
                    begin + static_cast<std::uintptr_t>(b->_Size) * sizeof(QELPDMTOSRecord)};
  }
  for (std::uint32_t k = known; k < iCount; ++k) {
    // Insertion into the address order: a few shifts per bucket.
    std::uint32_t at = k;
    // With begins 100 and 300 listed, a new 200 shifts 300 to rank 2 and takes rank 1.
    while (at > 0 && byAddress_[at - 1].begin_ > entries_[k].begin_) {
      byAddress_[at] = byAddress_[at - 1];
      --at;
    }
    byAddress_[at] = AddressEntry{entries_[k].begin_, k};
  }
  bucketCount_ = iCount;
  newest_ = first;
  hashSize_ = TableAccess::HashSize(iManager);
  on_ = true;
  return true;
}

bool BucketDirectory::Drop() {
  const bool held = on_ || entries_;
  delete[] entries_;
  delete[] byAddress_;
  entries_ = nullptr;
  byAddress_ = nullptr;
  // A zero count makes PositionOf return -1 before it touches the null arrays.
  bucketCount_ = 0;
  capacity_ = 0;
  on_ = false;
  newest_ = nullptr;
  return held;
}

}  // namespace qelpdmtos
