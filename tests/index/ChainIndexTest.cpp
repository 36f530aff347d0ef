// The dual-chain index: pushing records at chain heads, unlinking them,
// re-keying them and finding them by UUID and by history key.
//
// Records come from the manager's own free list (GetNextFreeRecord, Init,
// Append) so that the whole-table checker can vouch for the table after each
// change. Collisions are forced with keys of equal word sums.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELFrameworkFaults.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

// Sixteen octets whose word sum does not depend on i (0 <= i < 64): keys of
// one family share a chain in both indexes, distinct i give distinct keys.
// Families differ by iFamily, which lands them in different chains.
_SEQUENCE_octet ChainKey(int i, int iFamily = 0) {
  return Octets({i, 0, 0, 0, 64 - i, 0, 0, 0, 0x5A, iFamily, 0, 0, 0x33, 0, 0, 0x11});
}

// One of the two indexes, seen through the inspector and the record's getters.
struct Index {
  const char* name;
  Record* (*head)(const QELPDMTOSManager&, int);
  Record* (Record::*next)() const;
  Record* (Record::*prev)() const;
  int (*hash)(const QELPDMTOSManager&, const _SEQUENCE_octet&);
  const _SEQUENCE_octet& (*key)(const Record&);
};
const Index kUuidIndex = {"uuid",
                          &Inspector::FirstInUuidCell,
                          &Record::GetNextInUuidCell,
                          &Record::GetPrevInUuidCell,
                          &Inspector::HashFunction,
                          &Inspector::Uuid};
const Index kHistoIndex = {"history",
                           &Inspector::FirstInHistoUuidCell,
                           &Record::GetNextInHistoUuidCell,
                           &Record::GetPrevInHistoUuidCell,
                           &Inspector::FullHashFunction,
                           &Inspector::HistoUuid};

class ChainIndexTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  // A live record linked into both indexes, the way registration does it.
  Record* Link(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHisto, FakeObject& iObject) {
    Record* r = nullptr;
    EXPECT_EQ(Inspector::GetNextFreeRecord(Tos(), r), S_OK);
    if (!r) return nullptr;
    EXPECT_EQ(Inspector::Init(*r, iUuid, iHisto, iObject.Unknown(), "ArvexReference"), S_OK);
    Inspector::Append(Tos(), r);
    return r;
  }

  // The chain of iKey's chain number in one index, head first. Checks on the
  // way that each record's previous link is the one before it.
  std::vector<Record*> Chain(const Index& iIndex, const _SEQUENCE_octet& iKey) {
    std::vector<Record*> chain;
    Record* before = nullptr;
    for (Record* r = iIndex.head(Tos(), iIndex.hash(Tos(), iKey)); r && chain.size() < 100;
         r = (r->*iIndex.next)()) {
      EXPECT_EQ((r->*iIndex.prev)(), before) << iIndex.name << " chain, place " << chain.size();
      chain.push_back(r);
      before = r;
    }
    return chain;
  }

  std::string TableFaults() {
    std::string all;
    for (const std::string& f : TableFindings(Tos())) all += f + "\n";
    return all;
  }
};

TEST_F(ChainIndexTest, AppendPushesAtTheHeadOfBothChains) {
  Record* a = Link(ChainKey(1), ChainKey(11, 1), Object("a"));
  Record* b = Link(ChainKey(2), ChainKey(12, 1), Object("b"));
  Record* other = Link(ChainKey(3, 2), ChainKey(13, 3), Object("other"));
  Record* c = Link(ChainKey(4), ChainKey(14, 1), Object("c"));
  const std::vector<Record*> kNewestFirst = {c, b, a};
  EXPECT_EQ(Chain(kUuidIndex, ChainKey(1)), kNewestFirst);
  EXPECT_EQ(Chain(kHistoIndex, ChainKey(11, 1)), kNewestFirst);
  EXPECT_EQ(Chain(kUuidIndex, ChainKey(3, 2)), std::vector<Record*>{other});
  EXPECT_EQ(a->GetNextInUuidCell(), nullptr);
  EXPECT_EQ(a->GetNextInHistoUuidCell(), nullptr);
  for (Record* r : {a, b, c, other}) {
    EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), _SEQUENCE_octet(Inspector::Uuid(*r))), r);
  }
  EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), ChainKey(5)), nullptr);
  EXPECT_EQ(TableFaults(), "");
}

TEST_F(ChainIndexTest, NullRecordIsNothingToDo) {
  Record* a = Link(ChainKey(1), ChainKey(2), Object("a"));
  Record* none = nullptr;
  Inspector::Append(Tos(), nullptr);
  Inspector::Remove(Tos(), none);
  Inspector::UpdateRecord(Tos(), nullptr, Object("b").Unknown(), ChainKey(3), ChainKey(4));
  EXPECT_EQ(Chain(kUuidIndex, ChainKey(1)), std::vector<Record*>{a});
  EXPECT_EQ(TableFaults(), "");
}

TEST_F(ChainIndexTest, RemoveUnlinksFromEitherEndOrTheMiddle) {
  // One UUID chain d c b a; history chain H holds d b a, chain Z only c.
  const struct {
    const char* name;
    int removed;
    std::vector<int> uuidChain, histoChain, loneChain;
  } kCases[] = {
      {"tail of both", 0, {3, 2, 1}, {3, 1}, {2}},
      {"middle of both", 1, {3, 2, 0}, {3, 0}, {2}},
      {"middle of one, alone in the other", 2, {3, 1, 0}, {3, 1, 0}, {}},
      {"head of both", 3, {2, 1, 0}, {1, 0}, {2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QELPDMTOSManager& tos = Tos();
    std::vector<FakeObject*> objects;
    std::vector<Record*> records;
    for (int i = 0; i < 4; ++i) {
      objects.push_back(&Object("o" + std::to_string(i)));
      records.push_back(Link(ChainKey(i), i == 2 ? ChainKey(9, 5) : ChainKey(i, 4), *objects[i]));
    }
    auto pick = [&records](const std::vector<int>& iWhich) {
      std::vector<Record*> out;
      for (int i : iWhich) out.push_back(records[i]);
      return out;
    };
    Record* gone = records[c.removed];
    Record* ioRecord = gone;
    Inspector::Remove(tos, ioRecord);

    EXPECT_EQ(ioRecord, nullptr);
    EXPECT_EQ(Chain(kUuidIndex, ChainKey(0)), pick(c.uuidChain));
    EXPECT_EQ(Chain(kHistoIndex, ChainKey(0, 4)), pick(c.histoChain));
    EXPECT_EQ(Chain(kHistoIndex, ChainKey(9, 5)), pick(c.loneChain));
    EXPECT_EQ(Inspector::FirstFreeRecord(tos), gone);
    EXPECT_EQ(gone->GetObject(), nullptr);
    EXPECT_EQ(objects[c.removed]->RefCount(), 1);
    EXPECT_EQ(objects[c.removed]->CallCount("Release"), 1);
    EXPECT_STREQ(gone->GetType().ConvertToChar(), "DELETED");
    EXPECT_EQ(Inspector::RetrieveRecordByUuid(tos, ChainKey(c.removed)), nullptr);
    EXPECT_EQ(TableFaults(), "");
    table_.reset(new QELPDMTOSManager());
  }
}

TEST_F(ChainIndexTest, UnhashableKeysLiveInChainZero) {
  // Keys too short to hash, in both indexes.
  const _SEQUENCE_octet older = ::Run(8, 1), newer = ::Run(8, 2);
  Record* a = Link(older, older, Object("a"));
  Record* b = Link(newer, newer, Object("b"));
  ASSERT_EQ(Inspector::FirstInUuidCell(Tos(), 0), b);
  ASSERT_EQ(Inspector::FirstInHistoUuidCell(Tos(), 0), b);
  EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), older), a);
  EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), older, nullptr), a);
  log_.Clear();

  // Unlinking hashes a key only when the record heads its chain.
  Record* r = a;
  Inspector::Remove(Tos(), r);
  EXPECT_TRUE(log_.Entries().empty());
  r = b;
  Inspector::Remove(Tos(), r);
  EXPECT_EQ(log_.Entries(),
            (std::vector<std::string>{"Invalid input UUid in HashFunction",
                                      "ExtractUuidInLS FAILED for input SEQUENCE(octet) of "
                                      "QELPDMTOSManager::FullHashFunction",
                                      "Invalid input UUid in HashFunction"}));
  EXPECT_EQ(Inspector::FirstInUuidCell(Tos(), 0), nullptr);
  EXPECT_EQ(Inspector::FirstInHistoUuidCell(Tos(), 0), nullptr);
  EXPECT_EQ(TableFaults(), "");
}

TEST_F(ChainIndexTest, UpdateRecordWithEqualKeysMovesNothing) {
  FakeObject& bObject = Object("b");
  Record* a = Link(ChainKey(1), ChainKey(1, 1), Object("a"));
  Record* b = Link(ChainKey(2), ChainKey(2, 1), bObject);
  Record* c = Link(ChainKey(3), ChainKey(3, 1), Object("c"));
  bObject.ClearCalls();
  log_.Clear();
  // Other sequence objects with the same octets.
  const _SEQUENCE_octet uuid(Inspector::Uuid(*b)), histo(Inspector::HistoUuid(*b));
  Inspector::UpdateRecord(Tos(), b, bObject.Unknown(), uuid, histo);

  const std::vector<Record*> kUnchanged = {c, b, a};
  EXPECT_EQ(Chain(kUuidIndex, ChainKey(1)), kUnchanged);
  EXPECT_EQ(Chain(kHistoIndex, ChainKey(1, 1)), kUnchanged);
  EXPECT_TRUE(bObject.Calls().empty());
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_EQ(TableFaults(), "");
}

TEST_F(ChainIndexTest, ReKeyedRecordHeadsItsNewChain) {
  // a, b, c share one chain in both indexes (c b a); e heads another chain of
  // both. b, in the middle, gets a new key in one index.
  const struct {
    const char* name;
    const Index* index;
    bool sameChain;
  } kCases[] = {
      {"uuid, to another chain", &kUuidIndex, false},
      {"uuid, within the same chain", &kUuidIndex, true},
      {"history, to another chain", &kHistoIndex, false},
      {"history, within the same chain", &kHistoIndex, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool uuidMoves = c.index == &kUuidIndex;
    Record* ra = Link(ChainKey(1), ChainKey(1), Object("a"));
    Record* rb = Link(ChainKey(2), ChainKey(2), Object("b"));
    Record* rc = Link(ChainKey(3), ChainKey(3), Object("c"));
    Record* re = Link(ChainKey(1, 7), ChainKey(1, 7), Object("e"));
    // A history key is kept as given: a name reducing into the chain.
    const _SEQUENCE_octet bare = c.sameChain ? ChainKey(9) : ChainKey(9, 7);
    const _SEQUENCE_octet newKey = uuidMoves ? bare : Composite(bare, {}, Text("t"));
    Inspector::UpdateRecord(Tos(), rb, rb->GetObject(), uuidMoves ? newKey : ChainKey(2),
                            uuidMoves ? ChainKey(2) : newKey);

    const Index& moved = *c.index;
    const Index& still = uuidMoves ? kHistoIndex : kUuidIndex;
    EXPECT_EQ(Hex(moved.key(*rb)), Hex(newKey));
    EXPECT_EQ((rb->*moved.prev)(), nullptr);
    if (c.sameChain) {
      EXPECT_EQ(Chain(moved, ChainKey(1)), (std::vector<Record*>{rb, rc, ra}));
      EXPECT_EQ(Chain(moved, ChainKey(1, 7)), std::vector<Record*>{re});
    } else {
      EXPECT_EQ(Chain(moved, ChainKey(1)), (std::vector<Record*>{rc, ra}));
      EXPECT_EQ(Chain(moved, ChainKey(1, 7)), (std::vector<Record*>{rb, re}));
    }
    EXPECT_EQ(Chain(still, ChainKey(1)), (std::vector<Record*>{rc, rb, ra}));
    if (uuidMoves) {
      EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), newKey), rb);
      EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), ChainKey(2)), nullptr);
    } else {
      EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), newKey, nullptr), rb);
      EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), ChainKey(2), nullptr), nullptr);
      EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), bare, nullptr), nullptr);
    }
    EXPECT_EQ(TableFaults(), "");

    // Its later removal leaves both chains whole.
    Inspector::Remove(Tos(), rb);
    EXPECT_EQ(Chain(kUuidIndex, ChainKey(1)), (std::vector<Record*>{rc, ra}));
    EXPECT_EQ(Chain(kHistoIndex, ChainKey(1)), (std::vector<Record*>{rc, ra}));
    EXPECT_EQ(Chain(moved, ChainKey(1, 7)), std::vector<Record*>{re});
    EXPECT_EQ(TableFaults(), "");
    table_.reset(new QELPDMTOSManager());
  }
}

TEST_F(ChainIndexTest, UpdateRecordReferenceCounts) {
  FakeObject& held = Object("held");
  FakeObject& other = Object("other");
  Record* r = Link(Uuid(1), Uuid(2), held);
  held.ClearCalls();

  Inspector::UpdateRecord(Tos(), r, held.Unknown(), Uuid(1), Uuid(2));
  EXPECT_EQ(held.RefCount(), 2);
  EXPECT_TRUE(held.Calls().empty());

  Inspector::UpdateRecord(Tos(), r, other.Unknown(), Uuid(1), Uuid(2));
  EXPECT_EQ(r->GetObject(), other.Unknown());
  EXPECT_EQ(held.RefCount(), 1);
  EXPECT_EQ(held.CallCount("Release"), 1);
  EXPECT_EQ(held.CallCount("AddRef"), 0);
  EXPECT_EQ(other.RefCount(), 2);
  EXPECT_EQ(other.CallCount("AddRef"), 1);
  EXPECT_EQ(other.CallCount("Release"), 0);
  EXPECT_EQ(TableFaults(), "");
  // A lookup hands out the new object (the UUID index holds it beside the slot).
  QELBaseUnknown* found = nullptr;
  ASSERT_EQ(Tos().Locate(Uuid(1), found), S_OK);
  EXPECT_EQ(found, other.Unknown());
  found->Release();
}

// The private walks answer alike whether the indexes beside the chains
// serve them (from the first bucket on) or the chains alone (the slot tables
// never built).
class ChainIndexWalkTest : public ChainIndexTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ChainIndexTest::SetUp();
    Inspector::ForceIndexes(Tos(), GetParam() ? 1 : Inspector::kChainsAlone);
  }
};

INSTANTIATE_TEST_SUITE_P(IndexesOffAndOn, ChainIndexWalkTest, ::testing::Bool());

TEST_P(ChainIndexWalkTest, HistoryWalks) {
  // One history chain: newer, stranger (another key of the same chain), older.
  const _SEQUENCE_octet histo = ChainKey(1, 3);
  Record* older = Link(Uuid(1), histo, Object("older"));
  Record* stranger = Link(Uuid(2), ChainKey(2, 3), Object("stranger"));
  Record* newer = Link(Uuid(3), histo, Object("newer"));
  Record* alone = Link(Uuid(4), ChainKey(1, 9), Object("alone"));
  ASSERT_EQ(Chain(kHistoIndex, histo), (std::vector<Record*>{newer, stranger, older}));
  const _SEQUENCE_octet copy(Inspector::HistoUuid(*newer));
  const _SEQUENCE_octet unhashable = ::Run(8);
  const struct {
    const char* name;
    _SEQUENCE_octet key;
    Record* start;
    Record* found;
  } kCases[] = {
      {"from the head", histo, nullptr, newer},
      {"from the head, key in another object", copy, nullptr, newer},
      {"from the newer", histo, newer, older},
      {"from a record of another key", histo, stranger, older},
      {"from the older, which ends the chain", histo, older, nullptr},
      {"the other key from the head", ChainKey(2, 3), nullptr, stranger},
      {"the other key from the newer", ChainKey(2, 3), newer, stranger},
      {"the other key from itself", ChainKey(2, 3), stranger, nullptr},
      {"a key not held", ChainKey(5, 3), nullptr, nullptr},
      // The index compares history keys as stored, never reduced.
      {"a name reducing to the key", Composite(histo), nullptr, nullptr},
      {"the lone record of its chain, as start", ChainKey(1, 9), alone, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), c.key, c.start), c.found);
  }

  // With a start record the key is not hashed: an unhashable one says nothing.
  log_.Clear();
  traces_.Clear();
  EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), unhashable, older), nullptr);
  EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), unhashable, newer), nullptr);
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_TRUE(traces_.Pieces().empty());
  EXPECT_EQ(TableFaults(), "");
}

// A UUID key too short to hash finds nothing, and the hash reports it, with
// the indexes as without them; a key of 16 octets or more is looked up.
TEST_P(ChainIndexWalkTest, ShortUuidKeysAreReportedByTheHash) {
  Record* r = Link(Uuid(1), Uuid(2), Object("r"));
  const _SEQUENCE_octet key = Inspector::Uuid(*r);
  for (const std::uint32_t length : {15u, 10u, 0u}) {
    SCOPED_TRACE(std::to_string(length) + " octets");
    _SEQUENCE_octet shorter(key);
    shorter.length(length);
    log_.Clear();
    EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), shorter), nullptr);
    EXPECT_EQ(log_.Entries(), std::vector<std::string>{"Invalid input UUid in HashFunction"});
  }
  log_.Clear();
  EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), key), r);
  EXPECT_TRUE(log_.Entries().empty());
}

// The private removal hands the record back to the free list and the
// caller's pointer to it is cleared.
TEST_F(ChainIndexTest, RemoveClearsTheCallersPointer) {
  Record* r = Link(Uuid(1), Uuid(2), Object("r"));
  Record* removed = r;
  Inspector::Remove(Tos(), removed);
  EXPECT_EQ(removed, nullptr);
  EXPECT_EQ(Inspector::FirstFreeRecord(Tos()), r);
  EXPECT_EQ(TableFaults(), "");
}

TEST_F(ChainIndexTest, KeysOfOneChainDifferingInAnyOneWordAreToldApart) {
  // The walks compare keys a word at a time: a key in the same chain that
  // differs from a stored one at any octet position (octet k one up, octet
  // k + 4 one down keeps the word sum) must not be taken for it; nor one that
  // differs only in length. Keys of 16 octets and longer ones, whose octets
  // past the first 16 are compared apart.
  const struct {
    const char* name;
    std::uint32_t length;
  } kCases[] = {{"bare uuid", 16}, {"20 octets", 20}, {"35 octets", 35}, {"65 octets", 65}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const _SEQUENCE_octet stored = ::Run(c.length, 0x40);
    Record* r = Link(stored, stored, Object(c.name));
    const std::uint32_t hashed = c.length / 4 * 4;
    for (std::uint32_t k = 0; k < c.length; ++k) {
      SCOPED_TRACE("octet " + std::to_string(k));
      _SEQUENCE_octet twin(stored);
      ++twin[k];
      // Within the hashed words the change is made good four octets on;
      // the 1 to 3 octets after the last whole word are not hashed at all.
      if (k + 4 < hashed) {
        --twin[k + 4];
      } else if (k < hashed) {
        continue;
      }
      ASSERT_EQ(Inspector::HashFunction(Tos(), twin), Inspector::HashFunction(Tos(), stored));
      EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), twin), nullptr);
      EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), twin, nullptr), nullptr);
    }
    // One octet more past the last whole word hashes the same.
    _SEQUENCE_octet longer(stored);
    longer.length(c.length + 1);
    if ((c.length + 1) % 4 != 0) {
      EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), longer), nullptr);
    }
    EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), stored), r);
    EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), stored, nullptr), r);
    Inspector::Remove(Tos(), r);
  }
}

TEST_F(ChainIndexTest, KeyCopyThatThrowsLeavesTheChainsSound) {
  // History keys are names; each copy the framework makes is made to throw in
  // turn. Re-keying copies the new keys into the record, after every hash and
  // before any link changes: whatever throws, the table holds, and a retry
  // after the fault completes the change. Hashing a name copies nothing (its
  // reduction views the name's own octets), so removing a record never throws.
  auto histo = [](int i) { return Composite(ChainKey(i, 1), {}, Text("h")); };
  Record* r[3] = {};
  const struct {
    const char* name;
    bool copies;
    std::function<void()> op;
    std::function<void()> done;
  } kCases[] = {
      {"re-key the middle record", true,
       [&] {
         Inspector::UpdateRecord(Tos(), r[1], r[1]->GetObject(), ChainKey(8),
                                 Composite(ChainKey(8, 1), Text("s")));
       },
       [&] {
         EXPECT_EQ(Chain(kUuidIndex, ChainKey(0)), (std::vector<Record*>{r[1], r[2], r[0]}));
         EXPECT_EQ(Chain(kHistoIndex, ChainKey(0, 1)), (std::vector<Record*>{r[2], r[0]}));
       }},
      {"remove the head", false,
       [&] {
         Record* head = r[2];
         Inspector::Remove(Tos(), head);
       },
       [&] {
         EXPECT_EQ(Chain(kUuidIndex, ChainKey(0)), (std::vector<Record*>{r[1], r[0]}));
         EXPECT_EQ(Chain(kHistoIndex, ChainKey(0, 1)), (std::vector<Record*>{r[1], r[0]}));
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) r[i] = Link(ChainKey(i), histo(i), Object("o"));
    int thrown = 0;
    for (int nth = 1; nth < 20; ++nth) {
      QELFrameworkFaults::ArmCopyFault(nth);
      bool threw = false;
      try {
        c.op();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      QELFrameworkFaults::ArmCopyFault(0);
      EXPECT_EQ(TableFaults(), "") << "after a fault at copy " << nth;
      if (!threw) break;
      ++thrown;
    }
    EXPECT_EQ(thrown > 0, c.copies) << thrown << " faults thrown";
    c.done();
    table_.reset(new QELPDMTOSManager());
  }
}

// A null object: the record gives its object back and holds none, in both
// chains still; an update of a record holding none releases nothing.
TEST_F(ChainIndexTest, UpdateRecordWithoutObject) {
  FakeObject& held = Object("held");
  Record* r = Link(Uuid(1), Uuid(2), held);
  held.ClearCalls();

  Inspector::UpdateRecord(Tos(), r, nullptr, Uuid(1), Uuid(2));
  EXPECT_EQ(r->GetObject(), nullptr);
  EXPECT_EQ(held.Calls(), std::vector<std::string>{"Release"});
  EXPECT_EQ(held.RefCount(), 1);

  Inspector::UpdateRecord(Tos(), r, nullptr, Uuid(3), Uuid(4));
  EXPECT_EQ(r->GetObject(), nullptr);
  EXPECT_EQ(Chain(kUuidIndex, Uuid(3)), std::vector<Record*>{r});
  EXPECT_EQ(Chain(kHistoIndex, Uuid(4)), std::vector<Record*>{r});

  Inspector::UpdateRecord(Tos(), r, held.Unknown(), Uuid(3), Uuid(4));
  EXPECT_EQ(r->GetObject(), held.Unknown());
  EXPECT_EQ(held.Calls(), (std::vector<std::string>{"Release", "AddRef"}));
  EXPECT_EQ(held.RefCount(), 2);
  EXPECT_EQ(TableFaults(), "");
}

}  // namespace
