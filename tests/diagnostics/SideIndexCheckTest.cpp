// The check of the side indexes beside the chains (diagnostics/SideIndexCheck.h), as
// the whole-table checker runs it: silent on a sound table, and for each way
// the bucket directory, the slots of either index or the group links can be
// damaged, exactly the lines that name the damage, with or without a sink.
//
// The table: four records a bucket, nine records in three buckets, so that
// the indexes are on (past kDefaultFromBuckets) and the directory has
// several entries to put out of order. b and c share a history key (c the
// newer, heading the group), d has one of its own, f is a free record. Each
// case damages the side indexes' arrays by hand (IndexTestAccess.h), checks the findings, then
// puts every array back as it was and checks the table is sound again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "IndexTestAccess.h"
#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"
#include "diagnostics/SideIndexCheck.h"
#include "index/GroupLinks.h"
#include "index/SideIndexes.h"
#include "index/SlotHash.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;
using Access = qelpdmtos::IndexTestAccess;
using qelpdmtos::AddressEntry;
using qelpdmtos::BucketDirectory;
using qelpdmtos::BucketEntry;
using qelpdmtos::GroupLink;
using qelpdmtos::SideIndexes;
using qelpdmtos::SlotTable;

constexpr int kChains = 4;  // records per bucket
constexpr std::uint32_t kLive = 9;

// Everything of the side indexes a case may damage, to be put back.
class Saved {
 public:
  explicit Saved(SideIndexes& ioA)
      : bucketCount_(Access::BucketCount(Access::Directory(ioA))),
        entries_(Entries(ioA), Entries(ioA) + ioA.Directory().Capacity()),
        byAddress_(Access::ByAddress(Access::Directory(ioA)),
                   Access::ByAddress(Access::Directory(ioA)) + ioA.Directory().Capacity()),
        // The slots and their tags: the whole block.
        uuid_(Block(Access::UuidSlots(ioA))),
        groups_(Block(Access::GroupSlots(ioA))),
        uuidCount_(ioA.UuidSlots().Count()),
        groupCount_(ioA.GroupSlots().Count()) {
    for (std::uint32_t o = 0; o < bucketCount_; ++o) {
      const BucketEntry& e = entries_[o];
      links_.emplace_back(e.links_, e.links_ + (e.end_ - e.begin_) / sizeof(Record));
    }
  }
  void Restore(SideIndexes& ioA) const {
    BucketDirectory& d = Access::Directory(ioA);
    Access::BucketCount(d) = bucketCount_;
    std::copy(entries_.begin(), entries_.end(), Access::Entries(d));
    std::copy(byAddress_.begin(), byAddress_.end(), Access::ByAddress(d));
    std::copy(uuid_.begin(), uuid_.end(), Access::Slots(Access::UuidSlots(ioA)));
    std::copy(groups_.begin(), groups_.end(), Access::Slots(Access::GroupSlots(ioA)));
    Access::Count(Access::UuidSlots(ioA)) = uuidCount_;
    Access::Count(Access::GroupSlots(ioA)) = groupCount_;
    for (std::uint32_t o = 0; o < bucketCount_; ++o)
      std::copy(links_[o].begin(), links_[o].end(), Access::Entries(d)[o].links_);
  }

 private:
  std::uint32_t bucketCount_;
  std::vector<BucketEntry> entries_;
  std::vector<AddressEntry> byAddress_;
  std::vector<std::uint64_t> uuid_, groups_;
  std::uint32_t uuidCount_, groupCount_;
  std::vector<std::vector<GroupLink>> links_;

  static BucketEntry* Entries(SideIndexes& ioA) { return Access::Entries(Access::Directory(ioA)); }
  static std::vector<std::uint64_t> Block(SlotTable& ioTable) {
    return {Access::Slots(ioTable), Access::Slots(ioTable) + Access::Words(ioTable)};
  }
};

class SideIndexCheckTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  void SetUp() override {
    Inspector::SetHashSize(Tos(), kChains);
    for (std::uint32_t i = 1; i <= kLive; ++i) {
      const _SEQUENCE_octet history = i <= 2 ? Uuid(100) : Uuid(100 + i);
      ASSERT_EQ(Tos().Append(Uuid(i), history, Object("o" + std::to_string(i)).Unknown(), "T"),
                S_OK);
      live_.push_back(Inspector::RetrieveRecordByUuid(Tos(), Uuid(i)));
    }
    a_ = Access::Of(Tos());
    ASSERT_NE(a_, nullptr);
    ASSERT_TRUE(a_->UuidOn(Tos()));
    ASSERT_TRUE(a_->GroupsOn(Tos()));
    ASSERT_EQ(a_->Directory().BucketCount(), 3u);
    b_ = live_[0];
    c_ = live_[1];
    d_ = live_[2];
    f_ = Inspector::FirstFreeRecord(Tos());
    ASSERT_NE(f_, nullptr);
    // The checker visits records by position: the expected lines follow it.
    ASSERT_LT(Pos(b_), Pos(c_));
    ASSERT_EQ(Link(c_).next_, Pos(b_) + 1) << "c heads the group of b";
  }

  std::uint32_t Pos(const Record* iRecord) const {
    const long long p = a_->PositionOf(iRecord);
    EXPECT_GE(p, 0);
    return static_cast<std::uint32_t>(p);
  }
  // A record's place as the findings name it.
  std::string At(std::uint32_t iPosition) const {
    return "bucket ordinal " + std::to_string(iPosition >> qelpdmtos::kIndexBits) + " record " +
           std::to_string(iPosition & qelpdmtos::kIndexMask);
  }
  std::string At(const Record* iRecord) const { return At(Pos(iRecord)); }
  GroupLink& Link(const Record* iRecord) const {
    return qelpdmtos::GroupLinks::At(a_->Directory(), Pos(iRecord));
  }

  // The slot of iTable naming iRecord.
  std::uint32_t SlotOf(const SlotTable& iTable, const Record* iRecord) const {
    for (std::uint32_t s = 0; s < iTable.Capacity(); ++s)
      if (!SlotTable::Empty(iTable.SlotAt(s)) &&
          SlotTable::PositionOf(iTable.SlotAt(s)) == Pos(iRecord))
        return s;
    ADD_FAILURE() << "no slot names " << At(iRecord);
    return 0;
  }
  std::uint32_t FirstEmpty(const SlotTable& iTable) const {
    for (std::uint32_t s = 0; s < iTable.Capacity(); ++s)
      if (SlotTable::Empty(iTable.SlotAt(s))) return s;
    ADD_FAILURE() << "no empty slot";
    return 0;
  }
  // A fingerprint of no live record's key: a slot holding it is passed over
  // by every lookup.
  std::uint32_t ForeignFingerprint() const {
    for (std::uint32_t fp = 0x5EED0000u;; ++fp) {
      bool taken = false;
      for (const Record* r : live_) {
        for (const _SEQUENCE_octet* key : {&Inspector::Uuid(*r), &Inspector::HistoUuid(*r)})
          taken =
              taken || qelpdmtos::Fingerprint(qelpdmtos::KeyHash(key->data(), key->length())) == fp;
      }
      if (!taken) return fp;
    }
  }

  std::vector<Record*> live_;
  SideIndexes* a_ = nullptr;
  Record* b_ = nullptr;  // the older record of the group of two
  Record* c_ = nullptr;  // the newer, heading that group
  Record* d_ = nullptr;  // alone in its group
  Record* f_ = nullptr;  // free
};

std::string Line(const std::string& iText) { return "acceleration: " + iText; }

TEST_F(SideIndexCheckTest, EachDamageOfTheIndexesIsItsOwnLines) {
  ASSERT_EQ(TableFindings(Tos()), std::vector<std::string>());
  SideIndexes& a = *a_;
  BucketDirectory& directory = Access::Directory(a);
  SlotTable& uuid = Access::UuidSlots(a);
  SlotTable& groups = Access::GroupSlots(a);
  std::uint32_t& bucketCount = Access::BucketCount(directory);
  BucketEntry* const entries = Access::Entries(directory);
  AddressEntry* const byAddress = Access::ByAddress(directory);
  std::uint8_t* const uuidTags = Access::Tags(uuid);
  std::uint8_t* const groupTags = Access::Tags(groups);
  const std::uint32_t bucketSize = kChains;
  const std::uint32_t pastBuckets = bucketCount << qelpdmtos::kIndexBits;
  const std::string liveText = std::to_string(kLive);
  const std::string uuidHolds =
      "UUID index counts " + std::to_string(uuid.Count()) + " entries, holds ";
  const std::uint32_t empty = FirstEmpty(uuid);
  const std::uint32_t foreign = ForeignFingerprint();
  // A live record whose UUID slot is followed by an empty slot, and one whose
  // home is preceded by an empty slot.
  Record* beforeEmpty = nullptr;
  Record* afterEmpty = nullptr;
  for (Record* r : live_) {
    const std::uint32_t s = SlotOf(uuid, r);
    if (!beforeEmpty && SlotTable::Empty(uuid.SlotAt(uuid.After(s)))) beforeEmpty = r;
    const std::uint32_t home = uuid.Home(SlotTable::FingerprintOf(uuid.SlotAt(s)));
    if (!afterEmpty &&
        SlotTable::Empty(uuid.SlotAt((home + uuid.Capacity() - 1) % uuid.Capacity())))
      afterEmpty = r;
  }
  ASSERT_NE(beforeEmpty, nullptr);
  ASSERT_NE(afterEmpty, nullptr);
  const std::uint32_t beforeSlot = SlotOf(uuid, beforeEmpty);

  struct Case {
    const char* name;
    std::function<void()> damage;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // ---- The directory ----
      {"a bucket missing from the directory",
       [&] { --bucketCount; },
       {Line("the directory lists 2 buckets of 3")}},
      {"an entry naming another bucket's records",
       [&] { entries[0].records_ = entries[1].records_; },
       {Line("directory entry 0 is not its bucket")}},
      {"an entry one record short",
       [&] { entries[0].end_ -= sizeof(Record); },
       {Line("directory entry 0 is not its bucket")}},
      {"a bucket without group links",
       [&] { entries[1].links_ = nullptr; },
       {Line("bucket ordinal 1 has no links")}},
      {"an address entry naming an ordinal past the buckets (the unused entry there alike)",
       [&] {
         entries[bucketCount] = entries[byAddress[0].ordinal_];
         byAddress[0].ordinal_ = bucketCount;
       },
       {Line("the address order of the directory is broken at 0")}},
      {"an address entry not at its bucket's address",
       [&] { byAddress[0].begin_ -= 1; },
       {Line("the address order of the directory is broken at 0")}},
      {"two address entries of one bucket",
       [&] { byAddress[1] = byAddress[0]; },
       {Line("the address order of the directory is broken at 1")}},
      {"two address entries out of order",
       [&] { std::swap(byAddress[0], byAddress[1]); },
       {Line("the address order of the directory is broken at 1")}},
      // ---- The UUID slot table's slots ----
      {"a slot naming the record past a bucket's last",
       [&] { uuid.Put(empty, SlotTable::Make(foreign, bucketSize)); },
       {Line("UUID index slot " + std::to_string(empty) + " names no record"),
        Line(uuidHolds + std::to_string(uuid.Count() + 1))}},
      {"a slot naming a bucket past the directory's (the unused entry there alike)",
       [&] {
         entries[bucketCount] = entries[0];
         uuid.Put(empty, SlotTable::Make(foreign, pastBuckets));
       },
       {Line("UUID index slot " + std::to_string(empty) + " names no record"),
        Line(uuidHolds + std::to_string(uuid.Count() + 1))}},
      {"a slot naming a free record",
       [&] { uuid.Put(empty, SlotTable::Make(foreign, Pos(f_))); },
       {Line("UUID index slot " + std::to_string(empty) + " names the free " + At(f_)),
        Line(uuidHolds + std::to_string(uuid.Count() + 1))}},
      {"a slot with another fingerprint",
       [&] {
         const std::uint32_t s = SlotOf(uuid, d_);
         uuid.Put(s, uuid.SlotAt(s) ^ 1ull << 32, uuid.ObjectAt(s));
       },
       {Line("UUID index slot " + std::to_string(SlotOf(uuid, d_)) +
             " does not hold the fingerprint of " + At(d_)),
        Line("UUID index answers nothing for the key of " + At(d_))}},
      {"an entry moved past an empty slot",
       [&] {
         uuid.Put(uuid.After(beforeSlot), uuid.SlotAt(beforeSlot), uuid.ObjectAt(beforeSlot));
         uuid.Put(beforeSlot, 0);
       },
       {Line("UUID index slot " + std::to_string(uuid.After(beforeSlot)) +
             " lies past an empty slot"),
        Line("UUID index answers nothing for the key of " + At(beforeEmpty))}},
      // A hit hands out the object beside the slot, not the record's.
      {"a slot holding another record's object",
       [&] { uuid.SetObject(SlotOf(uuid, d_), c_->GetObject()); },
       {Line("UUID index slot " + std::to_string(SlotOf(uuid, d_)) +
             " holds another object than " + At(d_))}},
      // Lookups read the tags before the slots.
      {"a slot whose tag is another's",
       [&] { uuidTags[SlotOf(uuid, d_)] ^= 0x40; },
       {Line("UUID index slot " + std::to_string(SlotOf(uuid, d_)) + " has the tag " +
             std::to_string(SlotTable::TagOfSlot(uuid.SlotAt(SlotOf(uuid, d_))) ^ 0x40) +
             ", not " + std::to_string(SlotTable::TagOfSlot(uuid.SlotAt(SlotOf(uuid, d_))))),
        Line("UUID index answers nothing for the key of " + At(d_))}},
      {"an empty slot with a tag",
       [&] { uuidTags[empty] = 7; },
       {Line("UUID index slot " + std::to_string(empty) + " has the tag 7, not 0")}},
      // No empty slot left: every copy is reached, the farthest one slot
      // before its home.
      {"every empty slot filled with one entry",
       [&] {
         const std::uint32_t from = SlotOf(uuid, afterEmpty);
         for (std::uint32_t s = 0; s < uuid.Capacity(); ++s)
           if (SlotTable::Empty(uuid.SlotAt(s))) uuid.Put(s, uuid.SlotAt(from), uuid.ObjectAt(from));
       },
       {Line(uuidHolds + std::to_string(uuid.Capacity()))}},
      // ---- The group slot table's slots ----
      {"a group slot with another fingerprint",
       [&] { groups.Put(SlotOf(groups, c_), groups.SlotAt(SlotOf(groups, c_)) ^ 1ull << 32); },
       {Line("group index slot " + std::to_string(SlotOf(groups, c_)) +
             " does not hold the fingerprint of " + At(c_)),
        Line("the group index does not name " + At(c_) + ", first of its group")}},
      {"a group slot whose tag marks it empty",
       [&] { groupTags[SlotOf(groups, c_)] = 0; },
       {Line("group index slot " + std::to_string(SlotOf(groups, c_)) + " has the tag 0, not " +
             std::to_string(SlotTable::TagOfSlot(groups.SlotAt(SlotOf(groups, c_))))),
        Line("the group index does not name " + At(c_) + ", first of its group")}},
      {"a group slot naming the older record of its group",
       [&] {
         const std::uint32_t s = SlotOf(groups, c_);
         groups.Put(s, SlotTable::Make(SlotTable::FingerprintOf(groups.SlotAt(s)), Pos(b_)));
       },
       {Line("the group index does not name " + At(c_) + ", first of its group")}},
      // ---- The group links ----
      {"a free record linked to an older one",
       [&] { Link(f_).next_ = Pos(c_) + 1; },
       {Line("the free " + At(f_) + " has group links")}},
      {"a free record linked to a newer one",
       [&] { Link(f_).prev_ = Pos(c_) + 1; },
       {Line("the free " + At(f_) + " has group links")}},
      {"a link to a bucket past the directory's",
       [&] { Link(c_).next_ = pastBuckets + 1; },
       {Line("the group link after " + At(c_) + " does not link back"),
        Line("the groups hold 7 of " + liveText + " live records")}},
      {"a link not linked back",
       [&] { Link(b_).prev_ = 0; },
       {Line("the group index does not name " + At(b_) + ", first of its group"),
        Line("the group of " + At(b_) + " does not begin with the first of its key in the chain"),
        Line("the group link after " + At(c_) + " does not link back"),
        Line("the groups hold 8 of " + liveText + " live records")}},
      {"a group skipping its older record for another group's",
       [&] {
         Link(c_).next_ = Pos(d_) + 1;
         Link(d_).prev_ = Pos(c_) + 1;
       },
       {Line("the group of " + At(c_) + " leaves its chain's order after " + At(c_)),
        Line("the groups hold 7 of " + liveText + " live records")}},
      {"a group running on into another group",
       [&] {
         Link(b_).next_ = Pos(d_) + 1;
         Link(d_).prev_ = Pos(b_) + 1;
       },
       {Line("the group of " + At(c_) + " runs past its chain's records"),
        Line("the groups hold 8 of " + liveText + " live records")}},
  };

  const Saved saved(a);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    tc.damage();
    EXPECT_EQ(TableFindings(Tos()), tc.lines);
    EXPECT_EQ(qelpdmtos::CheckSideIndexes(Tos(), nullptr, nullptr),
              static_cast<int>(tc.lines.size()));
    saved.Restore(a);
    EXPECT_EQ(TableFindings(Tos()), std::vector<std::string>());
  }
}

}  // namespace
