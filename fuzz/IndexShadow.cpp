#include "IndexShadow.h"

#include <algorithm>

namespace tablefuzz {

namespace {

constexpr int kDefaultFromBuckets = 1;
constexpr std::uint64_t kMaxLoadPercent = 70;
constexpr std::uint64_t kGrownLoadPercent = 45;
constexpr std::uint32_t kFirstDirectoryCapacity = 16;

std::uint32_t GrownCapacity(std::uint64_t iRecords) {
  return static_cast<std::uint32_t>(iRecords * 100 / kGrownLoadPercent + 1);
}

bool Crowded(std::uint32_t iCapacity, std::uint64_t iRecords) {
  return iRecords * 100 > iCapacity * kMaxLoadPercent;
}

}  // namespace

void ShadowDropAll(IndexState& s) {
  if (s.groupsOn_) ++s.drops_;
  if (s.uuidOn_) ++s.drops_;
  if (s.directoryOn_ || s.entries_) ++s.drops_;
  s.groupsOn_ = s.uuidOn_ = s.directoryOn_ = s.entries_ = false;
  s.groupsHeld_ = s.uuidHeld_ = false;
  s.groupsCapacity_ = s.uuidCapacity_ = s.bucketCount_ = s.directoryCapacity_ = 0;
  s.linkArrays_ = 0;
  s.newestIsFirst_ = false;
}

namespace {

// A slot table at bucket time: built at the grown load, or grown to it once
// crowded; a build counts, a growth does not. True when it was built (its
// entries replayed from the chains).
bool UpdateSlots(bool& ioOn, bool& ioHeld, std::uint32_t& ioCapacity, std::uint32_t& ioBuilds,
                 std::uint64_t iRecords) {
  if (ioOn && !Crowded(ioCapacity, iRecords)) return false;
  ioCapacity = GrownCapacity(iRecords);
  const bool built = !ioOn;
  if (built) ++ioBuilds;
  ioOn = ioHeld = true;
  return built;
}

// The group slot table dropped: its slots and every side link freed.
void DropGroups(IndexState& s) {
  if (s.groupsOn_) ++s.drops_;
  s.groupsOn_ = s.groupsHeld_ = false;
  s.groupsCapacity_ = 0;
  s.linkArrays_ = 0;
}

// One slot table dropped after its replay failed.
void DropSlots(bool& ioOn, bool& ioHeld, std::uint32_t& ioCapacity, std::uint32_t& ioDrops) {
  ++ioDrops;
  ioOn = ioHeld = false;
  ioCapacity = 0;
}

}  // namespace

void ShadowBucketAdded(IndexState& s, std::uint32_t iBuckets, std::uint64_t iRecords,
                       bool iKeysRepeat, ReplayFault iFault, Failing iFailing) {
  // The allocations of a bucket time in their order; the failing one (and,
  // failing for good, every later one) returns null.
  bool failed = false;
  auto fails = [&](Failing::Point iPoint) {
    if (failed && iFailing.everyAfter_) return true;
    if (iFailing.at_ != iPoint) return false;
    failed = true;
    return true;
  };
  if (!s.present_) {
    // A table makes its indexes once it has the default number of buckets.
    if (iBuckets < static_cast<std::uint32_t>(kDefaultFromBuckets)) return;
    if (fails(Failing::kSideIndexes)) return;
    s = IndexState();
    s.present_ = true;
    s.fromBuckets_ = kDefaultFromBuckets;
  }
  if (iFault == ReplayFault::kBadBucket) return ShadowDropAll(s);
  const bool oneMore =
      s.directoryOn_ && s.hashMatches_ && s.newestIsFirst_ && iBuckets == s.bucketCount_ + 1;
  if (!oneMore) ShadowDropAll(s);
  if (iBuckets > s.directoryCapacity_) {
    if (fails(Failing::kDirectory)) return ShadowDropAll(s);
    std::uint32_t capacity = std::max(s.directoryCapacity_ * 2, kFirstDirectoryCapacity);
    while (capacity < iBuckets) capacity *= 2;
    s.directoryCapacity_ = capacity;
  }
  s.entries_ = true;
  s.bucketCount_ = iBuckets;
  s.newestIsFirst_ = true;
  s.hashMatches_ = true;
  if (!oneMore) ++s.builds_;
  s.directoryOn_ = true;
  if (iBuckets < static_cast<std::uint32_t>(std::max(s.fromBuckets_, 1))) return;
  if (s.uuidOn_ && !Crowded(s.uuidCapacity_, iRecords)) {
  } else if (fails(Failing::kUuid)) {
    if (s.uuidOn_) DropSlots(s.uuidOn_, s.uuidHeld_, s.uuidCapacity_, s.drops_);
  } else if (UpdateSlots(s.uuidOn_, s.uuidHeld_, s.uuidCapacity_, s.builds_, iRecords)) {
    s.uuidDuplicates_ = iKeysRepeat;
    if (iFault == ReplayFault::kUuidCycle)
      DropSlots(s.uuidOn_, s.uuidHeld_, s.uuidCapacity_, s.drops_);
    if (iFault == ReplayFault::kUuidForeign) return ShadowDropAll(s);
  }
  // Side links for each bucket without: the new one, or all when rebuilt.
  if (s.linkArrays_ < iBuckets && fails(Failing::kLinks)) return DropGroups(s);
  s.linkArrays_ = iBuckets;
  if (s.groupsOn_ && !Crowded(s.groupsCapacity_, iRecords)) return;
  if (fails(Failing::kGroups)) return DropGroups(s);
  if (UpdateSlots(s.groupsOn_, s.groupsHeld_, s.groupsCapacity_, s.builds_, iRecords)) {
    if (iFault == ReplayFault::kGroupForeign) return ShadowDropAll(s);
    if (iFault == ReplayFault::kGroupCycle) DropGroups(s);
  }
}

bool ShapeSound(const IndexState& s) {
  if (!s.uuidOn_ && (s.uuidHeld_ || s.uuidCapacity_)) return false;
  if (!s.groupsOn_ && (s.groupsHeld_ || s.groupsCapacity_ || s.linkArrays_)) return false;
  if (!s.directoryOn_ && (s.entries_ || s.bucketCount_ || s.directoryCapacity_)) return false;
  return true;
}

std::string Describe(const IndexState& s) {
  if (!s.present_) return "no indexes";
  auto on = [](bool b) { return b ? std::string("on") : std::string("off"); };
  return "from " + std::to_string(s.fromBuckets_) + ", directory " + on(s.directoryOn_) +
         (s.entries_ ? " held" : "") + " of " + std::to_string(s.bucketCount_) + " in " +
         std::to_string(s.directoryCapacity_) + (s.newestIsFirst_ ? ", newest first" : "") +
         (s.hashMatches_ ? ", chains match" : "") + ", " + std::to_string(s.linkArrays_) +
         " link arrays, " + std::to_string(s.builds_) + " builds, " + std::to_string(s.drops_) +
         " drops, UUID " + on(s.uuidOn_) + (s.uuidHeld_ ? " held" : "") + " in " +
         std::to_string(s.uuidCapacity_) + (s.uuidDuplicates_ ? " (keys may repeat)" : "") +
         ", groups " + on(s.groupsOn_) + (s.groupsHeld_ ? " held" : "") + " in " +
         std::to_string(s.groupsCapacity_);
}

}  // namespace tablefuzz
