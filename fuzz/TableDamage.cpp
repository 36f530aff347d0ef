#include "TableDamage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "IndexTestAccess.h"
#include "Keys.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSRecord.h"
#include "index/GroupLinks.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"

namespace tablefuzz {

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;
using Bucket = QELPDMTOSBucket;
using Access = qelpdmtos::IndexTestAccess;
using qelpdmtos::BucketDirectory;
using qelpdmtos::SideIndexes;
using qelpdmtos::SlotTable;

// An address that is no record of any table: a link to it must be refused
// without being followed.
alignas(Record) unsigned char gOutside[sizeof(Record)];

Record* Outside() { return reinterpret_cast<Record*>(gOutside); }
// An address inside a record, past its start (aligned as a record is).
Record* Inside(Record* iRecord) {
  return reinterpret_cast<Record*>(reinterpret_cast<unsigned char*>(iRecord) + alignof(Record));
}

std::vector<Bucket*> Buckets(const QELPDMTOSManager& iTable) {
  std::vector<Bucket*> all;
  for (Bucket* b = Inspector::FirstBucket(iTable); b; b = b->_Next) all.push_back(b);
  return all;
}

std::vector<Record*> Records(const QELPDMTOSManager& iTable, bool iLive) {
  std::vector<Record*> all;
  for (Bucket* b : Buckets(iTable))
    for (int i = 0; i < b->_Size; ++i)
      if ((b->_Records[i].GetObject() != nullptr) == iLive) all.push_back(&b->_Records[i]);
  return all;
}

// The free list in order (a sound one: every free record once).
std::vector<Record*> FreeList(const QELPDMTOSManager& iTable) {
  std::vector<Record*> all;
  for (Record* r = Inspector::FirstFreeRecord(iTable); r; r = r->GetNextInUuidCell())
    all.push_back(r);
  return all;
}

// "bucket B record I", as the checker names a record: B its bucket's place
// in the list from the newest, I its place in the bucket.
std::string PlaceText(const QELPDMTOSManager& iTable, const Record* iRecord) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(iRecord);
  int position = 0;
  for (const Bucket* b : Buckets(iTable)) {
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(b->_Records);
    if (at >= begin && at < begin + static_cast<std::uintptr_t>(b->_Size) * sizeof(Record))
      return "bucket " + std::to_string(position) + " record " +
             std::to_string((at - begin) / sizeof(Record));
    ++position;
  }
  return "no record";
}

template <class T>
T Pick(const std::vector<T>& iFrom, unsigned iPick) {
  return iFrom.empty() ? nullptr : iFrom[iPick % iFrom.size()];
}

Record* Next(const Record& iRecord, bool iHistory) {
  return iHistory ? iRecord.GetNextInHistoUuidCell() : iRecord.GetNextInUuidCell();
}
Record* Prev(const Record& iRecord, bool iHistory) {
  return iHistory ? iRecord.GetPrevInHistoUuidCell() : iRecord.GetPrevInUuidCell();
}
void SetLink(Record& ioRecord, bool iHistory, bool iNext, Record* iTo) {
  if (iHistory) {
    iNext ? Inspector::SetNextInHistoUuidCell(ioRecord, iTo)
          : Inspector::SetPrevInHistoUuidCell(ioRecord, iTo);
  } else {
    iNext ? Inspector::SetNextInUuidCell(ioRecord, iTo)
          : Inspector::SetPrevInUuidCell(ioRecord, iTo);
  }
}
// One link of a record given iTo, the old one kept.
void Link(Undo& oUndo, Record& ioRecord, bool iHistory, bool iNext, Record* iTo) {
  Record* const kept = iNext ? Next(ioRecord, iHistory) : Prev(ioRecord, iHistory);
  oUndo.Do([&] { SetLink(ioRecord, iHistory, iNext, iTo); },
           [&ioRecord, iHistory, iNext, kept] { SetLink(ioRecord, iHistory, iNext, kept); });
}

// The chain of one index a record heads, or -1.
int HeadedChain(const QELPDMTOSManager& iTable, const Record* iRecord, bool iHistory) {
  for (int h = 0; h < Inspector::HashSize(iTable); ++h) {
    const Record* head = iHistory ? Inspector::FirstInHistoUuidCell(iTable, h)
                                  : Inspector::FirstInUuidCell(iTable, h);
    if (head == iRecord) return h;
  }
  return -1;
}

void SetHead(QELPDMTOSManager& ioTable, bool iHistory, int iChain, Record* iRecord) {
  iHistory ? Inspector::SetFirstInHistoUuidCell(ioTable, iChain, iRecord)
           : Inspector::SetFirstInUuidCell(ioTable, iChain, iRecord);
}

// A record of a chain taken out of it, neighbours and head relinked: live,
// yet in no chain of that index.
void Unchain(QELPDMTOSManager& ioTable, Record& ioRecord, bool iHistory, Undo& oUndo) {
  Record* prev = Prev(ioRecord, iHistory);
  Record* next = Next(ioRecord, iHistory);
  if (prev) {
    Link(oUndo, *prev, iHistory, true, next);
  } else {
    const int chain = HeadedChain(ioTable, &ioRecord, iHistory);
    if (chain >= 0)
      oUndo.Do(
          [&] { SetHead(ioTable, iHistory, chain, next); },
          [&ioTable, iHistory, chain, &ioRecord] { SetHead(ioTable, iHistory, chain, &ioRecord); });
  }
  if (next) Link(oUndo, *next, iHistory, false, prev);
  Link(oUndo, ioRecord, iHistory, false, nullptr);
  Link(oUndo, ioRecord, iHistory, true, nullptr);
}

_SEQUENCE_octet Short(unsigned iLength) { return Run(iLength % 16, 0x41); }

void Key(Undo& oUndo, _SEQUENCE_octet& ioKey, const _SEQUENCE_octet& iValue) {
  oUndo.Set(ioKey, iValue);
}

void StoredType(Undo& oUndo, Record& ioRecord, const std::string& iType) {
  const std::string kept = Inspector::StoredType(ioRecord).CastToCharPtr();
  oUndo.Do([&] { Inspector::SetStoredType(ioRecord, iType.c_str()); },
           [&ioRecord, kept] { Inspector::SetStoredType(ioRecord, kept.c_str()); });
}

// One of the manager's head-array pointers made null through its offset.
void HeadArrayMissing(QELPDMTOSManager& ioTable, bool iHistory, Undo& oUndo) {
  const Inspector::ManagerOffsets offsets = Inspector::ManagerFieldOffsets();
  unsigned char* field = reinterpret_cast<unsigned char*>(&ioTable) +
                         (iHistory ? offsets._FirstInHistoUuidCell : offsets._FirstInUuidCell);
  Record** kept = nullptr;
  std::memcpy(&kept, field, sizeof kept);
  oUndo.Do(
      [&] {
        Record** none = nullptr;
        std::memcpy(field, &none, sizeof none);
      },
      [field, kept] { std::memcpy(field, &kept, sizeof kept); });
}

}  // namespace

bool LeadChainTo(QELPDMTOSManager& ioTable, bool iHistory, unsigned iPick, Record* iTo,
                 Undo& oUndo) {
  Record* r = Pick(Records(ioTable, true), iPick);
  if (!r) return false;
  Record* tail = r;
  while (Next(*tail, iHistory)) tail = Next(*tail, iHistory);
  Link(oUndo, *tail, iHistory, true, iTo ? iTo : r);
  return true;
}

bool LinkBehind(Record& iLive, Record& ioForeign, bool iBoth, Undo& oUndo) {
  for (const bool history : {false, true}) {
    if (history && !iBoth) break;
    Record* tail = &iLive;
    while (Next(*tail, history)) tail = Next(*tail, history);
    Link(oUndo, *tail, history, true, &ioForeign);
    Link(oUndo, ioForeign, history, false, tail);
    Link(oUndo, ioForeign, history, true, nullptr);
  }
  return true;
}

bool MayRepeat(QELPDMTOSManager& ioTable, Undo& oUndo) {
  SideIndexes* a = Access::Of(ioTable);
  if (!a || !a->Usable(ioTable) || !a->UuidBuilt()) return false;
  oUndo.Set(Access::UuidDuplicates(*a), true);
  return true;
}

bool CutPrevious(QELPDMTOSManager& ioTable, bool iHistory, unsigned iPick, Undo& oUndo) {
  std::vector<Record*> linked;
  for (Record* r : Records(ioTable, true))
    if (Prev(*r, iHistory)) linked.push_back(r);
  Record* r = Pick(linked, iPick);
  if (!r) return false;
  Link(oUndo, *r, iHistory, false, nullptr);
  return true;
}

Damage DamageTable(QELPDMTOSManager& ioTable, unsigned iKind, Reader& ioInput, Undo& oUndo) {
  const unsigned pick = ioInput.Byte(), form = ioInput.Byte();
  const bool history = form & 1;
  const std::vector<Bucket*> buckets = Buckets(ioTable);
  const std::vector<Record*> live = Records(ioTable, true);
  const std::vector<Record*> free = FreeList(ioTable);
  Damage d;
  d.done_ = true;
  switch (iKind % 13) {
    case 0: {  // a chain count out of range
      const int kept = Inspector::HashSize(ioTable);
      const int wrong = (form & 2) ? -3 : (form & 4) ? qelpdmtos::kExtraEntry + 1 : 0;
      // Past the chains (as many as kExtraEntry) only the checker keeps
      // to the head arrays' bounds.
      d.statistics_ = wrong < 1;
      oUndo.Do([&] { Inspector::SetHashSize(ioTable, wrong); },
               [&ioTable, kept] { Inspector::SetHashSize(ioTable, kept); });
      return d;
    }
    case 1:  // the oldest bucket leads back to one of the list
      if (buckets.empty()) break;
      oUndo.Set(buckets.back()->_Next, Pick(buckets, pick));
      d.expect_ = "bucket list: bucket " + std::to_string(buckets.size()) +
                  " leads back to an earlier bucket (cycle)";
      return d;
    case 2: {  // a bucket without records
      Bucket* b = Pick(buckets, pick);
      if (!b) break;
      d.expect_ = "bucket " +
                  std::to_string(std::find(buckets.begin(), buckets.end(), b) - buckets.begin()) +
                  " has no records";
      if (form % 3 == 2) {
        oUndo.Set(b->_Records, nullptr);
      } else {
        oUndo.Set(b->_Size, static_cast<std::int16_t>(form % 3 == 0 ? 0 : -1));
      }
      return d;
    }
    case 3: {  // a bucket that says it holds fewer records than it does
      Bucket* b = Pick(buckets, pick);
      if (!b || b->_Size < 2) break;
      oUndo.Set(b->_Size, static_cast<std::int16_t>(1 + form % (b->_Size - 1)));
      d.expect_ = "bucket " +
                  std::to_string(std::find(buckets.begin(), buckets.end(), b) - buckets.begin()) +
                  " holds " + std::to_string(b->_Size) + " records, not " +
                  std::to_string(Inspector::HashSize(ioTable));
      return d;
    }
    case 4: {  // a link of a chain to no record, or astray
      Record* r = Pick(live, pick);
      if (!r) break;
      const bool next = form & 2;
      Record* to = (form & 4) ? Outside() : Inside(r);
      if (!next && (form & 8)) to = (form & 16) || !Prev(*r, history) ? r : nullptr;
      Link(oUndo, *r, history, next, to);
      return d;
    }
    case 5:  // a chain that comes back on itself, at the record picked
      if (!LeadChainTo(ioTable, history, pick, nullptr, oUndo)) break;
      d.expect_ = PlaceText(ioTable, Pick(live, pick)) + " met twice (cycle or shared)";
      return d;
    case 6: {  // a chained record without its object
      Record* r = Pick(live, pick);
      if (!r) break;
      QELBaseUnknown* object = r->GetObject();
      if (form & 2) {
        // The private re-key to no object, and back: the reference goes and
        // comes again.
        const _SEQUENCE_octet uuid = Inspector::Uuid(*r), histo = Inspector::HistoUuid(*r);
        oUndo.Do([&] { Inspector::UpdateRecord(ioTable, r, nullptr, uuid, histo); },
                 [&ioTable, r, object, uuid, histo] {
                   Inspector::UpdateRecord(ioTable, r, object, uuid, histo);
                 });
      } else {
        oUndo.Do([&] { Inspector::SetObject(*r, nullptr); },
                 [r, object] { Inspector::SetObject(*r, object); });
      }
      return d;
    }
    case 7: {  // keys that hash elsewhere or do not reduce
      Record* r = Pick(live, pick);
      if (!r) break;
      _SEQUENCE_octet& uuid = Inspector::MutableUuid(*r);
      switch ((form >> 1) % 5) {
        case 0:
          if (Inspector::HashSize(ioTable) > 1) {
            _SEQUENCE_octet moved = uuid;
            // One more or one less in the word sum: another chain.
            moved[0] = static_cast<unsigned char>(moved[0] < 255 ? moved[0] + 1 : moved[0] - 1);
            Key(oUndo, uuid, moved);
            break;
          }
          [[fallthrough]];
        case 1: {
          // Short keys, one or two records of a chain alike.
          const _SEQUENCE_octet key = Short(form >> 3);
          Record* other = Next(*r, false);
          Key(oUndo, uuid, key);
          if (other && (form & 0x80)) {
            _SEQUENCE_octet otherKey = key;
            if ((form & 0x40) && key.length()) otherKey[0] = static_cast<unsigned char>(key[0] + 1);
            Key(oUndo, Inspector::MutableUuid(*other), otherKey);
          }
          break;
        }
        case 3:
          // A composite name around the record's own UUID (no second
          // component): it reduces to the UUID, so is no reduced key.
          Key(oUndo, uuid, Composite(uuid, {}, Text("third")));
          break;
        case 2: {
          _SEQUENCE_octet longer = uuid;
          longer.length(uuid.length() + 3);
          Key(oUndo, uuid, longer);
          break;
        }
        default:
          Key(oUndo, Inspector::MutableHistoUuid(*r), Short(form >> 3));
          break;
      }
      return d;
    }
    case 8: {  // the free list: a cycle, a link to no record, live records
      d.dump_ = true;
      d.freeListOff_ = true;
      if (free.empty()) {
        if (live.empty()) break;
        Record* r = Pick(live, pick);
        oUndo.Do([&] { Inspector::SetFirstFreeRecord(ioTable, r); },
                 [&ioTable] { Inspector::SetFirstFreeRecord(ioTable, nullptr); });
        return d;
      }
      Record* last = free.back();
      const unsigned how = (form >> 1) % 4;
      if (how == 3) {
        d.dump_ = false;
        Record* kept = free.front();
        oUndo.Do([&] { Inspector::SetFirstFreeRecord(ioTable, Outside()); },
                 [&ioTable, kept] { Inspector::SetFirstFreeRecord(ioTable, kept); });
      } else if (how == 1) {
        d.dump_ = false;
        Link(oUndo, *last, false, true, (form & 8) ? Outside() : Inside(free.front()));
      } else if (how == 2 && !live.empty()) {
        Link(oUndo, *last, false, true, Pick(live, pick));
        d.expect_ = PlaceText(ioTable, Pick(live, pick)) + " is live but on the free list";
      } else {
        Link(oUndo, *last, false, true, Pick(free, pick));
        d.expect_ = "free list: " + PlaceText(ioTable, Pick(free, pick)) + " met twice (cycle)";
      }
      return d;
    }
    case 9: {  // free records left off the free list
      if (free.empty()) break;
      d.dump_ = true;
      d.freeListOff_ = true;
      if ((form & 4) && free.size() >= 2) {
        // On the list still, but its previous link names a free record that
        // does not lead to it: itself.
        d.freeListOff_ = false;
        Record* f = free[1 + pick % (free.size() - 1)];
        Link(oUndo, *f, false, false, f);
        return d;
      }
      Record* rest = free.size() > 1 && (form & 2) ? free[1 + pick % (free.size() - 1)] : nullptr;
      Record* kept = free.front();
      d.expect_ = PlaceText(ioTable, kept) + " is free but not on the free list";
      oUndo.Do([&] { Inspector::SetFirstFreeRecord(ioTable, rest); },
               [&ioTable, kept] { Inspector::SetFirstFreeRecord(ioTable, kept); });
      return d;
    }
    case 10: {  // a free record that keeps a key, history links or a type
      Record* f = Pick(free, pick);
      if (!f) break;
      d.dump_ = true;
      const std::string place = PlaceText(ioTable, f);
      switch ((form >> 1) % 6) {
        case 0:
          Key(oUndo, Inspector::MutableUuid(*f), Uuid(7));
          d.expect_ = place + " is free but keeps a key";
          break;
        case 1:
          Key(oUndo, Inspector::MutableHistoUuid(*f), Uuid(7));
          d.expect_ = place + " is free but keeps a key";
          break;
        case 2:
          Link(oUndo, *f, true, true, f);
          d.expect_ = place + " is free but keeps history links";
          break;
        case 3:
          Link(oUndo, *f, true, false, live.empty() ? f : Pick(live, form));
          d.expect_ = place + " is free but keeps history links";
          break;
        case 4:
          StoredType(oUndo, *f, "X");
          d.expect_ = place + " is free but typed \"X\"";
          break;
        default: {
          // Longer than a line's inline room; a second free record, checked
          // after it, longer again, so that the line's room grows twice.
          std::vector<Record*> checked;
          for (Record* r : Records(ioTable, false))
            if (checked.size() < 2) checked.push_back(r);
          StoredType(oUndo, *checked[0], std::string(300 + form, 't'));
          if (checked.size() > 1) StoredType(oUndo, *checked[1], std::string(900 + form, 'u'));
          break;
        }
      }
      return d;
    }
    case 11: {  // a live record in no chain of one index
      Record* r = Pick(live, pick);
      if (!r) break;
      Unchain(ioTable, *r, history, oUndo);
      d.expect_ =
          PlaceText(ioTable, r) + " is live but in no " + (history ? "history" : "UUID") + " chain";
      return d;
    }
    default:  // a head array missing
      d.statistics_ = false;
      HeadArrayMissing(ioTable, history, oUndo);
      return d;
  }
  return Damage();
}

namespace {

// The position of every record of the directory, live or free.
std::vector<std::uint32_t> Positions(const BucketDirectory& iD, bool iLive) {
  std::vector<std::uint32_t> all;
  for (std::uint32_t o = 0; o < iD.BucketCount(); ++o) {
    const qelpdmtos::BucketEntry& e = iD.Entry(o);
    const std::uint32_t n = iD.RecordsIn(o);
    for (std::uint32_t i = 0; i < n; ++i)
      if ((e.records_[i].GetObject() != nullptr) == iLive)
        all.push_back(o << qelpdmtos::kIndexBits | i);
  }
  return all;
}

std::uint32_t PickPosition(const std::vector<std::uint32_t>& iFrom, unsigned iPick) {
  return iFrom[iPick % iFrom.size()];
}

// Slot iSlot of iTable given iValue, its tag following.
void SetSlot(SlotTable& ioTable, std::uint32_t iSlot, std::uint64_t iValue, Undo& oUndo) {
  oUndo.Set(Access::SlotWord(ioTable, iSlot), iValue);
  const std::uint32_t capacity = ioTable.Capacity();
  for (std::uint32_t t = iSlot; t < capacity + 8; t += capacity) {
    oUndo.Set(Access::Tags(ioTable)[t], SlotTable::TagOfSlot(iValue));
  }
}

// A slot of one index damaged: a position of no record, a fingerprint of
// another key, a free record, an entry moved past an empty slot, or a tag
// that is not its slot's.
bool DamageSlot(const BucketDirectory& iD, SlotTable& ioTable, unsigned iPick, unsigned iForm,
                Undo& oUndo) {
  std::vector<std::uint32_t> used;
  for (std::uint32_t s = 0; s < ioTable.Capacity(); ++s)
    if (!SlotTable::Empty(ioTable.SlotAt(s))) used.push_back(s);
  if (used.empty()) return false;
  const std::uint32_t s = used[iPick % used.size()];
  const std::uint64_t slot = ioTable.SlotAt(s);
  const std::uint32_t fp = SlotTable::FingerprintOf(slot);
  const std::uint32_t p = SlotTable::PositionOf(slot);
  const std::uint32_t ordinal = p >> qelpdmtos::kIndexBits;
  // A slot of no record, with its key's fingerprint (the checker must not
  // look the key up through it) or another.
  const std::uint32_t stray = fp ^ 1;
  switch (iForm % 6) {
    case 0:
      SetSlot(ioTable, s, SlotTable::Make(fp, iD.BucketCount() << qelpdmtos::kIndexBits), oUndo);
      return true;
    case 1: {
      const std::uint32_t n = iD.RecordsIn(ordinal);
      SetSlot(ioTable, s, SlotTable::Make(stray, ordinal << qelpdmtos::kIndexBits | n), oUndo);
      return true;
    }
    case 2: {
      const std::vector<std::uint32_t> free = Positions(iD, false);
      if (!free.empty()) {
        SetSlot(ioTable, s, SlotTable::Make(fp, PickPosition(free, iPick)), oUndo);
        return true;
      }
      break;
    }
    case 3: {
      // Moved to an empty slot that a probe from its home never reaches.
      std::uint32_t end = ioTable.Home(fp);
      while (!SlotTable::Empty(ioTable.SlotAt(end))) end = ioTable.After(end);
      for (std::uint32_t to = ioTable.After(end); to != end; to = ioTable.After(to)) {
        if (!SlotTable::Empty(ioTable.SlotAt(to))) continue;
        SetSlot(ioTable, s, 0, oUndo);
        SetSlot(ioTable, to, slot, oUndo);
        return true;
      }
      break;
    }
    case 4:
      // Lookups read the tag first: the entry is hidden (or, for 0, the run
      // cut short).
      oUndo.Set(Access::Tags(ioTable)[s],
                static_cast<std::uint8_t>(ioTable.TagAt(s) ^ (1u << (iPick % 8))));
      return true;
    default:
      break;
  }
  SetSlot(ioTable, s, slot ^ (std::uint64_t(1) << 32), oUndo);
  return true;
}

// Two live records of one UUID chain, the one nearer the head given the
// other's key: the index names the other, the walk finds the nearer first.
bool RepeatedKey(QELPDMTOSManager& ioTable, unsigned iPick, Undo& oUndo) {
  std::vector<Record*> heads;
  for (int h = 0; h < Inspector::HashSize(ioTable); ++h) {
    Record* r = Inspector::FirstInUuidCell(ioTable, h);
    if (r && r->GetNextInUuidCell()) heads.push_back(r);
  }
  Record* nearer = Pick(heads, iPick);
  if (!nearer) return false;
  // A record further on of another key (a private re-key may have given
  // them one already).
  Record* further = nullptr;
  unsigned skip = (iPick >> 4) % 4;
  for (Record* r = nearer->GetNextInUuidCell(); r; r = r->GetNextInUuidCell()) {
    if (Inspector::Uuid(*r) == Inspector::Uuid(*nearer)) continue;
    further = r;
    if (skip-- == 0) break;
  }
  if (!further) return false;
  Key(oUndo, Inspector::MutableUuid(*nearer), Inspector::Uuid(*further));
  return true;
}

// The group links of one record damaged; false when no record fits the form.
bool DamageGroupLinks(const BucketDirectory& iD, unsigned iPick, unsigned iForm, Undo& oUndo) {
  const std::vector<std::uint32_t> live = Positions(iD, true);
  const std::vector<std::uint32_t> free = Positions(iD, false);
  for (unsigned k = 0; k < 6; ++k) {
    const unsigned how = (iForm + k) % 6;
    if (how == 0) {
      if (free.empty()) continue;
      qelpdmtos::GroupLink& link = qelpdmtos::GroupLinks::At(iD, PickPosition(free, iPick));
      oUndo.Set((iForm & 0x40) ? link.prev_ : link.next_, 1u);
      return true;
    }
    if (live.empty()) return false;
    for (std::size_t n = 0; n < live.size(); ++n) {
      const std::uint32_t p = live[(iPick + n) % live.size()];
      qelpdmtos::GroupLink& link = qelpdmtos::GroupLinks::At(iD, p);
      switch (how) {
        case 1:  // the next one no longer links back
          if (!link.next_) continue;
          oUndo.Set(qelpdmtos::GroupLinks::At(iD, link.next_ - 1).prev_, 0u);
          return true;
        case 2: {  // a group cut after its newest record, or led astray both ways
          if (link.prev_ || !link.next_) continue;
          const std::uint32_t other = live[(iPick + n + 1) % live.size()];
          if ((iForm & 0x40) && other != p && other + 1 != link.next_) {
            oUndo.Set(qelpdmtos::GroupLinks::At(iD, other).prev_, p + 1);
            oUndo.Set(link.next_, other + 1);
          } else {
            oUndo.Set(link.next_, 0u);
          }
          return true;
        }
        case 3: {  // the oldest of a group leads on to another record, or to none
          if (link.next_ || live.size() < 2) continue;
          const std::uint32_t other = live[(iPick + n + 1) % live.size()];
          oUndo.Set(link.next_,
                    (iForm & 0x40) ? (iD.BucketCount() << qelpdmtos::kIndexBits) + 1 : other + 1);
          return true;
        }
        case 4:  // a record past the newest taken for the newest
          if (!link.prev_) continue;
          oUndo.Set(link.prev_, 0u);
          return true;
        default:  // the newest given a newer one
          if (link.prev_) continue;
          oUndo.Set(link.prev_, p + 1);
          return true;
      }
    }
  }
  return false;
}

}  // namespace

bool IndexesUsable(const QELPDMTOSManager& iTable) {
  const SideIndexes* a = Access::Of(iTable);
  return a && a->Usable(iTable);
}

Damage DamageIndexes(QELPDMTOSManager& ioTable, unsigned iKind, Reader& ioInput, Undo& oUndo) {
  const unsigned pick = ioInput.Byte(), form = ioInput.Byte();
  SideIndexes* a = Access::Of(ioTable);
  if (!a) return Damage();
  BucketDirectory& directory = Access::Directory(*a);
  if (!a->Usable(ioTable) || directory.BucketCount() == 0) return Damage();
  Damage d;
  d.done_ = true;
  d.indexes_ = true;
  const std::uint32_t count = directory.BucketCount();
  qelpdmtos::BucketEntry* const entries = Access::Entries(directory);
  qelpdmtos::AddressEntry* const byAddress = Access::ByAddress(directory);
  const std::uint32_t k = pick % count;
  switch (iKind % 8) {
    case 0:
      oUndo.Set(Access::BucketCount(directory), count + 1);
      return d;
    case 1:
      if (form & 1) {
        oUndo.Set(entries[k].records_, entries[k].records_ + 1);
      } else {
        oUndo.Set(entries[k].end_, entries[k].end_ - sizeof(Record));
      }
      return d;
    case 2:
      if (!a->GroupsBuilt()) break;
      oUndo.Set(entries[k].links_, nullptr);
      return d;
    case 3:
      if (count >= 2 && (form & 1)) {
        const qelpdmtos::AddressEntry first = byAddress[0];
        oUndo.Set(byAddress[0], byAddress[1]);
        oUndo.Set(byAddress[1], first);
      } else if (form & 2) {
        oUndo.Set(byAddress[k].ordinal_, count);
      } else {
        oUndo.Set(byAddress[k].begin_, byAddress[k].begin_ + 8);
      }
      return d;
    case 4: {
      const bool groups = (form & 1) ? a->GroupsBuilt() : !a->UuidBuilt();
      if (!(groups ? a->GroupsBuilt() : a->UuidBuilt())) break;
      SlotTable& t = groups ? Access::GroupSlots(*a) : Access::UuidSlots(*a);
      if (!DamageSlot(directory, t, pick, form >> 1, oUndo)) break;
      return d;
    }
    case 5: {
      const bool groups = (form & 1) ? a->GroupsBuilt() : !a->UuidBuilt();
      if (!(groups ? a->GroupsBuilt() : a->UuidBuilt())) break;
      SlotTable& t = groups ? Access::GroupSlots(*a) : Access::UuidSlots(*a);
      oUndo.Set(Access::Count(t), t.Count() + 1 + form % 3);
      return d;
    }
    case 6:
      if (!a->UuidBuilt() || !RepeatedKey(ioTable, pick, oUndo)) break;
      return d;
    default:
      if (!a->GroupsBuilt() || !DamageGroupLinks(directory, pick, form, oUndo)) break;
      return d;
  }
  oUndo.Run();
  return Damage();
}

bool UnsettleIndexes(QELPDMTOSManager& ioTable, unsigned iHow) {
  SideIndexes* a = Access::Of(ioTable);
  if (!a) return false;
  if (iHow & 1) {
    Access::HashSize(Access::Directory(*a)) = -1;  // no chain count a table has
  } else {
    Access::Newest(Access::Directory(*a)) = nullptr;
  }
  return true;
}

}  // namespace tablefuzz
