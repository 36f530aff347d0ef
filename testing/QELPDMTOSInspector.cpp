/*
 * Does the inspection work that takes more than a one-line accessor: field offsets, counting walks
 * over a manager's buckets and records, and reads of the indexes kept beside the chains. The walks
 * follow the manager's own links and cursor, so they end only if those links do. The index
 * functions first ask Access::Of for the manager's SideIndexes and give a neutral answer (0,
 * false, -1, a default state) when there is none. ForceIndexes and SetGroupNewer are the two that
 * write, to the indexes and not to the records.
 */
#include "QELPDMTOSInspector.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "IndexTestAccess.h"
#include "index/GroupLinks.h"
#include "index/SideIndexes.h"

using Access = qelpdmtos::IndexTestAccess;

#if defined(QELPDMTOS_INSPECT_MODULE)
#include "record/Buckets.h"
// Gives the counter itself rather than a copy, so a caller can set it as well as read it.
std::uint16_t& QELPDMTOSInspector::BucketCounterRef() { return BucketCounter; }
#endif

QELPDMTOSInspector::ManagerOffsets QELPDMTOSInspector::ManagerFieldOffsets() {
  static_assert(std::is_standard_layout<Manager>::value, "offsetof needs a standard layout");
  return {offsetof(Manager, _HashSize), offsetof(Manager, _FirstInUuidCell),
          offsetof(Manager, _FirstInHistoUuidCell), offsetof(Manager, _FirstBucket),
          offsetof(Manager, _FirstFreeRecord)};
}

std::size_t QELPDMTOSInspector::RecordFieldOffset(const std::string& iField) {
  // A change that costs Record its standard layout stops the build here, before any offset can be
  // relied on.
  static_assert(std::is_standard_layout<Record>::value, "offsetof needs a standard layout");
  // Built once, on the first call. Renaming a listed field breaks the build, but a new field
  // answers npos until it gets a row here.
  static const std::pair<const char*, std::size_t> kFields[] = {
      {"_Object", offsetof(Record, _Object)},
      {"_PrevInUuidCell", offsetof(Record, _PrevInUuidCell)},
      {"_NextInUuidCell", offsetof(Record, _NextInUuidCell)},
      {"_PrevInHistoUuidCell", offsetof(Record, _PrevInHistoUuidCell)},
      {"_NextInHistoUuidCell", offsetof(Record, _NextInHistoUuidCell)},
      {"_Type", offsetof(Record, _Type)},
      {"_Uuid", offsetof(Record, _Uuid)},
      {"_HistoUuid", offsetof(Record, _HistoUuid)},
  };
  for (const auto& f : kFields)
    if (iField == f.first) return f.second;
  return std::string::npos;
}

int QELPDMTOSInspector::BucketCount(const Manager& iM) {
  int n = 0;
  for (const QELPDMTOSBucket* b = iM._FirstBucket; b; b = b->_Next) ++n;
  return n;
}

long long QELPDMTOSInspector::FreeListLength(const Manager& iM) {
  long long n = 0;
  // Free records are strung on _NextInUuidCell, the same link the UUID chains use, so a record
  // can't be on the free list and in a UUID chain at once.
  for (const Record* r = iM._FirstFreeRecord; r; r = r->_NextInUuidCell) ++n;
  return n;
}

long long QELPDMTOSInspector::CheckAllRecords(const Manager& iM) {
  long long n = 0;
  // A null bucket and index 0 start the sweep; GetNextTOSRecord takes both by reference and moves
  // them on. The final 0 asks it to leave out empty records.
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (Record* r = iM.GetNextTOSRecord(bucket, index, 0); r;
       r = iM.GetNextTOSRecord(bucket, index, 0)) {
    iM.CheckRecordIntegrity(r);
    ++n;
  }
  return n;
}

// Compares addresses and adds 0 or 1 per live record, so an object held by three records gives 3.
long long QELPDMTOSInspector::RecordsHolding(const Manager& iM, const QELBaseUnknown* iObject) {
  long long n = 0;
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (Record* r = iM.GetNextTOSRecord(bucket, index, 0); r;
       r = iM.GetNextTOSRecord(bucket, index, 0))
    n += r->_Object == iObject;
  return n;
}

void QELPDMTOSInspector::ForceIndexes(Manager& ioM, int iFromBuckets) {
  // Made yields a reference where Of may yield null, so the threshold can be stored before the
  // manager has any bucket.
  Access::FromBuckets(Access::Made(ioM)) = iFromBuckets;
}

// The leading 1 is the SideIndexes object itself. With the directory held, both slot tables held
// and three buckets with link arrays, the sum is 1 + 2 + 1 + 1 + 3 = 8.
long QELPDMTOSInspector::IndexBlocks(const Manager& iM) {
  const qelpdmtos::SideIndexes* a = Access::Of(iM);
  if (!a) return 0;
  const qelpdmtos::BucketDirectory& d = a->Directory();
  // The directory's two arrays are had and freed together.
  long blocks =
      1 + (d.Held() ? 2 : 0) + (a->UuidSlots().Held() ? 1 : 0) + (a->GroupSlots().Held() ? 1 : 0);
  for (std::uint32_t k = 0; k < d.BucketCount(); ++k) blocks += d.LinksOf(k) ? 1 : 0;
  return blocks;
}

bool QELPDMTOSInspector::UuidIndexOn(const Manager& iM) {
  const qelpdmtos::SideIndexes* a = Access::Of(iM);
  return a && a->UuidOn(iM);
}

bool QELPDMTOSInspector::GroupIndexOn(const Manager& iM) {
  const qelpdmtos::SideIndexes* a = Access::Of(iM);
  return a && a->GroupsOn(iM);
}

long long QELPDMTOSInspector::IndexPosition(const Manager& iM, const Record* iRecord) {
  const qelpdmtos::SideIndexes* a = Access::Of(iM);
  // Usable is asked first because a position means something only while the directory describes
  // this manager. Index 5 in bucket 2 gives (2 << 15) | 5 = 65541.
  return a && a->Usable(iM) ? a->PositionOf(iRecord) : -1;
}

namespace {

// A hit costs its displacement plus one probe. Four entries displaced by 0, 0, 1 and 2 total 3, so
// the mean is 1 + 3/4 = 1.75 and the longest is 3.
std::string TableLine(const char* iName, bool iOn, const qelpdmtos::SlotTable& iTable) {
  if (!iOn) return std::string(iName) + " off";
  std::uint64_t total = 0;
  std::uint32_t longest = 0;
  for (std::uint32_t s = 0; s < iTable.Capacity(); ++s) {
    if (qelpdmtos::SlotTable::Empty(iTable.SlotAt(s))) continue;
    const std::uint32_t d = iTable.Displacement(s);
    total += d;
    if (d > longest) longest = d;
  }
  char mean[32];
  // The test on Count() keeps an empty table from dividing by zero.
  std::snprintf(mean, sizeof mean, "%.2f",
                iTable.Count() ? 1.0 + static_cast<double>(total) / iTable.Count() : 0.0);
  return std::string(iName) + " on: " + std::to_string(iTable.Count()) + " entries in " +
         std::to_string(iTable.Capacity()) + " slots, probes per hit " + mean + " (longest " +
         std::to_string(longest + 1) + ")";
}

}  // namespace

std::vector<std::string> QELPDMTOSInspector::IndexStatistics(const Manager& iM) {
  const qelpdmtos::SideIndexes* a = Access::Of(iM);
  // None before the first bucket, or when they could not be allocated: the
  // chains answer alone.
  if (!a) return {"indexes: none, the chains answer"};
  // Gates all three lines: a slot table that is built still prints as off while the directory is
  // unusable.
  const bool usable = a->Usable(iM);
  std::vector<std::string> lines;
  lines.push_back("indexes: from " + std::to_string(Access::FromBuckets(*a)) +
                  " buckets, directory " +
                  (usable ? "of " + std::to_string(a->Directory().BucketCount()) + " buckets"
                          : std::string("off")) +
                  ", " + std::to_string(Access::Builds(*a)) + " builds, " +
                  std::to_string(Access::Drops(*a)) + " drops");
  lines.push_back(TableLine("UUID index", usable && a->UuidBuilt(), a->UuidSlots()) +
                  (Access::UuidDuplicates(*a) ? ", keys may repeat" : ""));
  lines.push_back(TableLine("group index", usable && a->GroupsBuilt(), a->GroupSlots()));
  return lines;
}

// Compares every field of IndexState. A field added there must be added here too, or a difference
// in it goes unnoticed.
bool QELPDMTOSInspector::IndexState::operator==(const IndexState& o) const {
  return present_ == o.present_ && fromBuckets_ == o.fromBuckets_ &&
         directoryOn_ == o.directoryOn_ && entries_ == o.entries_ &&
         newestIsFirst_ == o.newestIsFirst_ && hashMatches_ == o.hashMatches_ &&
         bucketCount_ == o.bucketCount_ && directoryCapacity_ == o.directoryCapacity_ &&
         linkArrays_ == o.linkArrays_ && builds_ == o.builds_ && drops_ == o.drops_ &&
         uuidOn_ == o.uuidOn_ && uuidCapacity_ == o.uuidCapacity_ &&
         uuidDuplicates_ == o.uuidDuplicates_ && uuidHeld_ == o.uuidHeld_ &&
         groupsHeld_ == o.groupsHeld_ && groupsOn_ == o.groupsOn_ &&
         groupsCapacity_ == o.groupsCapacity_;
}

QELPDMTOSInspector::IndexState QELPDMTOSInspector::IndexStateOf(const Manager& iM) {
  IndexState s;
  qelpdmtos::SideIndexes* a = Access::Of(iM);
  if (!a) return s;
  qelpdmtos::BucketDirectory& d = Access::Directory(*a);
  s.present_ = true;
  s.fromBuckets_ = Access::FromBuckets(*a);
  s.directoryOn_ = d.On();
  s.entries_ = d.Held();
  s.newestIsFirst_ = Access::Newest(d) == iM._FirstBucket;
  s.hashMatches_ = Access::HashSize(d) == iM._HashSize;
  s.bucketCount_ = d.BucketCount();
  s.directoryCapacity_ = d.Capacity();
  for (std::uint32_t k = 0; k < d.BucketCount(); ++k) s.linkArrays_ += d.LinksOf(k) ? 1 : 0;
  s.builds_ = Access::Builds(*a);
  s.drops_ = Access::Drops(*a);
  // Reads the built flag alone, unlike UuidIndexOn, which asks about the manager as well. A
  // directory that no longer matches shows in newestIsFirst_ and hashMatches_ instead.
  s.uuidOn_ = a->UuidBuilt();
  s.uuidCapacity_ = a->UuidSlots().Capacity();
  s.uuidDuplicates_ = Access::UuidDuplicates(*a);
  s.uuidHeld_ = a->UuidSlots().Held();
  s.groupsHeld_ = a->GroupSlots().Held();
  s.groupsOn_ = a->GroupsBuilt();
  s.groupsCapacity_ = a->GroupSlots().Capacity();
  return s;
}

void QELPDMTOSInspector::SetGroupNewer(Manager& ioM, const Record* iRecord, const Record* iNewer) {
  const qelpdmtos::SideIndexes* a = Access::Of(ioM);
  if (!a || !a->GroupsOn(ioM)) return;
  const long long p = a->PositionOf(iRecord);
  const long long newer = iNewer ? a->PositionOf(iNewer) : -1;
  if (p < 0) return;
  // Links are stored as position + 1, so that 0 can mean none: position 0 is stored as 1. An
  // iNewer the directory can't place gives -1 and so also stores 0.
  qelpdmtos::GroupLinks::At(a->Directory(), static_cast<std::uint32_t>(p)).prev_ =
      newer < 0 ? 0 : static_cast<std::uint32_t>(newer) + 1;
}
