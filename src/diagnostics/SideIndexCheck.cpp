// The side indexes checked against the chains.
//
// Every live record is found by the UUID slot table where the chain walk
// finds it, no slot names a free record or a record of another key, no
// slot's tag disagrees with it, every history group runs from the newest
// record of its key along the chain order, and free records carry no group
// links. The checker reads no link before knowing it designates one of the
// manager's records, and hashes nothing with the table's hash functions (so
// it writes no system-log line).
//
// Complexity: every slot and every live record once, plus, per live record,
// the walk of its chain up to the record the UUID slot table names.
#include "diagnostics/SideIndexCheck.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "index/ChainLinks.h"
#include "index/GroupLinks.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

namespace {

class SideIndexCheck {
 public:
  typedef QELPDMTOSRecord Record;

  SideIndexCheck(const QELPDMTOSManager& iManager, const SideIndexes& iIndexes, CheckSink iSink,
                 void* iContext)
      : m_(iManager), a_(iIndexes), d_(iIndexes.Directory()), sink_(iSink), context_(iContext) {}

  // The number of faults.
  int Run() {
    if (!a_.Usable(m_)) return faults_;
    if (!CheckDirectory()) return faults_;
    if (a_.UuidBuilt()) CheckUuid();
    if (a_.GroupsBuilt()) CheckGroups();
    return faults_;
  }

 private:
  // A record's place, as the fault lines name it.
  struct At {
    explicit At(std::uint32_t iPosition) {
      std::snprintf(text_, sizeof text_, "bucket ordinal %u record %u", iPosition >> kIndexBits,
                    iPosition & kIndexMask);
    }
    const char* c_str() const { return text_; }
    char text_[48];
  };

#if defined(__GNUC__)
  __attribute__((format(printf, 2, 3)))
#endif
  void
  Fault(const char* iFormat, ...) {
    ++faults_;
    if (!sink_) return;
    char line[kCheckLineRoom];
    const int prefix = std::snprintf(line, sizeof line, "acceleration: ");
    va_list args;
    va_start(args, iFormat);
    std::vsnprintf(line + prefix, sizeof line - prefix, iFormat, args);
    va_end(args);
    sink_(context_, line);
  }

  bool ValidPosition(std::uint32_t iPosition) const { return d_.ValidPosition(iPosition); }

  bool CheckDirectory() {
    std::uint32_t count = 0;
    for (const QELPDMTOSBucket* b = TableAccess::FirstBucket(m_); b; b = b->_Next) ++count;
    if (count != d_.BucketCount()) {
      Fault("the directory lists %u buckets of %u", d_.BucketCount(), count);
      return false;
    }
    std::uint32_t ordinal = count;
    for (const QELPDMTOSBucket* b = TableAccess::FirstBucket(m_); b; b = b->_Next) {
      const BucketEntry& e = d_.Entry(--ordinal);
      if (e.records_ != b->_Records ||
          e.end_ - e.begin_ != static_cast<std::uintptr_t>(b->_Size) * sizeof(Record)) {
        Fault("directory entry %u is not its bucket", ordinal);
        return false;
      }
      if (a_.GroupsBuilt() && !e.links_) Fault("bucket ordinal %u has no links", ordinal);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      const AddressEntry& at = d_.ByAddress(k);
      if (at.ordinal_ >= count || at.begin_ != d_.Entry(at.ordinal_).begin_ ||
          (k > 0 && d_.ByAddress(k - 1).begin_ >= at.begin_)) {
        Fault("the address order of the directory is broken at %u", k);
        return false;
      }
    }
    return !(a_.GroupsBuilt() && faults_ > 0);
  }

  // Calls iVisit(record, position) on every record of every bucket.
  template <class Visit>
  void EachRecord(Visit iVisit) const {
    for (std::uint32_t o = 0; o < d_.BucketCount(); ++o) {
      const BucketEntry& e = d_.Entry(o);
      const std::uint32_t n = static_cast<std::uint32_t>((e.end_ - e.begin_) / sizeof(Record));
      for (std::uint32_t i = 0; i < n; ++i) iVisit(e.records_[i], (o << kIndexBits) | i);
    }
  }

  // The slots of one index: each names a live record of the bucket range whose
  // key gives its fingerprint, and the lookup of that key reaches it.
  // False when some slot names no record of the table: lookups through the
  // index would then read through it, so its answers are not asked for.
  bool CheckSlots(const SlotTable& iTable, const char* iName, _SEQUENCE_octet Record::*iKey,
                  std::uint32_t& oCount) {
    oCount = 0;
    bool positionsValid = true;
    for (std::uint32_t s = 0; s < iTable.Capacity(); ++s) {
      const std::uint64_t slot = iTable.SlotAt(s);
      // Lookups read the tag before the slot: a wrong one hides or shows it.
      if (iTable.TagAt(s) != SlotTable::TagOfSlot(slot)) {
        Fault("%s slot %u has the tag %u, not %u", iName, s, iTable.TagAt(s),
              SlotTable::TagOfSlot(slot));
      }
      // The copies past the end, which a scan that runs over the end reads.
      for (std::uint32_t c = s + iTable.Capacity(); c < iTable.Capacity() + 8;
           c += iTable.Capacity()) {
        if (iTable.TagAt(c) != SlotTable::TagOfSlot(slot)) {
          Fault("%s slot %u has the tag %u past the end, not %u", iName, s, iTable.TagAt(c),
                SlotTable::TagOfSlot(slot));
        }
      }
      if (SlotTable::Empty(slot)) continue;
      ++oCount;
      const std::uint32_t p = SlotTable::PositionOf(slot);
      if (!ValidPosition(p)) {
        Fault("%s slot %u names no record", iName, s);
        positionsValid = false;
        continue;
      }
      const Record& r = *d_.RecordAt(p);
      const _SEQUENCE_octet& key = r.*iKey;
      if (!TableAccess::Object(r)) {
        Fault("%s slot %u names the free %s", iName, s, At(p).c_str());
      } else if (SlotTable::FingerprintOf(slot) != Fingerprint(KeyHash(key.data(), key.length()))) {
        Fault("%s slot %u does not hold the fingerprint of %s", iName, s, At(p).c_str());
      } else if (!Reaches(iTable, iKey, key, s)) {
        Fault("%s slot %u lies past an empty slot", iName, s);
      } else if (iTable.WithObjects() && iTable.ObjectAt(s) != TableAccess::Object(r)) {
        // A hit hands out the slot's object: it must be the record's.
        Fault("%s slot %u holds another object than %s", iName, s, At(p).c_str());
      }
    }
    if (oCount != iTable.Count()) {
      Fault("%s counts %u entries, holds %u", iName, iTable.Count(), oCount);
    }
    return positionsValid;
  }

  // True when a probe for iKey, from its home, meets slot iSlot before an empty slot.
  bool Reaches(const SlotTable& iTable, _SEQUENCE_octet Record::*, const _SEQUENCE_octet& iKey,
               std::uint32_t iSlot) const {
    std::uint32_t i = iTable.Home(Fingerprint(KeyHash(iKey.data(), iKey.length())));
    for (std::uint32_t steps = 0; steps < iTable.Capacity(); ++steps, i = iTable.After(i)) {
      if (i == iSlot) return true;
      if (SlotTable::Empty(iTable.SlotAt(i))) return false;
    }
    return false;
  }

  void CheckUuid() {
    std::uint32_t slots = 0;
    if (!CheckSlots(a_.UuidSlots(), "UUID index", TableAccess::kUuid, slots)) return;
    EachRecord([&](const Record& r, std::uint32_t p) {
      if (!TableAccess::Object(r)) return;
      // The walk's answer: the first record of the key from the head of its
      // chain, found by walking back from r (no hash needed: r is in it).
      const Record* first = &r;
      std::uint64_t steps = 0;
      for (const Record* q = r.*TableAccess::kPrevInUuid; q && steps <= kStepLimit;
           q = q->*TableAccess::kPrevInUuid, ++steps) {
        if (SameKey(TableAccess::Uuid(*q), TableAccess::Uuid(r))) first = q;
      }
      const Record* found = a_.FindUuid(TableAccess::Uuid(r).data(), TableAccess::Uuid(r).length());
      if (found != first) {
        Fault("UUID index answers %s for the key of %s", found ? "another record" : "nothing",
              At(p).c_str());
      }
    });
  }

  void CheckGroups() {
    std::uint32_t slots = 0;
    const bool lookups = CheckSlots(a_.GroupSlots(), "group index", TableAccess::kHistoUuid, slots);
    std::uint64_t linked = 0, live = 0;
    EachRecord([&](const Record& r, std::uint32_t p) {
      const GroupLink& link = GroupLinks::At(d_, p);
      if (!TableAccess::Object(r)) {
        if (link.next_ || link.prev_) Fault("the free %s has group links", At(p).c_str());
        return;
      }
      ++live;
      if (link.next_ &&
          (!ValidPosition(link.next_ - 1) || GroupLinks::At(d_, link.next_ - 1).prev_ != p + 1)) {
        Fault("the group link after %s does not link back", At(p).c_str());
        return;
      }
      if (link.prev_) return;
      // A group's newest record: the index names it, and its links follow its
      // history chain's records of the same key, in chain order.
      if (lookups && a_.FindGroup(TableAccess::HistoUuid(r).data(),
                                  TableAccess::HistoUuid(r).length()) != &r) {
        Fault("the group index does not name %s, first of its group", At(p).c_str());
      }
      for (const Record* q = r.*TableAccess::kPrevInHisto; q; q = q->*TableAccess::kPrevInHisto) {
        if (SameKey(TableAccess::HistoUuid(*q), TableAccess::HistoUuid(r))) {
          Fault("the group of %s does not begin with the first of its key in the chain",
                At(p).c_str());
          break;
        }
      }
      std::uint32_t at = p;
      ++linked;
      std::uint64_t steps = 0;
      for (const Record* q = r.*TableAccess::kNextInHisto; q && steps <= kStepLimit;
           q = q->*TableAccess::kNextInHisto, ++steps) {
        if (!SameKey(TableAccess::HistoUuid(*q), TableAccess::HistoUuid(r))) continue;
        const std::uint32_t next = GroupLinks::At(d_, at).next_;
        if (!next || d_.RecordAt(next - 1) != q) {
          Fault("the group of %s leaves its chain's order after %s", At(p).c_str(), At(at).c_str());
          return;
        }
        at = next - 1;
        ++linked;
      }
      if (GroupLinks::At(d_, at).next_)
        Fault("the group of %s runs past its chain's records", At(p).c_str());
    });
    if (linked != live) {
      Fault("the groups hold %llu of %llu live records", static_cast<unsigned long long>(linked),
            static_cast<unsigned long long>(live));
    }
  }

  // A bound on any walk: no chain is longer than the records of all buckets.
  static constexpr std::uint64_t kStepLimit = 1ull << 32;

  const QELPDMTOSManager& m_;
  const SideIndexes& a_;
  const BucketDirectory& d_;
  CheckSink sink_;
  void* context_;
  int faults_ = 0;
};

}  // namespace

int CheckSideIndexes(const QELPDMTOSManager& iManager, CheckSink iSink, void* iContext) {
  const SideIndexes* a = HeadArrayExtras::SideIndexesOf(iManager);
  if (!a) return 0;
  return SideIndexCheck(iManager, *a, iSink, iContext).Run();
}

}  // namespace qelpdmtos
