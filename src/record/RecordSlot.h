// RecordSlot: where an address lies in one bucket's record array.
//
// The one address-to-position arithmetic of the table: ComputeIndex applies
// it bucket by bucket, and so does every tool that must place a record
// pointer without following it. Addresses are compared as integers: a raw <
// between pointers into different arrays has no defined meaning.
//
// Thread rules: none; the bucket is only read.
#ifndef RecordSlot_h
#define RecordSlot_h

#include <cstdint>

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSRecord.h"

namespace qelpdmtos {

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
