#include "IndexShadow.h"

#include <algorithm>

namespace tablefuzz {

namespace {

constexpr int kDefaultFromBuckets = 2;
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
  s.groupsCapacity_ = s.uuidCapacity_ = s.bucketCount_ = s.directoryCapacity_ = 0;
  s.linkArrays_ = 0;
  s.newestIsFirst_ = false;
}

namespace {

// A slot table at bucket time: built at the grown load, or grown to it once
// crowded; a build counts, a growth does not. True when it was built (its
// entries replayed from the chains).
bool UpdateSlots(bool& ioOn, std::uint32_t& ioCapacity, std::uint32_t& ioBuilds,
                 std::uint64_t iRecords) {
  if (ioOn && !Crowded(ioCapacity, iRecords)) return false;
  ioCapacity = GrownCapacity(iRecords);
  const bool built = !ioOn;
  if (built) ++ioBuilds;
  ioOn = true;
  return built;
}

// One slot table dropped after its replay failed.
void DropSlots(bool& ioOn, std::uint32_t& ioCapacity, std::uint32_t& ioDrops) {
  ++ioDrops;
  ioOn = false;
  ioCapacity = 0;
}

}  // namespace

void ShadowBucketAdded(IndexState& s, std::uint32_t iBuckets, std::uint64_t iRecords,
                       bool iKeysRepeat, ReplayFault iFault) {
  if (!s.present_) {
    // A table makes its indexes once it has the default number of buckets.
    if (iBuckets < static_cast<std::uint32_t>(kDefaultFromBuckets)) return;
    s = IndexState();
    s.present_ = true;
    s.fromBuckets_ = kDefaultFromBuckets;
  }
  if (iFault == ReplayFault::kBadBucket) return ShadowDropAll(s);
  const bool oneMore =
      s.directoryOn_ && s.hashMatches_ && s.newestIsFirst_ && iBuckets == s.bucketCount_ + 1;
  if (!oneMore) ShadowDropAll(s);
  if (iBuckets > s.directoryCapacity_) {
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
  if (UpdateSlots(s.uuidOn_, s.uuidCapacity_, s.builds_, iRecords)) {
    s.uuidDuplicates_ = iKeysRepeat;
    if (iFault == ReplayFault::kUuidCycle) DropSlots(s.uuidOn_, s.uuidCapacity_, s.drops_);
    if (iFault == ReplayFault::kUuidForeign) return ShadowDropAll(s);
  }
  s.linkArrays_ = iBuckets;
  if (UpdateSlots(s.groupsOn_, s.groupsCapacity_, s.builds_, iRecords)) {
    if (iFault == ReplayFault::kGroupForeign) return ShadowDropAll(s);
    if (iFault == ReplayFault::kGroupCycle) {
      DropSlots(s.groupsOn_, s.groupsCapacity_, s.drops_);
      s.linkArrays_ = 0;
    }
  }
}

std::string Describe(const IndexState& s) {
  if (!s.present_) return "no indexes";
  auto on = [](bool b) { return b ? std::string("on") : std::string("off"); };
  return "from " + std::to_string(s.fromBuckets_) + ", directory " + on(s.directoryOn_) +
         (s.entries_ ? " held" : "") + " of " + std::to_string(s.bucketCount_) + " in " +
         std::to_string(s.directoryCapacity_) + (s.newestIsFirst_ ? ", newest first" : "") +
         (s.hashMatches_ ? ", chains match" : "") + ", " + std::to_string(s.linkArrays_) +
         " link arrays, " + std::to_string(s.builds_) + " builds, " + std::to_string(s.drops_) +
         " drops, UUID " + on(s.uuidOn_) + " in " + std::to_string(s.uuidCapacity_) +
         (s.uuidDuplicates_ ? " (keys may repeat)" : "") + ", groups " + on(s.groupsOn_) + " in " +
         std::to_string(s.groupsCapacity_);
}

}  // namespace tablefuzz
