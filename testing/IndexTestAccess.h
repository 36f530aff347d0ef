// IndexTestAccess: what tests, the fuzzer and the inspector read, switch and
// damage inside the structures beside the chains (index/SideIndexes.h and
// the structures it is made of).
//
// Each of those classes names this one as its friend and keeps its fields
// private; the product never calls it. Everything is static and inline,
// handing out references to the fields themselves, so a test that damages an
// array by hand writes the very words a lookup reads.
//
// Thread rules: as the manager's (one thread at a time).
#ifndef IndexTestAccess_h
#define IndexTestAccess_h

#include <cstdint>

#include "QELPDMTOSManager.h"
#include "index/BucketDirectory.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"
#include "index/SlotTable.h"

namespace qelpdmtos {

class IndexTestAccess {
 public:
  // ---- The side indexes --------------------------------------------------------

  static SideIndexes* Of(const QELPDMTOSManager& iManager) {
    return HeadArrayExtras::SideIndexesOf(iManager);
  }
  // The manager's side indexes, made (empty) when it has none.
  static SideIndexes& Made(QELPDMTOSManager& ioManager) {
    SideIndexes* s = Of(ioManager);
    if (!s) {
      s = new SideIndexes();
      HeadArrayExtras::SetSideIndexes(ioManager, s);
    }
    return *s;
  }
  // Buckets from which the structures are built (the test switch).
  static int& FromBuckets(SideIndexes& ioIndexes) { return ioIndexes.fromBuckets_; }
  static int FromBuckets(const SideIndexes& iIndexes) { return iIndexes.fromBuckets_; }
  static std::uint32_t Builds(const SideIndexes& iIndexes) { return iIndexes.builds_; }
  static std::uint32_t Drops(const SideIndexes& iIndexes) { return iIndexes.drops_; }
  static bool& UuidDuplicates(SideIndexes& ioIndexes) { return ioIndexes.uuidDuplicates_; }
  static bool UuidDuplicates(const SideIndexes& iIndexes) { return iIndexes.uuidDuplicates_; }
  static BucketDirectory& Directory(SideIndexes& ioIndexes) { return ioIndexes.directory_; }
  static SlotTable& UuidSlots(SideIndexes& ioIndexes) { return ioIndexes.uuid_; }
  static SlotTable& GroupSlots(SideIndexes& ioIndexes) { return ioIndexes.groups_; }

  // ---- The bucket directory ------------------------------------------------------

  static std::uint32_t& BucketCount(BucketDirectory& ioDirectory) {
    return ioDirectory.bucketCount_;
  }
  static BucketEntry* Entries(BucketDirectory& ioDirectory) { return ioDirectory.entries_; }
  static AddressEntry* ByAddress(BucketDirectory& ioDirectory) { return ioDirectory.byAddress_; }
  static const QELPDMTOSBucket*& Newest(BucketDirectory& ioDirectory) {
    return ioDirectory.newest_;
  }
  static int& HashSize(BucketDirectory& ioDirectory) { return ioDirectory.hashSize_; }

  // ---- A slot table --------------------------------------------------------------

  static std::uint64_t* Slots(SlotTable& ioTable) { return ioTable.slots_; }
  // The word of slot iSlot (with objects, its object follows it).
  static std::uint64_t& SlotWord(SlotTable& ioTable, std::uint32_t iSlot) {
    return ioTable.slots_[ioTable.Word(iSlot)];
  }
  static std::uint8_t* Tags(SlotTable& ioTable) { return ioTable.tags_; }
  static std::uint32_t& Count(SlotTable& ioTable) { return ioTable.count_; }
  // The 64-bit words of the table's block: its slots, then its tags.
  static std::uint64_t Words(const SlotTable& iTable) { return iTable.Words(); }
};

}  // namespace qelpdmtos

#endif
