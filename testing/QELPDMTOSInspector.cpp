/*
 * Reads, and in a few places changes, the private state of a table manager and of the acceleration
 * structures kept beside it. Some functions walk the manager's own lists; the others first fetch
 * its Acceleration or miss filter, either of which may be absent, and then give a neutral answer
 * such as false, 0 or -1. ForceIndexes and SetGroupNewer are the ones that write. IndexStateOf
 * copies the raw flags, while UuidIndexOn, GroupIndexOn and IndexPosition also ask whether the
 * structures fit the manager as it stands.
 */
#include "QELPDMTOSInspector.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "index/Acceleration.h"

#if defined(QELPDMTOS_INSPECT_MODULE)
#include "record/BucketCounter.h"
// Returns a reference to the module's own counter, so a caller can set it as well as read it.
std::uint16_t& QELPDMTOSInspector::BucketCounterRef() { return BucketCounter; }
#endif

QELPDMTOSInspector::ManagerOffsets QELPDMTOSInspector::ManagerFieldOffsets() {
  static_assert(std::is_standard_layout<Manager>::value, "offsetof needs a standard layout");
  // The values fill ManagerOffsets by position and share one type, so a changed order would
  // compile and give wrong offsets.
  return {offsetof(Manager, _HashSize), offsetof(Manager, _FirstInUuidCell),
          offsetof(Manager, _FirstInHistoUuidCell), offsetof(Manager, _FirstBucket),
          offsetof(Manager, _FirstFreeRecord)};
}

std::size_t QELPDMTOSInspector::RecordFieldOffset(const std::string& iField) {
  static_assert(std::is_standard_layout<Record>::value, "offsetof needs a standard layout");
  // A new record field is found by name only once it has an entry here; until then the lookup ends
  // in npos.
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
  // Free records are linked through _NextInUuidCell, the field that links live records in their
  // UUID chain. The walk ends only at a null link, so a looped list would never finish.
  for (const Record* r = iM._FirstFreeRecord; r; r = r->_NextInUuidCell) ++n;
  return n;
}

long long QELPDMTOSInspector::CheckAllRecords(const Manager& iM) {
  long long n = 0;
  // The bucket and index form the cursor that GetNextTOSRecord advances; null and 0 start the
  // walk, and they must be passed back unchanged between calls.
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (Record* r = iM.GetNextTOSRecord(bucket, index, 0); r;
       r = iM.GetNextTOSRecord(bucket, index, 0)) {
    iM.CheckRecordIntegrity(r);
    ++n;
  }
  return n;
}

// Sets only the threshold and builds nothing itself. An Acceleration already attached is kept with
// its contents; otherwise a new one is handed to the manager.
void QELPDMTOSInspector::ForceIndexes(Manager& ioM, int iFromBuckets) {
  qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(ioM);
  if (!a) {
    a = new qelpdmtos::Acceleration();
    qelpdmtos::Acceleration::Set(ioM, a);
  }
  a->fromBuckets_ = iFromBuckets;
}

bool QELPDMTOSInspector::HasMissFilter(const Manager& iM) {
  return qelpdmtos::Acceleration::FilterOf(iM) != nullptr;
}

qelpdmtos::MissFilter* QELPDMTOSInspector::MissFilterOf(Manager& ioM) {
  return qelpdmtos::Acceleration::FilterOf(ioM);
}

bool QELPDMTOSInspector::MissFilterMayHold(const Manager& iM, const _SEQUENCE_octet& iUuid) {
  const qelpdmtos::MissFilter* f = qelpdmtos::Acceleration::FilterOn(iM);
  // Without a filter that applies, nothing can be ruled out, so the answer is true.
  if (!f) return true;
  int chain = 0;
  std::uint8_t tag = 0;
  // Place reduces the key to a chain and a tag, and MayHold looks for that tag in that chain.
  // Different keys can share both, so true does not prove that a record exists.
  f->Place(iUuid, chain, tag);
  return f->MayHold(chain, tag);
}

long QELPDMTOSInspector::IndexBlocks(const Manager& iM) {
  const qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(iM);
  if (!a) return 0;
  // The leading 1 is the Acceleration object itself. With both directory arrays, both slot tables
  // and link arrays in three buckets, the result is 5 + 3 = 8.
  long blocks = 1 + (a->entries_ ? 1 : 0) + (a->byAddress_ ? 1 : 0) + (a->uuid_.slots_ ? 1 : 0) +
                (a->groups_.slots_ ? 1 : 0);
  for (std::uint32_t k = 0; k < a->bucketCount_; ++k) blocks += a->entries_[k].links_ ? 1 : 0;
  return blocks;
}

bool QELPDMTOSInspector::UuidIndexOn(const Manager& iM) {
  const qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(iM);
  return a && a->UuidOn(iM);
}

bool QELPDMTOSInspector::GroupIndexOn(const Manager& iM) {
  const qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(iM);
  return a && a->GroupsOn(iM);
}

long long QELPDMTOSInspector::IndexPosition(const Manager& iM, const Record* iRecord) {
  const qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(iM);
  return a && a->Usable(iM) ? a->PositionOf(iRecord) : -1;
}

namespace {

// Describes one slot table. Displacement is how far an entry sits from its preferred slot, so a
// hit costs that many probes plus one. Displacements 0, 0, 1 and 2 total 3 and print a mean of
// 1.75 and a longest of 3.
std::string TableLine(const char* iName, bool iOn, const qelpdmtos::SlotTable& iTable) {
  if (!iOn) return std::string(iName) + " off";
  std::uint64_t total = 0;
  std::uint32_t longest = 0;
  for (std::uint32_t s = 0; s < iTable.capacity_; ++s) {
    if (qelpdmtos::SlotTable::Empty(iTable.slots_[s])) continue;
    const std::uint32_t d = iTable.Displacement(s);
    total += d;
    if (d > longest) longest = d;
  }
  char mean[32];
  std::snprintf(mean, sizeof mean, "%.2f",
                iTable.count_ ? 1.0 + static_cast<double>(total) / iTable.count_ : 0.0);
  return std::string(iName) + " on: " + std::to_string(iTable.count_) + " entries in " +
         std::to_string(iTable.capacity_) + " slots, probes per hit " + mean + " (longest " +
         std::to_string(longest + 1) + ")";
}

}  // namespace

std::vector<std::string> QELPDMTOSInspector::IndexStatistics(const Manager& iM) {
  const qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(iM);
  if (!a) {
    std::string line =
        "indexes: none (below " + std::to_string(qelpdmtos::kDefaultFromBuckets) + " buckets)";
    // The filter is reported only here, where the manager has no Acceleration; the result is then
    // a single line instead of three.
    if (const qelpdmtos::MissFilter* f = qelpdmtos::Acceleration::FilterOf(iM)) {
      int saturated = 0;
      for (int h = 0; h < f->hashSize_; ++h)
        saturated += f->words_[h] == qelpdmtos::MissFilter::kSaturated;
      line += "; miss filter on, " + std::to_string(saturated) + " of " +
              std::to_string(f->hashSize_) + " chains past its eight tags";
    }
    return {line};
  }
  const bool usable = a->Usable(iM);
  std::vector<std::string> lines;
  lines.push_back(
      "indexes: from " + std::to_string(a->fromBuckets_) + " buckets, directory " +
      (usable ? "of " + std::to_string(a->bucketCount_) + " buckets" : std::string("off")) + ", " +
      std::to_string(a->builds_) + " builds, " + std::to_string(a->drops_) + " drops");
  // A table counts as on only if the directory is usable too, so slots left from an earlier state
  // are not measured. The note on repeated keys is added even when the index is off.
  lines.push_back(TableLine("UUID index", usable && a->uuidOn_, a->uuid_) +
                  (a->uuidDuplicates_ ? ", keys may repeat" : ""));
  lines.push_back(TableLine("group index", usable && a->groupsOn_, a->groups_));
  return lines;
}

// Compares all the fields of IndexState; a field added there must be added here, or differences in
// it go unnoticed.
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
  const qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(iM);
  // Without an Acceleration the defaults stand, with present_ false and the counts zero.
  if (!a) return s;
  s.present_ = true;
  s.fromBuckets_ = a->fromBuckets_;
  s.directoryOn_ = a->directoryOn_;
  s.entries_ = a->entries_ != nullptr || a->byAddress_ != nullptr;
  // This and the next line compare the directory with the manager, so a stale directory shows up
  // here even while directoryOn_ is still true. Two null pointers also count as a match.
  s.newestIsFirst_ = a->newest_ == iM._FirstBucket;
  s.hashMatches_ = a->hashSize_ == iM._HashSize;
  s.bucketCount_ = a->bucketCount_;
  s.directoryCapacity_ = a->directoryCapacity_;
  for (std::uint32_t k = 0; k < a->bucketCount_; ++k)
    s.linkArrays_ += a->entries_[k].links_ ? 1 : 0;
  s.builds_ = a->builds_;
  s.drops_ = a->drops_;
  s.uuidOn_ = a->uuidOn_;
  s.uuidCapacity_ = a->uuid_.capacity_;
  s.uuidDuplicates_ = a->uuidDuplicates_;
  s.uuidHeld_ = a->uuid_.slots_ != nullptr;
  s.groupsHeld_ = a->groups_.slots_ != nullptr;
  s.groupsOn_ = a->groupsOn_;
  s.groupsCapacity_ = a->groups_.capacity_;
  return s;
}

// Changes only iRecord's own link; the record named as newer is left untouched, so the two sides
// may disagree afterwards.
void QELPDMTOSInspector::SetGroupNewer(Manager& ioM, const Record* iRecord, const Record* iNewer) {
  const qelpdmtos::Acceleration* a = qelpdmtos::Acceleration::Of(ioM);
  if (!a || !a->GroupsOn(ioM)) return;
  const long long p = a->PositionOf(iRecord);
  // An iNewer that is not one of the manager's records also gives -1 and is stored as no link,
  // just like null.
  const long long newer = iNewer ? a->PositionOf(iNewer) : -1;
  if (p < 0) return;
  // Links hold the position plus one, because 0 means none and position 0 is a real record. Bucket
  // 1, index 2 is position 32770 and is stored as 32771.
  a->LinkAt(static_cast<std::uint32_t>(p)).prev_ =
      newer < 0 ? 0 : static_cast<std::uint32_t>(newer) + 1;
}
