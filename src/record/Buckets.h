// Buckets: the manager's bucket list, newest first through _Next, as the
// library's code outside the bucket's own members handles it: the serial
// number the buckets take, the list's deletion, what the storage tells the
// layers above when a bucket is added, and where an address lies in a
// bucket's record array.
//
// The manager owns the list (_FirstBucket); each bucket owns its record
// array. Thread rules: as the manager's (the bucket counter is shared by every
// manager of the process, updated without synchronisation).
#ifndef Buckets_h
#define Buckets_h

#include <cstdint>

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSRecord.h"

class QELPDMTOSManager;

// The module-wide serial number of buckets: 0 when the library is loaded;
// each bucket built takes its value as _Id and advances it. 16 bits, wrapping
// modulo 65536: read through the signed _Id it runs 0 ... 32767, -32768 ...
// -1, 0. Not exported.
extern std::uint16_t BucketCounter;

namespace qelpdmtos {

// Effects: deletes every bucket from iFirst on, in list order (newest
// first); each live record releases its object once (the manager's
// destructor has given every reference back before: none is left).
// Complexity: every record of every bucket. Throws: nothing (a record's
// destructor swallows what a Release throws).
void DeleteBucketList(QELPDMTOSBucket* iFirst);

// Called by AddBucket once the new bucket heads the bucket list and its
// records are the free list: the one moment registration may allocate (the
// structures beside the chains grow then). Declared here, so that the storage
// names no header above it; defined with the side indexes
// (index/SideIndexes.cpp).
// Effects: the structures beside the chains take the new bucket in, or are
// built, grown or dropped. Never throws; allocates with new (std::nothrow)
// only.
void BucketAdded(QELPDMTOSManager& ioManager);

// Where an address lies in one bucket's record array: the one
// address-to-position arithmetic of the table. ComputeIndex applies it bucket
// by bucket, and so does every tool that must place a record pointer without
// following it. Addresses are compared as integers: a raw < between pointers
// into different arrays has no defined meaning.
enum class Slot {
  kOutside,  // not within the bucket's array (or the bucket has none)
  kRecord,   // the start of a record of the array
  kInside,   // within the array, but not at the start of a record
};

// Effects: where iAddress lies in iBucket's records. Inside the array (kRecord
// or kInside) oIndex is the index of the record holding the address; outside
// it oIndex is not written. A bucket with no array or a size below 1 holds
// nothing. Complexity: O(1). Throws: nothing.
inline Slot SlotInBucket(const QELPDMTOSBucket& iBucket, const void* iAddress, long long& oIndex) {
  if (!iBucket._Records || iBucket._Size <= 0) return Slot::kOutside;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(iAddress);
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(iBucket._Records);
  const std::uintptr_t end =
      first + static_cast<std::uintptr_t>(iBucket._Size) * sizeof(QELPDMTOSRecord);
  if (address < first || address >= end) return Slot::kOutside;
  const std::uintptr_t offset = address - first;
  oIndex = static_cast<long long>(offset / sizeof(QELPDMTOSRecord));
  return offset % sizeof(QELPDMTOSRecord) == 0 ? Slot::kRecord : Slot::kInside;
}

}  // namespace qelpdmtos

#endif
