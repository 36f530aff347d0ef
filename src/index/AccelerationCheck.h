// AccelerationCheck: the indexes beside the chains checked against the chains.
//
// The whole-table checker calls it after its own checks of the chains: every
// live record is found by the UUID index where the chain walk finds it, no
// slot names a free record or a record of another key, no slot's tag
// disagrees with it, every history group runs from the newest record of its
// key along the chain order, and free records carry no group links. Each fault is one line handed
// to a sink (a line longer than kLineRoom is cut short); none when the indexes agree with the
// chains (or are off, or describe a manager that has changed by hand since: the chains serve then,
// and nothing is wrong).
//
// Everything is inline so that the library's checker (QELPDMTOSCheckTable)
// and the test-only code compile the same text. It allocates nothing, reads
// no link before knowing it designates one of the manager's records, and
// hashes nothing with the table's hash functions (so it writes no system-log
// line).
//
// Complexity: every slot and every live record once, plus, per live record,
// the walk of its chain up to the record the UUID index names.
#ifndef AccelerationCheck_h
#define AccelerationCheck_h

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "index/Acceleration.h"
#include "index/ChainAlgorithm.h"

namespace qelpdmtos {

class AccelerationCheck {
 public:
  typedef QELPDMTOSRecord Record;

  // Receives one fault line (null-terminated, without a newline).
  typedef void (*Sink)(void* iContext, const char* iLine);
  // Octets of a fault line, its terminating null included.
  static constexpr int kLineRoom = 256;

  AccelerationCheck(const QELPDMTOSManager& iManager, const Acceleration& iAcceleration, Sink iSink,
                    void* iContext)
      : m_(iManager), a_(iAcceleration), sink_(iSink), context_(iContext) {}

  // The number of faults.
  int Run() {
    if (!a_.Usable(m_)) return faults_;
    if (!CheckDirectory()) return faults_;
    if (a_.uuidOn_) CheckUuid();
    if (a_.groupsOn_) CheckGroups();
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
    char line[kLineRoom];
    const int prefix = std::snprintf(line, sizeof line, "acceleration: ");
    va_list args;
    va_start(args, iFormat);
    std::vsnprintf(line + prefix, sizeof line - prefix, iFormat, args);
    va_end(args);
    sink_(context_, line);
  }

  bool ValidPosition(std::uint32_t iPosition) const {
    const std::uint32_t ordinal = iPosition >> kIndexBits;
    if (ordinal >= a_.bucketCount_) return false;
    const BucketEntry& e = a_.entries_[ordinal];
    return (iPosition & kIndexMask) < (e.end_ - e.begin_) / sizeof(Record);
  }

  bool CheckDirectory() {
    std::uint32_t count = 0;
    for (const QELPDMTOSBucket* b = m_.*UuidLinks::kBuckets; b; b = b->_Next) ++count;
    if (count != a_.bucketCount_) {
      Fault("the directory lists %u buckets of %u", a_.bucketCount_, count);
      return false;
    }
    std::uint32_t ordinal = count;
    for (const QELPDMTOSBucket* b = m_.*UuidLinks::kBuckets; b; b = b->_Next) {
      const BucketEntry& e = a_.entries_[--ordinal];
      if (e.records_ != b->_Records ||
          e.end_ - e.begin_ != static_cast<std::uintptr_t>(b->_Size) * sizeof(Record)) {
        Fault("directory entry %u is not its bucket", ordinal);
        return false;
      }
      if (a_.groupsOn_ && !e.links_) Fault("bucket ordinal %u has no links", ordinal);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      const AddressEntry& at = a_.byAddress_[k];
      if (at.ordinal_ >= count || at.begin_ != a_.entries_[at.ordinal_].begin_ ||
          (k > 0 && a_.byAddress_[k - 1].begin_ >= at.begin_)) {
        Fault("the address order of the directory is broken at %u", k);
        return false;
      }
    }
    return !(a_.groupsOn_ && faults_ > 0);
  }

  // Calls iVisit(record, position) on every record of every bucket.
  template <class Visit>
  void EachRecord(Visit iVisit) const {
    for (std::uint32_t o = 0; o < a_.bucketCount_; ++o) {
      const BucketEntry& e = a_.entries_[o];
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
    for (std::uint32_t s = 0; s < iTable.capacity_; ++s) {
      const std::uint64_t slot = iTable.slots_[s];
      // Lookups read the tag before the slot: a wrong one hides or shows it.
      if (iTable.tags_[s] != SlotTable::TagOfSlot(slot)) {
        Fault("%s slot %u has the tag %u, not %u", iName, s, iTable.tags_[s],
              SlotTable::TagOfSlot(slot));
      }
      if (SlotTable::Empty(slot)) continue;
      ++oCount;
      const std::uint32_t p = SlotTable::PositionOf(slot);
      if (!ValidPosition(p)) {
        Fault("%s slot %u names no record", iName, s);
        positionsValid = false;
        continue;
      }
      const Record& r = *a_.RecordAt(p);
      const _SEQUENCE_octet& key = r.*iKey;
      if (!r._Object) {
        Fault("%s slot %u names the free %s", iName, s, At(p).c_str());
      } else if (SlotTable::FingerprintOf(slot) != Fingerprint(KeyHash(key.data(), key.length()))) {
        Fault("%s slot %u does not hold the fingerprint of %s", iName, s, At(p).c_str());
      } else if (!Reaches(iTable, iKey, key, s)) {
        Fault("%s slot %u lies past an empty slot", iName, s);
      }
    }
    if (oCount != iTable.count_) {
      Fault("%s counts %u entries, holds %u", iName, iTable.count_, oCount);
    }
    return positionsValid;
  }

  // True when a probe for iKey, from its home, meets slot iSlot before an empty slot.
  bool Reaches(const SlotTable& iTable, _SEQUENCE_octet Record::*, const _SEQUENCE_octet& iKey,
               std::uint32_t iSlot) const {
    std::uint32_t i = iTable.Home(Fingerprint(KeyHash(iKey.data(), iKey.length())));
    for (std::uint32_t steps = 0; steps < iTable.capacity_; ++steps, i = iTable.After(i)) {
      if (i == iSlot) return true;
      if (SlotTable::Empty(iTable.slots_[i])) return false;
    }
    return false;
  }

  void CheckUuid() {
    std::uint32_t slots = 0;
    if (!CheckSlots(a_.uuid_, "UUID index", &Record::_Uuid, slots)) return;
    EachRecord([&](const Record& r, std::uint32_t p) {
      if (!r._Object) return;
      // The walk's answer: the first record of the key from the head of its
      // chain, found by walking back from r (no hash needed: r is in it).
      const Record* first = &r;
      std::uint64_t steps = 0;
      for (const Record* q = r._PrevInUuidCell; q && steps <= kStepLimit;
           q = q->_PrevInUuidCell, ++steps) {
        if (SameKey(q->_Uuid, r._Uuid)) first = q;
      }
      const Record* found = a_.FindUuid(r._Uuid.data(), r._Uuid.length());
      if (found != first) {
        Fault("UUID index answers %s for the key of %s", found ? "another record" : "nothing",
              At(p).c_str());
      }
    });
  }

  void CheckGroups() {
    std::uint32_t slots = 0;
    const bool lookups = CheckSlots(a_.groups_, "group index", &Record::_HistoUuid, slots);
    std::uint64_t linked = 0, live = 0;
    EachRecord([&](const Record& r, std::uint32_t p) {
      const GroupLink& link = a_.LinkAt(p);
      if (!r._Object) {
        if (link.next_ || link.prev_) Fault("the free %s has group links", At(p).c_str());
        return;
      }
      ++live;
      if (link.next_ &&
          (!ValidPosition(link.next_ - 1) || a_.LinkAt(link.next_ - 1).prev_ != p + 1)) {
        Fault("the group link after %s does not link back", At(p).c_str());
        return;
      }
      if (link.prev_) return;
      // A group's newest record: the index names it, and its links follow its
      // history chain's records of the same key, in chain order.
      if (lookups && a_.FindGroup(r._HistoUuid.data(), r._HistoUuid.length()) != &r) {
        Fault("the group index does not name %s, first of its group", At(p).c_str());
      }
      for (const Record* q = r._PrevInHistoUuidCell; q; q = q->_PrevInHistoUuidCell) {
        if (SameKey(q->_HistoUuid, r._HistoUuid)) {
          Fault("the group of %s does not begin with the first of its key in the chain",
                At(p).c_str());
          break;
        }
      }
      std::uint32_t at = p;
      ++linked;
      std::uint64_t steps = 0;
      for (const Record* q = r._NextInHistoUuidCell; q && steps <= kStepLimit;
           q = q->_NextInHistoUuidCell, ++steps) {
        if (!SameKey(q->_HistoUuid, r._HistoUuid)) continue;
        const std::uint32_t next = a_.LinkAt(at).next_;
        if (!next || a_.RecordAt(next - 1) != q) {
          Fault("the group of %s leaves its chain's order after %s", At(p).c_str(), At(at).c_str());
          return;
        }
        at = next - 1;
        ++linked;
      }
      if (a_.LinkAt(at).next_)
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
  const Acceleration& a_;
  Sink sink_;
  void* context_;
  int faults_ = 0;
};

// Effects: each fault of the manager's indexes (none without them) against
// its chains, one line to iSink (null: only counted). Returns their number.
inline int CheckAcceleration(const QELPDMTOSManager& iManager, AccelerationCheck::Sink iSink,
                             void* iContext) {
  const Acceleration* a = Acceleration::Of(iManager);
  if (!a) return 0;
  return AccelerationCheck(iManager, *a, iSink, iContext).Run();
}

// Whether two words hold the same eight octets, in any order.
inline bool SameOctets(std::uint64_t iA, std::uint64_t iB) {
  std::uint8_t a[8];
  std::uint8_t b[8];
  for (int k = 0; k < 8; ++k) {
    a[k] = static_cast<std::uint8_t>(iA >> (8 * k));
    b[k] = static_cast<std::uint8_t>(iB >> (8 * k));
  }
  // Insertion sorts of eight.
  for (int i = 1; i < 8; ++i) {
    for (int j = i; j > 0 && a[j - 1] > a[j]; --j) std::swap(a[j - 1], a[j]);
    for (int j = i; j > 0 && b[j - 1] > b[j]; --j) std::swap(b[j - 1], b[j]);
  }
  return std::equal(a, a + 8, b);
}

// Effects: each UUID chain whose miss filter word is neither saturated nor
// the tags its records give (as MissFilter::With makes them), one line to
// iSink (null: only counted). Returns their number. Requires: sound chains.
inline int CheckMissFilter(const QELPDMTOSManager& iManager, AccelerationCheck::Sink iSink,
                           void* iContext) {
  const MissFilter* f = Acceleration::FilterOf(iManager);
  if (!f || f->hashSize_ != Acceleration::ChainCountOf(iManager)) return 0;
  int faults = 0;
  for (int h = 0; h < f->hashSize_; ++h) {
    const std::uint64_t word = f->words_[h];
    std::uint64_t given = 0;
    for (const QELPDMTOSRecord* r = UuidChain::Head(iManager, h); r; r = UuidChain::Next(*r)) {
      int chain = 0;
      std::uint8_t tag = 0;
      f->Place(Acceleration::UuidOf(*r), chain, tag);
      given = MissFilter::With(given, tag);
    }
    if (SameOctets(word, given) | (word == MissFilter::kSaturated)) continue;
    ++faults;
    if (!iSink) continue;
    char line[AccelerationCheck::kLineRoom];
    std::snprintf(line, sizeof line,
                  "acceleration: miss filter of UUID chain %d holds %016llx, its records give "
                  "%016llx",
                  h, static_cast<unsigned long long>(word), static_cast<unsigned long long>(given));
    iSink(iContext, line);
  }
  return faults;
}

}  // namespace qelpdmtos

#endif
