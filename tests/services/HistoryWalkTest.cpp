// The history walk (LocateFirstForHisto / LocateNextForHisto) and the pick of
// the first object valid for a product (GetObjectFromHistoUUid).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"

namespace {

using Inspector = QELPDMTOSInspector;
using HistoryWalkTest = BasicTableFixture<QELPDMTOSManager>;
using ObjectFromHistoTest = BasicTableFixture<QELPDMTOSManager>;

// Free records of a manager that holds one bucket and no entries. The dead-record test subtracts
// its live entries from this: pattern LDDL ends with two live, so 9998 records must be free.
constexpr long long kBucketSize = 10000;

// Registers the object under Uuid(iSeed) in the group of iHisto. The table takes one reference, so
// a fresh double goes from a count of 1 to 2, the baseline for the counts below. A failed ASSERT
// here leaves this helper, not the calling test, which runs on.
void Register(QELPDMTOSManager& ioTos, std::uint32_t iSeed, const _SEQUENCE_octet& iHisto,
              FakeObject& iObject) {
  ASSERT_EQ(ioTos.Append(Uuid(iSeed), iHisto, iObject.Unknown(), "ArvexReference"), S_OK);
}

// Goes through an integer because void pointers allow no arithmetic. The result is a bare address
// for use as a bad cursor; the tests don't dereference it.
void* Shifted(const void* iAddress, std::uintptr_t iOctets) {
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(iAddress) + iOctets);
}

// Cursor and object both start non-null, so the null checks prove that the call itself cleared
// them when it found no group.
TEST_F(HistoryWalkTest, UnknownKeyEndsAtOnce) {
  FakeObject& a = Object("a");
  Register(Tos(), 1, Uuid(100), a);
  FakeObject& placeholder = Object("placeholder");
  void* cursor = &placeholder;
  QELBaseUnknown* object = placeholder.Unknown();
  EXPECT_EQ(Tos().LocateFirstForHisto(Uuid(101), cursor, object), S_FALSE);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(a.Calls().size(), 1u);  // only the AddRef of its registration
}

TEST_F(HistoryWalkTest, YieldsNewestFirstAndPassesOverOtherKeysOfTheChain) {
  const _SEQUENCE_octet histo = Uuid(100);
  const _SEQUENCE_octet neighbour = SameChainAs(histo);  // same chain, other group
  // The test means something only if the two keys differ and still hash alike; otherwise the walk
  // would have no foreign record to step over.
  ASSERT_NE(Hex(histo), Hex(neighbour));
  ASSERT_EQ(Inspector::FullHashFunction(Tos(), histo),
            Inspector::FullHashFunction(Tos(), neighbour));
  FakeObject& a = Object("a");
  FakeObject& x = Object("x");
  FakeObject& b = Object("b");
  FakeObject& y = Object("y");
  FakeObject& c = Object("c");
  // The two groups are interleaved, so going from c to b must step over y, and going from b to a
  // must step over x.
  Register(Tos(), 1, histo, a);
  Register(Tos(), 2, neighbour, x);
  Register(Tos(), 3, histo, b);
  Register(Tos(), 4, neighbour, y);
  Register(Tos(), 5, histo, c);

  void* cursor = nullptr;
  QELBaseUnknown* object = nullptr;
  std::vector<std::string> order;
  // Each step takes the cursor the previous one left. Any status other than S_OK ends the loop, so
  // an early error shows up as a short order below.
  for (HRESULT hr = Tos().LocateFirstForHisto(histo, cursor, object); hr == S_OK;
       hr = Tos().LocateNextForHisto(cursor, object)) {
    // Maps the pointer back to its double. An object of the neighbour group, x or y, falls through
    // to null and stops the test.
    FakeObject* fake = object == a.Unknown()   ? &a
                       : object == b.Unknown() ? &b
                       : object == c.Unknown() ? &c
                                               : nullptr;
    ASSERT_NE(fake, nullptr);
    order.push_back(fake->Name());
    EXPECT_EQ(fake->RefCount(), 3) << "one reference added for the caller";
    // The walk hands its reference to the caller, who must give it back; the count then returns
    // from 3 to 2.
    object->Release();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(x.CallCount("AddRef") + y.CallCount("AddRef"), 2) << "registration only";

  // The walk has ended: its null cursor is no cursor.
  object = a.Unknown();
  // The step that ended the walk said S_FALSE; one more step with the null cursor is an argument
  // error instead. The object was set again just before to show that this call clears it too.
  EXPECT_EQ(Tos().LocateNextForHisto(cursor, object), E_INVALIDARG);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(object, nullptr);
}

// Dead records are removed as the walk meets them, and only then: a step stops
// at the first live record and leaves older dead ones for later steps.
TEST_F(HistoryWalkTest, RemovesDeadRecordsOnTheWay) {
  const struct {
    const char* pattern;  // oldest to newest: L live, D dead
  } kCases[] = {{"LLL"}, {"LLD"}, {"LDDL"}, {"DLL"}, {"DLD"}, {"DDD"}, {"D"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    const std::string pattern = c.pattern;
    std::vector<FakeObject*> objects;
    for (char kind : pattern) objects.push_back(&Object(std::string(1, kind)));
    QELPDMTOSManager tos;  // after its objects: they outlive it
    const _SEQUENCE_octet histo = Uuid(900);
    for (std::size_t i = 0; i < objects.size(); ++i)
      Register(tos, static_cast<std::uint32_t>(i + 1), histo, *objects[i]);
    // Objects are killed after the whole group is registered, so the records of dead objects are
    // still linked when the walk starts.
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (pattern[i] == 'D') objects[i]->Kill();

    // A record counts as removed when the table has dropped its reference, leaving the double's
    // own count of 1, and its key finds no record. Object i was registered under Uuid(i + 1).
    auto removed = [&](std::size_t i) {
      return objects[i]->RefCount() == 1 &&
             Inspector::RetrieveRecordByUuid(tos, Uuid(static_cast<std::uint32_t>(i + 1))) ==
                 nullptr;
    };
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    // Models the walk independently of the manager. For LDDL it starts at 4, the first step yields
    // index 3, the second skips 2 and 1 and yields 0, and the third finds nothing left and expects
    // S_FALSE.
    std::size_t expectedNext = objects.size();  // one past the newest still to yield
    long long live = 0;
    // The loop has no condition of its own: it ends at the break once the model runs out, or at
    // the ASSERT on an unexpected status. The model goes down at each step, so a faulty walk can't
    // loop forever.
    for (HRESULT hr = tos.LocateFirstForHisto(histo, cursor, object);;
         hr = tos.LocateNextForHisto(cursor, object)) {
      // Keeps the index yielded by the previous step, or the size on the first one. The indexes
      // strictly between the new one and this are the dead records this step had to remove.
      std::size_t passedDown = expectedNext;
      while (expectedNext > 0 && pattern[expectedNext - 1] == 'D') --expectedNext;
      if (expectedNext == 0) {
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(object, nullptr);
        break;
      }
      --expectedNext;
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(object, objects[expectedNext]->Unknown());
      ++live;
      object->Release();
      for (std::size_t i = expectedNext + 1; i < passedDown; ++i) EXPECT_TRUE(removed(i)) << i;
      // Older records, dead ones included, must still hold the table's reference: a step may not
      // clean up beyond the object it yields.
      for (std::size_t i = 0; i < expectedNext; ++i)
        EXPECT_EQ(objects[i]->RefCount(), 2) << "not reached yet: " << i;
    }
    EXPECT_EQ(cursor, nullptr);
    // Checked again after the end because the last step may remove records too: in DLL the oldest
    // is dead and goes in the very step that returns S_FALSE.
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (pattern[i] != 'D') continue;
      EXPECT_TRUE(removed(i)) << i;
      QELBaseUnknown* found = objects[0]->Unknown();
      EXPECT_EQ(tos.Locate(Uuid(static_cast<std::uint32_t>(i + 1)), found), S_FALSE);
      // The Locate just above must not raise this count: with the record gone, there is no object
      // left to query.
      EXPECT_EQ(objects[i]->CallCount("QI:QELBaseUnknown"), 1) << "tested once, then let go";
    }
    // Removed records must be back on the free list, not merely unlinked. For DLD one entry stays
    // live, so 9999 are free.
    EXPECT_EQ(Inspector::FreeListLength(tos), kBucketSize - live);
    EXPECT_TRUE(TableFindings(tos).empty());
  }
}

// History keys are compared as they were stored, unreduced: a composite name
// that reduces to the same UUID hashes to the same chain but is another group.
TEST_F(HistoryWalkTest, CompositeKeysMatchOnlyWhole) {
  // All keys are built on this one UUID, so only the other components, or being composite at all,
  // can tell them apart. Even Composite(uuid) with no further component is not the bare UUID.
  const _SEQUENCE_octet uuid = Uuid(77);
  const struct {
    const char* name;
    _SEQUENCE_octet stored;
    _SEQUENCE_octet asked;
    bool match;
  } kCases[] = {
      {"same composite", Composite(uuid, {}, Text("rev-a")), Composite(uuid, {}, Text("rev-a")),
       true},
      {"other third component", Composite(uuid, {}, Text("rev-a")),
       Composite(uuid, {}, Text("rev-b")), false},
      {"other fourth component", Composite(uuid, {}, {}, Text("x")),
       Composite(uuid, {}, {}, Text("y")), false},
      {"bare UUID asked for a composite", Composite(uuid, {}, Text("rev-a")), uuid, false},
      {"composite asked for a bare UUID", uuid, Composite(uuid), false},
      {"other second component", Composite(uuid, Text("s1")), Composite(uuid, Text("s2")), false},
  };
  std::uint32_t seed = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeObject& o = Object(c.name);
    // A new manager for each case, so that the one stored key is the only candidate for the key
    // asked.
    QELPDMTOSManager tos;
    Register(tos, seed++, c.stored, o);
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    EXPECT_EQ(tos.LocateFirstForHisto(c.asked, cursor, object), c.match ? S_OK : S_FALSE);
    EXPECT_EQ(object, c.match ? o.Unknown() : nullptr);
    EXPECT_EQ(cursor != nullptr, c.match);
    if (object) object->Release();
  }
}

// Removing the record between two steps loses the walk's place: it ends and does not go on to the
// older a, although a is still registered in the group.
TEST_F(HistoryWalkTest, CursorOfARemovedRecordEndsTheWalk) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  const _SEQUENCE_octet histo = Uuid(100);
  Register(Tos(), 1, histo, a);
  Register(Tos(), 2, histo, b);
  void* cursor = nullptr;
  QELBaseUnknown* object = nullptr;
  ASSERT_EQ(Tos().LocateFirstForHisto(histo, cursor, object), S_OK);
  ASSERT_EQ(object, b.Unknown());
  object->Release();
  ASSERT_EQ(Tos().Remove(Uuid(2)), S_OK);

  // S_FALSE rather than E_INVALIDARG: the cursor still addresses a record of this manager's
  // bucket, though one without an entry, unlike the bad cursors tested further down.
  EXPECT_EQ(Tos().LocateNextForHisto(cursor, object), S_FALSE);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(a.RefCount(), 2);
}

// A cursor names a record: when the record has since been reused or re-keyed,
// the walk goes on in the group of its present history key.
TEST_F(HistoryWalkTest, CursorFollowsItsRecordsPresentKey) {
  // Two ways for the record under the cursor to change group: it is freed and taken by another
  // registration, or it stays registered and gets a new history key.
  for (const bool reuse : {true, false}) {
    SCOPED_TRACE(reuse ? "record reused by a later registration" : "record re-keyed");
    FakeObject& older = Object("older");  // first, oldest, in the other group
    FakeObject& a = Object("a");
    FakeObject& b = Object("b");
    FakeObject& d = Object("d");
    QELPDMTOSManager tos;
    const _SEQUENCE_octet histo = Uuid(100), other = Uuid(200);
    Register(tos, 1, other, older);
    Register(tos, 2, histo, a);
    Register(tos, 3, histo, b);
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    ASSERT_EQ(tos.LocateFirstForHisto(histo, cursor, object), S_OK);
    ASSERT_EQ(object, b.Unknown());
    object->Release();
    if (reuse) {
      ASSERT_EQ(tos.Remove(Uuid(3)), S_OK);
      Register(tos, 4, other, d);
      // A freed record goes to the head of the free list, so the next registration takes it.
      // Without this check the reuse case could pass through some other record and prove nothing.
      ASSERT_EQ(Inspector::RetrieveRecordByUuid(tos, Uuid(4)), cursor) << "record not reused";
    } else {
      ASSERT_EQ(tos.UpdateHisto(Uuid(3), other), S_OK);
    }

    // The cursor's record now belongs to the other group, where older is the next one down;
    // continuing in the old group would yield a.
    EXPECT_EQ(tos.LocateNextForHisto(cursor, object), S_OK);
    EXPECT_EQ(object, older.Unknown());
    if (object) object->Release();
    EXPECT_EQ(tos.LocateNextForHisto(cursor, object), S_FALSE);
    EXPECT_EQ(a.CallCount("AddRef"), 1) << "the old group is left";
  }
}

// A refused cursor differs from a finished walk: the status is E_INVALIDARG and the cursor keeps
// its value, while the object is still cleared.
TEST_F(HistoryWalkTest, BadCursorIsRefusedAndLeftAsGiven) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  FakeObject& foreign = Object("foreign");
  FakeObject& decoy = Object("decoy");
  FakeObject& placeholder = Object("placeholder");
  const _SEQUENCE_octet histo = Uuid(100);
  Register(Tos(), 1, histo, a);
  Register(Tos(), 2, histo, b);
  QELPDMTOSRecord* const aRecord = Inspector::RetrieveRecordByUuid(Tos(), Uuid(1));
  QELPDMTOSRecord* const bRecord = Inspector::RetrieveRecordByUuid(Tos(), Uuid(2));
  ASSERT_NE(bRecord, nullptr);

  // Has an entry with the same history key, so a check that compared keys but not the owning
  // buckets would accept its record.
  QELPDMTOSManager elsewhere;
  Register(elsewhere, 3, histo, foreign);
  QELPDMTOSRecord* const foreignRecord = Inspector::RetrieveRecordByUuid(elsewhere, Uuid(3));

  // A well-formed record outside every bucket, linked as if a followed it in
  // its group: a walk that trusted it would hand out a.
  QELPDMTOSRecord outside;
  ASSERT_EQ(Inspector::Init(outside, Uuid(9), histo, decoy.Unknown(), "ArvexReference"), S_OK);
  Inspector::SetNextInHistoUuidCell(outside, aRecord);

  const struct {
    const char* name;
    void* cursor;
  } kCases[] = {
      {"null", nullptr},
      {"record plus one octet", Shifted(bRecord, 1)},
      {"record plus eight octets", Shifted(bRecord, 8)},
      {"outside every bucket", &outside},
      {"record of another manager", foreignRecord},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    void* cursor = c.cursor;
    QELBaseUnknown* object = placeholder.Unknown();
    EXPECT_EQ(Tos().LocateNextForHisto(cursor, object), E_INVALIDARG);
    EXPECT_EQ(cursor, c.cursor);
    EXPECT_EQ(object, nullptr);
  }
  // Each count is still the double's own plus its table's: no refused step handed out or dropped a
  // reference, in either manager.
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(b.RefCount(), 2);
  EXPECT_EQ(foreign.RefCount(), 2);
  EXPECT_TRUE(TableFindings(Tos()).empty());
  EXPECT_TRUE(TableFindings(elsewhere).empty());
}

// The walk meets neither, refused, dead and then chosen, and stops there. Each rejected object
// covers another reason to go on: no usable interface, a product that doesn't match, and a dead
// object.
TEST_F(ObjectFromHistoTest, FirstValidObjectAndTheOthersGivenBack) {
  FakeObject& caller = Object("caller");
  caller.AsProductKind();
  // Oldest to newest; the walk meets them the other way round.
  FakeObject& beyond = Object("beyond");  // dead, but never reached
  FakeObject& chosen = Object("chosen");
  FakeObject& dead = Object("dead");
  FakeObject& refused = Object("refused");  // a product that matches nothing
  FakeObject& neither = Object("neither");  // neither product nor publication
  chosen.AsProductKind().Matching(&caller);
  // With a failing state and mode 0, validation makes no product lookup, so this product is turned
  // down without one.
  refused.AsProductKind().WithQueryState(E_FAIL);
  const _SEQUENCE_octet histo = Uuid(100);
  Register(Tos(), 1, histo, beyond);
  Register(Tos(), 2, histo, chosen);
  Register(Tos(), 3, histo, dead);
  Register(Tos(), 4, histo, refused);
  Register(Tos(), 5, histo, neither);
  beyond.Kill();
  dead.Kill();
  // Drops the calls made by registration, so that the AddRef counted below is the walk's own and
  // an empty list for beyond means it was not touched.
  for (FakeObject* o : {&beyond, &chosen, &dead, &refused, &neither}) o->ClearCalls();

  QELBaseUnknown* object = caller.Unknown();
  EXPECT_EQ(Tos().GetObjectFromHistoUUid(histo, caller.AsProduct(), object, 0), S_OK);
  EXPECT_EQ(object, chosen.Unknown());
  EXPECT_EQ(chosen.RefCount(), 3) << "the walk's reference is the caller's";
  if (object) object->Release();
  for (FakeObject* o : {&refused, &neither}) {
    SCOPED_TRACE(o->Name());
    EXPECT_EQ(o->RefCount(), 2) << "given back exactly once";
    EXPECT_EQ(o->CallCount("AddRef"), 1);
  }
  EXPECT_EQ(dead.RefCount(), 1) << "removed on the way";
  EXPECT_TRUE(beyond.Calls().empty()) << "the walk stops at the accepted object";
  // Its object is dead, so reaching this record would have removed it. That it is still there
  // confirms where the walk stopped.
  EXPECT_NE(Inspector::RetrieveRecordByUuid(Tos(), Uuid(1)), nullptr);
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

// With no product to compare, validation accepts an object without asking for its interfaces. Dead
// records are still removed first: here the newest one is dead and the older plain is returned.
TEST_F(ObjectFromHistoTest, NullProductTakesTheFirstLiveObject) {
  FakeObject& plain = Object("plain");  // no product-structure interface at all
  FakeObject& dead = Object("dead");
  const _SEQUENCE_octet histo = Uuid(100);
  Register(Tos(), 1, histo, plain);
  Register(Tos(), 2, histo, dead);
  dead.Kill();
  QELBaseUnknown* object = nullptr;
  EXPECT_EQ(Tos().GetObjectFromHistoUUid(histo, nullptr, object, 0), S_OK);
  EXPECT_EQ(object, plain.Unknown());
  if (object) object->Release();
  EXPECT_EQ(dead.RefCount(), 1);
}

// b is met first and is neither product nor publication, which validation reports as an error, yet
// the search goes on to a. a is a product whose lookup finds nothing, so the result is S_FALSE
// with a null object.
TEST_F(ObjectFromHistoTest, NothingValid) {
  FakeObject& caller = Object("caller");
  caller.AsProductKind();
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  a.AsProductKind();
  const _SEQUENCE_octet histo = Uuid(100);
  Register(Tos(), 1, histo, a);
  Register(Tos(), 2, histo, b);
  // The second key has no group at all and must give the same answer as a group without a valid
  // object.
  for (const auto& key : {histo, Uuid(101)}) {
    SCOPED_TRACE(Hex(key));
    QELBaseUnknown* object = caller.Unknown();
    EXPECT_EQ(Tos().GetObjectFromHistoUUid(key, caller.AsProduct(), object, 1), S_FALSE);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(b.RefCount(), 2);
  // One lookup over both rounds: the unknown key must not lead to a.
  EXPECT_EQ(a.CallCount("LookUpProduct"), 1) << "a was asked";
}

// The walk has already added its reference when validation throws, so that reference must be
// released while the exception passes through, bringing the count back to 2.
TEST_F(ObjectFromHistoTest, ErrorInsideValidationPassesThroughAndGivesTheReferenceBack) {
  FakeObject& caller = Object("caller");
  caller.AsProductKind();
  FakeObject& a = Object("a");
  const _SEQUENCE_octet histo = Uuid(100);
  Register(Tos(), 1, histo, a);
  a.ThrowOnQuery(2);  // the liveness test passes, the publication query throws
  QELBaseUnknown* object = nullptr;
  EXPECT_THROW(Tos().GetObjectFromHistoUUid(histo, caller.AsProduct(), object, 0), std::bad_alloc);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

}  // namespace
