// Bulk purges: the sweep of obsolete records (CleanDico) and the purge of a
// container's PDM data objects (RemoveAllContainedObjects).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELIPDMDataObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"

namespace {

using Inspector = QELPDMTOSInspector;
using CleanDicoTest = BasicTableFixture<QELPDMTOSManager>;
using ContainerPurgeTest = BasicTableFixture<QELPDMTOSManager>;

// Capacity of one bucket, which the free-list checks subtract from: one bucket with four live
// records must show 10000 - 4 = 9996 free ones, and registration 10001 needs a second bucket.
constexpr long long kBucketSize = 10000;
// Compared as a whole log entry, so a change to the message text in the manager has to be made
// here too.
const char kRemoveFailed[] =
    "QELPDMTOSManager::RemoveAllContainedObjects ***ERROR*** Remove failed !!!";

// The records share the history key Uuid(5000), so they form one history group. Registering adds
// one reference to the one the test already holds, which is why the counts below read 2 for a kept
// record and 1 for a removed one. A failed ASSERT here leaves only this helper, not the calling
// test.
void Register(QELPDMTOSManager& ioTos, const _SEQUENCE_octet& iKey, FakeObject& iObject) {
  ASSERT_EQ(ioTos.Append(iKey, Uuid(5000), iObject.Unknown(), "ArvexReference"), S_OK);
}

// Reads the table through the inspector instead of Locate. Locate would query the object for
// liveness, add to its recorded calls and purge a dead record, changing the very state being
// checked.
bool Registered(const QELPDMTOSManager& iTos, const _SEQUENCE_octet& iKey) {
  return Inspector::RetrieveRecordByUuid(iTos, iKey) != nullptr;
}

// The pointer the adapter is given: the object as a PDM data object.
QELBaseUnknown* AsDataObject(FakeObject& iObject) {
  // The cast selects the QELBaseUnknown base reached through QELIPDMDataObject. With several
  // interfaces on one object that address can differ from Unknown(), and the reset checks compare
  // raw pointers.
  return static_cast<QELIPDMDataObject*>(&iObject);
}

// Clears the adapter's call record for the test and restores its listener.
class AdapterCalls {
 public:
  // Installing the listener yields the one it replaces, kept for the destructor. The reset record
  // is static in the adapter and would otherwise still hold entries from an earlier test.
  explicit AdapterCalls(QELLinkablePDMAdapterListener* iListener = nullptr)
      : previous_(QELLinkablePDMAdapter::SetListener(iListener)) {
    QELLinkablePDMAdapter::ClearResetCalls();
  }
  ~AdapterCalls() {
    QELLinkablePDMAdapter::SetListener(previous_);
    QELLinkablePDMAdapter::ClearResetCalls();
  }
  const std::vector<QELBaseUnknown*>& Resets() const { return QELLinkablePDMAdapter::ResetCalls(); }

 private:
  // Not owned. The listener passed in must also outlive this guard, so declare it first: locals
  // are destroyed in reverse order, and the guard then unhooks it while it still exists.
  QELLinkablePDMAdapterListener* previous_;
};

// ---- CleanDico -------------------------------------------------------------

TEST_F(CleanDicoTest, TableWithoutLiveRecordsIsLeftAlone) {
  AdapterCalls adapter;
  Tos().CleanDico();  // no bucket yet
  EXPECT_EQ(Inspector::BucketCount(Tos()), 0);

  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  // An empty identifier would get a live record removed and its object reset. The empty reset list
  // below therefore shows that the sweep does not act on a record once it is free.
  a.AsPDMDataKind({});
  Register(Tos(), Uuid(1), a);
  Register(Tos(), Uuid(2), b);
  ASSERT_EQ(Tos().Remove(Uuid(1)), S_OK);
  ASSERT_EQ(Tos().Remove(Uuid(2)), S_OK);
  a.ClearCalls();
  b.ClearCalls();
  Tos().CleanDico();
  EXPECT_TRUE(a.Calls().empty());
  EXPECT_TRUE(b.Calls().empty());
  EXPECT_TRUE(adapter.Resets().empty());
  EXPECT_EQ(Inspector::FreeListLength(Tos()), kBucketSize);
}

// What a live object answers when asked for its identifier. Only kNoIdentifier leads to removal;
// kPlain has no data-object interface to ask, and kOneOctet is the boundary case, where a length
// of 1 is already enough to stay.
enum class Kind { kPlain, kIdentified, kNoIdentifier, kOneOctet };

TEST_F(CleanDicoTest, SweepRemovesDeadAndUnidentifiedRecordsOnly) {
  // Rows to be removed follow one another (the second and third, the fifth and sixth), so a sweep
  // that loses its place after a removal would miss the next live record or visit one twice.
  const struct {
    const char* name;
    Kind kind;
    bool dead;
  } kCases[] = {
      {"plain, first", Kind::kPlain, false},
      {"dead, no identifier", Kind::kNoIdentifier, true},
      {"dead plain, right after", Kind::kPlain, true},
      {"identified", Kind::kIdentified, false},
      {"no identifier", Kind::kNoIdentifier, false},
      {"no identifier, right after", Kind::kNoIdentifier, false},
      {"one-octet identifier", Kind::kOneOctet, false},
      {"dead, identified", Kind::kIdentified, true},
      {"plain, last", Kind::kPlain, false},
  };
  AdapterCalls adapter;
  std::vector<FakeObject*> objects;
  std::uint32_t seed = 1;
  for (const auto& c : kCases) {
    FakeObject& o = Object(c.name);
    if (c.kind == Kind::kIdentified) o.AsPDMDataKind(Uuid(700 + seed));
    if (c.kind == Kind::kNoIdentifier) o.AsPDMDataKind({});
    if (c.kind == Kind::kOneOctet) o.AsPDMDataKind(::Run(1));
    // Cases take the odd seeds and fillers the even ones, so row i has key 2i + 1: "identified",
    // at index 3, is registered under 7 and its filler under 8. The removal loop and the lookup
    // after the sweep both rely on this. Its identifier is Uuid(707), not its key, so the sweep
    // must judge by presence and not by a match.
    Register(Tos(), Uuid(seed++), o);
    objects.push_back(&o);
    FakeObject& gone = Object("gone");
    Register(Tos(), Uuid(seed++), gone);
  }
  // Holes between the records: free ones are stepped over without a call.
  for (std::uint32_t k = 2; k < seed; k += 2) ASSERT_EQ(Tos().Remove(Uuid(k)), S_OK);
  // Objects die only after the registrations and removals are finished, and the calls are cleared
  // last, so the counts below belong to the sweep alone.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (kCases[i].dead) objects[i]->Kill();
    objects[i]->ClearCalls();
  }

  Tos().CleanDico();

  std::vector<QELBaseUnknown*> expectedResets;
  long long kept = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto& c = kCases[i];
    FakeObject& o = *objects[i];
    SCOPED_TRACE(c.name);
    // Either reason is enough. Five of the nine rows go and four stay, so the free list ends at
    // 10000 - 4 = 9996.
    const bool removed = c.dead || c.kind == Kind::kNoIdentifier;
    EXPECT_EQ(Registered(Tos(), Uuid(static_cast<std::uint32_t>(2 * i + 1))), !removed);
    EXPECT_EQ(o.RefCount(), removed ? 1 : 2);
    EXPECT_EQ(o.CallCount("QI:QELBaseUnknown"), 1) << "visited once";
    if (c.dead) {
      EXPECT_EQ(o.CallCount("QI:QELIPDMDataObject"), 0) << "no call after the liveness test";
      EXPECT_EQ(o.OperationCount(), 0);
    } else {
      EXPECT_EQ(o.CallCount("QI:QELIPDMDataObject"), 1);
      EXPECT_EQ(o.CallCount("GetPDMIdentifier"), c.kind == Kind::kPlain ? 0 : 1);
    }
    // A dead object is removed without a reset, even when it has no identifier. Comparing whole
    // vectors also fixes the order of the resets to that of the rows.
    if (!c.dead && c.kind == Kind::kNoIdentifier) expectedResets.push_back(AsDataObject(o));
    kept += !removed;
  }
  EXPECT_EQ(adapter.Resets(), expectedResets);
  EXPECT_EQ(Inspector::FreeListLength(Tos()), kBucketSize - kept);
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

// At reset time the record is already gone, while the object is still held.
class ResetWitness : public QELLinkablePDMAdapterListener {
 public:
  // Keeps references to the manager and the object but its own copy of the key, so both must
  // outlive the witness.
  ResetWitness(QELPDMTOSManager& iTos, const _SEQUENCE_octet& iKey, FakeObject& iObject)
      : tos_(iTos), key_(iKey), object_(iObject) {}
  void OnReset(QELBaseUnknown* iObject) override {
    ++resets_;
    EXPECT_EQ(iObject, AsDataObject(object_));
    QELBaseUnknown* found = nullptr;
    EXPECT_EQ(tos_.Locate(key_, found), S_FALSE) << "reset before the removal";
    QELUnicodeString type;
    EXPECT_EQ(tos_.GetType(key_, type), E_FAIL);
    // The table's reference is already gone here. One of the two is the test's own, so the other
    // must be a handle the sweep still holds while it resets the adapter.
    EXPECT_GE(object_.RefCount(), 2) << "the object must outlive the table's reference";
  }
  int Resets() const { return resets_; }

 private:
  QELPDMTOSManager& tos_;
  _SEQUENCE_octet key_;
  FakeObject& object_;
  // The checks above run only inside OnReset. Without this count the test would pass even if the
  // adapter were never reset.
  int resets_ = 0;
};

TEST_F(CleanDicoTest, RecordGoesBeforeTheAdapterIsReset) {
  FakeObject& o = Object("o");
  o.AsPDMDataKind({});
  Register(Tos(), Uuid(1), o);
  ResetWitness witness(Tos(), Uuid(1), o);
  AdapterCalls adapter(&witness);
  Tos().CleanDico();
  EXPECT_EQ(witness.Resets(), 1);
  EXPECT_EQ(o.RefCount(), 1);
}

// Dead records next to each other in the sweep, the first the last live
// record of one bucket and the second the first of the next.
TEST_F(CleanDicoTest, DeadRecordsInARowAcrossTwoBuckets) {
  std::map<QELBaseUnknown*, FakeObject*> byPointer;
  // The bound is inclusive: keys 1 to 10001 are registered, one more than a bucket holds, which
  // forces the second bucket.
  for (std::uint32_t i = 0; i <= kBucketSize; ++i) {
    FakeObject& o = Object("o" + std::to_string(i));
    Register(Tos(), Uuid(i + 1), o);
    byPointer[o.Unknown()] = &o;
  }
  ASSERT_EQ(Inspector::BucketCount(Tos()), 2);

  // The sweep order, as the enumeration gives it.
  std::vector<FakeObject*> order;
  std::size_t boundary = 0;  // first of the second bucket
  QELPDMTOSBucket* bucket = nullptr;
  QELPDMTOSBucket* first = nullptr;
  int index = 0;
  // The bucket pointer and index are the walk's cursor: they start at null and 0, are advanced by
  // the call and must be passed back unchanged. A null record ends the walk.
  for (QELPDMTOSRecord* r = Inspector::GetNextTOSRecord(Tos(), bucket, index, 0); r;
       r = Inspector::GetNextTOSRecord(Tos(), bucket, index, 0)) {
    if (!first) first = bucket;
    // Zero can stand for "not found yet" because the bucket can differ from the first only after
    // at least one record has been pushed.
    if (bucket != first && boundary == 0) boundary = order.size();
    order.push_back(byPointer.at(r->GetObject()));
  }
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kBucketSize + 1));
  ASSERT_GT(boundary, 0u);
  FakeObject* const lastOfFirst = order[boundary - 1];
  FakeObject* const firstOfSecond = order[boundary];
  // Needs a second live record in the second bucket walked. That holds when the bucket with the
  // single record comes first: boundary is then 1 and this is order[2].
  FakeObject* const thenUnidentified = order[boundary + 1];
  lastOfFirst->Kill();
  firstOfSecond->Kill();
  thenUnidentified->AsPDMDataKind({});
  for (FakeObject* o : order) o->ClearCalls();
  AdapterCalls adapter;

  Tos().CleanDico();

  // Mismatches are summed and checked once, so a broken sweep gives two failures and not
  // thousands.
  int visitedOtherThanOnce = 0, wrongCount = 0;
  for (FakeObject* o : order) {
    const bool removed = o == lastOfFirst || o == firstOfSecond || o == thenUnidentified;
    visitedOtherThanOnce += o->CallCount("QI:QELBaseUnknown") != 1;
    wrongCount += o->RefCount() != (removed ? 1 : 2);
  }
  EXPECT_EQ(visitedOtherThanOnce, 0);
  EXPECT_EQ(wrongCount, 0);
  EXPECT_EQ(adapter.Resets(), std::vector<QELBaseUnknown*>{AsDataObject(*thenUnidentified)});
  // Two buckets hold 20000 records and 10001 - 3 = 9998 stay live, which leaves 10002 free.
  EXPECT_EQ(Inspector::FreeListLength(Tos()), 2 * kBucketSize - (kBucketSize + 1 - 3));
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

// ---- RemoveAllContainedObjects -----------------------------------------------

TEST_F(ContainerPurgeTest, NullContainerAndEmptyList) {
  EXPECT_EQ(Tos().RemoveAllContainedObjects(QELIContainer_var()), E_INVALIDARG);
  EXPECT_EQ(log_.Entries(),
            std::vector<std::string>{
                "Invalid call of RemoveAllContainedObjects with a NULL_var ihContainer argument"});
  // Drops the message of the null call, so the empty log expected at the end speaks for the empty
  // container alone.
  log_.Clear();

  FakeObject& container = Object("container");
  container.AsContainerKind();
  EXPECT_EQ(Tos().RemoveAllContainedObjects(QELIContainer_var(container.Unknown())), S_OK);
  EXPECT_EQ(container.CallCount("ListMembersOfClass"), 1);
  EXPECT_TRUE(log_.Entries().empty());
}

// One member per call: what becomes of its record, the result, the message.
TEST_F(ContainerPurgeTest, OneMember) {
  const struct {
    const char* name;
    // Wires the member; iKey is the UUID it is registered under (if it is).
    void (*build)(FakeObject& ioMember, const _SEQUENCE_octet& iKey);
    bool registered;
    bool removed;
    // E_FAIL has two sources here: an identifier that cannot be reduced to a UUID, which is also
    // logged, and a member that is no spec object, which is not. An identifier that simply has no
    // record still gives S_OK.
    HRESULT expected;
    bool failureMessage;
    int tosQueries;  // QueryInterface for the TOS-management interface
  } kCases[] = {
      {"15-octet identifier",
       [](FakeObject& m, const _SEQUENCE_octet&) {
         // One octet short of a UUID. The member is passed by before its TOS management is asked,
         // so the query count is 0 even though it would answer that it is managed.
         m.AsSpecKind().AsPDMDataKind(::Run(15)).WithTOSManaged(1);
       },
       true, false, S_OK, false, 0},
      {"no TOS-management interface",
       [](FakeObject& m, const _SEQUENCE_octet& k) { m.AsSpecKind().AsPDMDataKind(k); }, true, true,
       S_OK, false, 1},
      {"TOS-management query yields null",
       [](FakeObject& m, const _SEQUENCE_octet& k) {
         m.AsSpecKind().AsPDMDataKind(k).WithNullTOSManagement();
       },
       true, true, S_OK, false, 1},
      {"not TOS-managed",
       [](FakeObject& m, const _SEQUENCE_octet& k) {
         m.AsSpecKind().AsPDMDataKind(k).WithTOSManaged(0);
       },
       true, false, S_OK, false, 1},
      // Any success of the query is an answer: the interface is asked.
      {"not TOS-managed, the query answering S_FALSE",
       [](FakeObject& m, const _SEQUENCE_octet& k) {
         m.AsSpecKind().AsPDMDataKind(k).WithTOSManaged(0).WithTOSManagementStatus(S_FALSE);
       },
       true, false, S_OK, false, 1},
      {"TOS-managed",
       [](FakeObject& m, const _SEQUENCE_octet& k) {
         // A negative answer shows that anything other than zero counts as managed, not just 1.
         m.AsSpecKind().AsPDMDataKind(k).WithTOSManaged(-7);
       },
       true, true, S_OK, false, 1},
      {"composite identifier of the UUID",
       [](FakeObject& m, const _SEQUENCE_octet& k) {
         // The record is registered under k alone, so it is found only if the purge takes the UUID
         // out of the longer identifier.
         m.AsSpecKind().AsPDMDataKind(Composite(k, {}, Text("rev"))).WithTOSManaged(1);
       },
       true, true, S_OK, false, 1},
      {"identifier without record",
       [](FakeObject& m, const _SEQUENCE_octet& k) { m.AsSpecKind().AsPDMDataKind(k); }, false,
       false, S_OK, false, 1},
      {"17 octets, no composite mark",
       [](FakeObject& m, const _SEQUENCE_octet&) { m.AsSpecKind().AsPDMDataKind(::Run(17, 0)); },
       true, false, E_FAIL, true, 1},
      {"17 octets with the mark, not splittable",
       [](FakeObject& m, const _SEQUENCE_octet&) { m.AsSpecKind().AsPDMDataKind(::Run(17, 16)); },
       true, false, E_FAIL, true, 1},
      {"not a spec object", [](FakeObject& m, const _SEQUENCE_octet& k) { m.AsPDMDataKind(k); },
       true, false, E_FAIL, false, 0},
      {"spec object, no PDM data object",
       [](FakeObject& m, const _SEQUENCE_octet&) { m.AsSpecKind(); }, true, false, S_OK, false, 0},
  };
  std::uint32_t seed = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows share one table and some leave their record behind, so a fresh key keeps them from
    // colliding.
    const _SEQUENCE_octet key = Uuid(seed++);
    FakeObject& member = Object(c.name);
    c.build(member, key);
    if (c.registered) Register(Tos(), key, member);
    FakeObject& container = Object("container");
    container.AsContainerKind().WithMember(&member);
    log_.Clear();

    EXPECT_EQ(Tos().RemoveAllContainedObjects(QELIContainer_var(container.Unknown())), c.expected);

    EXPECT_EQ(Registered(Tos(), key), c.registered && !c.removed);
    EXPECT_EQ(member.RefCount(), c.registered && !c.removed ? 2 : 1) << "released once";
    EXPECT_EQ(member.CallCount("QI:QELIPDMEntitiesTOSMngt"), c.tosQueries);
    EXPECT_EQ(log_.Entries(), c.failureMessage ? std::vector<std::string>{kRemoveFailed}
                                               : std::vector<std::string>{});
  }
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

TEST_F(ContainerPurgeTest, FailuresDoNotStopTheLoop) {
  FakeObject& unreducible = Object("unreducible");
  FakeObject& first = Object("first");
  FakeObject& notSpec = Object("notSpec");
  FakeObject& second = Object("second");
  // Twenty octets that cannot be reduced to a UUID. It is listed first, so its failure comes
  // before the members that must still be handled.
  unreducible.AsSpecKind().AsPDMDataKind(::Run(20, 0));
  first.AsSpecKind().AsPDMDataKind(Uuid(1));
  notSpec.AsPDMDataKind(Uuid(2));
  second.AsSpecKind().AsPDMDataKind(Uuid(3)).WithTOSManaged(1);
  Register(Tos(), Uuid(1), first);
  Register(Tos(), Uuid(2), notSpec);
  Register(Tos(), Uuid(3), second);
  FakeObject& container = Object("container");
  container.AsContainerKind()
      .WithMember(&unreducible)
      .WithMember(nullptr)
      .WithMember(&first)
      .WithMember(&notSpec)
      .WithMember(&second);

  // The last member is removed successfully, so an earlier failure must survive later successes in
  // the returned status.
  EXPECT_EQ(Tos().RemoveAllContainedObjects(QELIContainer_var(container.Unknown())), E_FAIL);

  EXPECT_FALSE(Registered(Tos(), Uuid(1)));
  EXPECT_TRUE(Registered(Tos(), Uuid(2)));
  EXPECT_FALSE(Registered(Tos(), Uuid(3)));
  EXPECT_EQ(log_.Entries(), std::vector<std::string>{kRemoveFailed});
  for (FakeObject* m : {&unreducible, &first, &notSpec, &second}) {
    SCOPED_TRACE(m->Name());
    EXPECT_EQ(m->RefCount(), m == &notSpec ? 2 : 1);
  }
}

TEST_F(ContainerPurgeTest, RemovalIsTracedWhileTheCustomerTraceIsOn) {
  FakeObject& goes = Object("goes");
  FakeObject& stays = Object("stays");
  goes.AsSpecKind().AsPDMDataKind(Uuid(1)).WithPSName("doc-part");
  stays.AsSpecKind().AsPDMDataKind(Uuid(2)).WithTOSManaged(0).WithPSName("kept-part");
  Register(Tos(), Uuid(1), goes);
  Register(Tos(), Uuid(2), stays);
  FakeObject& container = Object("container");
  container.AsContainerKind().WithMember(&goes).WithMember(&stays);
  // Turned on after the registrations because Append also asks for the object's name while this
  // trace is on. Clearing the captured text then leaves only what the purge writes.
  TraceOn trace("ARVEXDMTraces");
  traces_.Clear();

  EXPECT_EQ(Tos().RemoveAllContainedObjects(QELIContainer_var(container.Unknown())), S_OK);

  const std::string text = traces_.Text("ARVEXDMTraces");
  EXPECT_NE(text.find("Removing from TOS : doc-part"), std::string::npos) << text;
  EXPECT_EQ(text.find("kept-part"), std::string::npos) << text;
}

// An exception out of a member's QueryInterface or IsTOSManaged passes
// through; every listed member's reference, and the TOS-management interface
// of the member that threw, is given back exactly once all the same.
TEST_F(ContainerPurgeTest, ErrorInAMemberPassesThroughAndReleasesEveryMember) {
  const struct {
    const char* name;
    // Which QueryInterface call of the member throws, in the order the purge makes them: spec
    // object, data object, TOS management. Zero is for the row that throws in IsTOSManaged
    // instead. Append makes no query while the customer trace is off, so registering does not use
    // up the count.
    int nthQuery;
    bool inIsTOSManaged;
  } kCases[] = {
      {"spec object query", 1, false},
      {"PDM data object query", 2, false},
      {"TOS-management query", 3, false},
      {"IsTOSManaged", 0, true},
  };
  std::uint32_t seed = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeObject& before = Object("before");
    FakeObject& thrower = Object("thrower");
    FakeObject& after = Object("after");
    const _SEQUENCE_octet kBefore = Uuid(seed++), kThrower = Uuid(seed++), kAfter = Uuid(seed++);
    before.AsSpecKind().AsPDMDataKind(kBefore);
    thrower.AsSpecKind().AsPDMDataKind(kThrower).WithTOSManaged(1).ThrowOnQuery(c.nthQuery);
    if (c.inIsTOSManaged) thrower.ThrowingIsTOSManaged();
    after.AsSpecKind().AsPDMDataKind(kAfter);
    Register(Tos(), kBefore, before);
    Register(Tos(), kThrower, thrower);
    Register(Tos(), kAfter, after);
    FakeObject& container = Object("container");
    container.AsContainerKind().WithMember(&before).WithMember(&thrower).WithMember(&after);

    EXPECT_THROW(Tos().RemoveAllContainedObjects(QELIContainer_var(container.Unknown())),
                 std::bad_alloc);

    EXPECT_FALSE(Registered(Tos(), kBefore));
    EXPECT_TRUE(Registered(Tos(), kThrower));
    EXPECT_TRUE(Registered(Tos(), kAfter)) << "not reached";
    EXPECT_EQ(before.RefCount(), 1);
    EXPECT_EQ(thrower.RefCount(), 2);
    EXPECT_EQ(thrower.CallCount("IsTOSManaged"), c.inIsTOSManaged ? 1 : 0);
    EXPECT_EQ(after.RefCount(), 2);
    // This member was never handled, yet the list had taken a reference on it. The single Release
    // is that reference given back during unwinding, and the remaining two belong to the test and
    // the record.
    EXPECT_EQ(after.CallCount("Release"), 1);
  }
  // Checked once after the four interrupted purges, so damage left by any of them shows up here.
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

}  // namespace
