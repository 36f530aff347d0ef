// The side indexes at bucket time: built from the chains, grown and dropped.
#include "index/SideIndexes.h"

#include <algorithm>
#include <new>

#include "index/ChainLinks.h"
#include "index/HeadArrayExtras.h"
#include "record/Buckets.h"

namespace qelpdmtos {

namespace {

// Calls iPush on every record of every chain of one index, each chain from
// its tail to its head: the order the records entered it. False when a chain
// runs longer than the table has records (links damaged by hand).
template <class Links, class Push>
bool ReplayChains(const QELPDMTOSManager& iManager, int iChains, std::uint64_t iRecords,
                  Push iPush) {
  typedef Chain<Links> C;
  for (int h = 0; h < iChains; ++h) {
    // The walk starts at the head and must first reach the tail. steps counts the links followed,
    // so a chain of 3 records ends with steps at 2, and a circular chain stops once steps exceeds
    // iRecords.
    QELPDMTOSRecord* r = C::Head(iManager, h);
    if (!r) continue;
    std::uint64_t steps = 0;
    while (C::Next(*r)) {
      r = C::Next(*r);
      if (++steps > iRecords) return false;
    }
    for (; r; r = C::Prev(*r)) {
      if (!iPush(*r)) return false;
      // The way back pushes at most steps + 1 records, so Prev links that loop cannot keep it
      // going: with steps at 2, it pushes at 2, 1 and 0, then leaves.
      if (steps-- == 0) break;
    }
  }
  return true;
}

}  // namespace

void SideIndexes::DropDirectory() {
  if (directory_.Drop()) ++drops_;
}

void SideIndexes::DropUuid() {
  // Counted only when the index was on, so a repeated drop or a failed allocation adds nothing.
  if (uuidOn_) ++drops_;
  uuid_.Free();
  uuidOn_ = false;
}

void SideIndexes::DropGroups() {
  if (groupsOn_) ++drops_;
  groups_.Free();
  GroupLinks::Free(directory_);
  groupsOn_ = false;
}

// Groups go before the directory because GroupLinks::Free works through directory_.
void SideIndexes::DropAll() {
  DropGroups();
  DropUuid();
  DropDirectory();
}

bool SideIndexes::UpdateDirectory(const Manager& iManager) {
  std::uint32_t count = 0;
  if (!BucketDirectory::CountBuckets(iManager, count)) {
    DropAll();
    return false;
  }
  const bool oneMore = directory_.OneMore(iManager, count);
  // First build, or a directory that no longer matches: from the list.
  if (!oneMore) DropAll();
  if (!directory_.Take(iManager, count)) {
    DropAll();
    return false;
  }
  if (!oneMore) ++builds_;
  return true;
}

void SideIndexes::UpdateUuid(const Manager& iManager, std::uint64_t iRecords) {
  // For 100 records this gives 223 slots (45% load). The table then counts as crowded from 157
  // records, past 70%.
  const std::uint64_t capacity = SlotTable::GrownCapacity(iRecords);
  if (uuidOn_) {
    if (uuid_.Crowded(iRecords) && !uuid_.Grow(capacity)) DropUuid();
    return;
  }
  if (!uuid_.Allocate(capacity, true)) return DropUuid();
  // Set before the replay, since the callback returns this flag: a push that drops the index ends
  // the replay at once.
  uuidOn_ = true;
  uuidDuplicates_ = false;
  ++builds_;
  if (!ReplayChains<UuidLinks>(iManager, TableAccess::HashSize(iManager), iRecords,
                               [this](Record& r) {
                                 UuidPushed(r);
                                 return uuidOn_;
                               })) {
    DropUuid();
  }
}

void SideIndexes::UpdateGroups(const Manager& iManager, std::uint64_t iRecords) {
  // Runs at each update, even with the table already on, before any push can need the links.
  if (!GroupLinks::Allocate(directory_)) return DropGroups();
  const std::uint64_t capacity = SlotTable::GrownCapacity(iRecords);
  if (groupsOn_) {
    if (groups_.Crowded(iRecords) && !groups_.Grow(capacity)) DropGroups();
    return;
  }
  if (!groups_.Allocate(capacity)) return DropGroups();
  groupsOn_ = true;
  ++builds_;
  if (!ReplayChains<HistoLinks>(iManager, TableAccess::HashSize(iManager), iRecords,
                                [this](Record& r) {
                                  GroupPushed(r);
                                  return groupsOn_;
                                })) {
    DropGroups();
  }
}

void SideIndexes::BucketAdded(const Manager& iManager) {
  if (!UpdateDirectory(iManager)) return;
  // The floor of 1 keeps a negative fromBuckets_ from turning into a huge unsigned threshold.
  if (directory_.BucketCount() < static_cast<std::uint32_t>(std::max(fromBuckets_, 1))) return;
  const std::uint64_t records = directory_.RecordCount();
  UpdateUuid(iManager, records);
  // A push during the UUID build may have dropped everything, directory included.
  if (directory_.On()) UpdateGroups(iManager, records);
}

void SideIndexes::BucketAddedTo(Manager& ioManager) {
  SideIndexes* s = HeadArrayExtras::SideIndexesOf(ioManager);
  if (!s) {
    int count = 0;
    for (const QELPDMTOSBucket* b = TableAccess::FirstBucket(ioManager); b; b = b->_Next) ++count;
    if (count < kDefaultFromBuckets) return;
    s = new (std::nothrow) SideIndexes();
    // The manager still has no SideIndexes, so the next added bucket tries again.
    if (!s) return;
    HeadArrayExtras::SetSideIndexes(ioManager, s);
  }
  s->BucketAdded(ioManager);
}

void BucketAdded(QELPDMTOSManager& ioManager) { SideIndexes::BucketAddedTo(ioManager); }

}  // namespace qelpdmtos
