// The side indexes at each chain step: what a push, an unlink and a re-key of
// a record change in the UUID slot table, the group slot table and the group
// links, so that they keep answering as the chains do.
#include "index/SideIndexes.h"

namespace qelpdmtos {

SideIndexes::Leaving SideIndexes::PrepareUuidLeave(const Record& iRecord) const {
  const _SEQUENCE_octet& uuid = TableAccess::Uuid(iRecord);
  Leaving leaving{KeyHash(uuid.data(), uuid.length()), nullptr};
  if (uuidDuplicates_) {
    // The walk's answer once the record is gone: the next of its key.
    for (Record* r = iRecord.*TableAccess::kNextInUuid; r; r = r->*TableAccess::kNextInUuid) {
      if (SameKey(TableAccess::Uuid(*r), uuid)) {
        leaving.replacement_ = r;
        break;
      }
    }
  }
  return leaving;
}

void SideIndexes::UuidLeave(const Record& iRecord, const Leaving& iLeaving) {
  const std::uint32_t fp = Fingerprint(iLeaving.hash_);
  const std::uint32_t slot = uuid_.Probe(
      fp, [&](std::uint32_t iPosition) { return directory_.RecordAt(iPosition) == &iRecord; });
  if (SlotTable::Empty(uuid_.SlotAt(slot))) return;  // a duplicate further from the head
  if (iLeaving.replacement_) {
    const long long p = PositionOf(iLeaving.replacement_);
    if (p < 0) return DropAll();
    uuid_.Put(slot, SlotTable::Make(fp, static_cast<std::uint32_t>(p)),
              TableAccess::Object(*iLeaving.replacement_));
  } else {
    uuid_.Erase(slot);
  }
}

void SideIndexes::UuidPushed(Record& iRecord) {
  const long long p = PositionOf(&iRecord);
  if (p < 0) return DropAll();
  const _SEQUENCE_octet& uuid = TableAccess::Uuid(iRecord);
  const std::uint32_t fp = Fingerprint(KeyHash(uuid.data(), uuid.length()));
  const std::uint32_t slot = uuid_.Probe(fp, [&](std::uint32_t iPosition) {
    return SameKey(TableAccess::Uuid(*directory_.RecordAt(iPosition)), uuid);
  });
  // The record now heads its chain: the walk meets it first.
  if (!uuid_.Store(slot, SlotTable::Make(fp, static_cast<std::uint32_t>(p)),
                   TableAccess::Object(iRecord))) {
    uuidDuplicates_ = true;
  }
}

void SideIndexes::UuidObjectReplaced(const Record& iRecord) {
  const _SEQUENCE_octet& uuid = TableAccess::Uuid(iRecord);
  const std::uint32_t slot = uuid_.Probe(
      Fingerprint(KeyHash(uuid.data(), uuid.length())),
      [&](std::uint32_t iPosition) { return directory_.RecordAt(iPosition) == &iRecord; });
  // No entry names it: a duplicate further from its chain head.
  if (!SlotTable::Empty(uuid_.SlotAt(slot))) uuid_.SetObject(slot, TableAccess::Object(iRecord));
}

void SideIndexes::GroupLeave(const Record& iRecord, const Leaving& iLeaving) {
  const long long p = PositionOf(&iRecord);
  if (p < 0) return DropAll();
  const GroupLink was = GroupLinks::Unlink(directory_, static_cast<std::uint32_t>(p), iRecord);
  if (was.prev_) return;
  // The group's newest record: the slot of its key names the next one, or
  // goes with the group.
  const std::uint32_t fp = Fingerprint(iLeaving.hash_);
  const std::uint32_t slot = groups_.Probe(
      fp, [&](std::uint32_t iPosition) { return directory_.RecordAt(iPosition) == &iRecord; });
  if (SlotTable::Empty(groups_.SlotAt(slot))) return;
  if (was.next_) {
    groups_.Put(slot, SlotTable::Make(fp, was.next_ - 1));
  } else {
    groups_.Erase(slot);
  }
}

void SideIndexes::GroupPushed(Record& iRecord) {
  const long long p = PositionOf(&iRecord);
  if (p < 0) return DropAll();
  const std::uint32_t position = static_cast<std::uint32_t>(p);
  const _SEQUENCE_octet& key = TableAccess::HistoUuid(iRecord);
  const std::uint32_t fp = Fingerprint(KeyHash(key.data(), key.length()));
  const std::uint32_t slot = groups_.Probe(fp, [&](std::uint32_t iPosition) {
    return SameKey(TableAccess::HistoUuid(*directory_.RecordAt(iPosition)), key);
  });
  const std::uint64_t newest = groups_.SlotAt(slot);
  GroupLinks::PushFront(directory_, position,
                        SlotTable::Empty(newest) ? 0 : SlotTable::PositionOf(newest) + 1);
  groups_.Store(slot, SlotTable::Make(fp, position));
}

}  // namespace qelpdmtos
