// Allocation failure, point by point, in every operation of the table.
//
// This program replaces the global allocation functions (TestAllocator). A
// first run of a call without failure numbers its allocations; then the call
// runs again with the Nth failing, for every N (for a call that makes more
// than 48, the first and last 16 and a spread between): once with that single
// failure, once with every allocation failing from N on. A failed call must
// answer E_OUTOFMEMORY or let std::bad_alloc through, hand out nothing, and
// leave the table as it was: the whole-table checker clean, the same dump,
// the same reference counts, and no memory kept but the bucket a registration
// may have added (a bucket is never given back while its manager lives). A
// bulk purge that fails may keep what it purged before the failure: its table
// then is the one a successful run leaves. A registration that adds a bucket
// also allocates for the indexes beside the chains; those allocations may
// fail without the call failing: the call then answers and leaves exactly
// what a run without failure does (the same dump, counts and lookup answers),
// its indexes dropped until a later bucket. Each N starts from a freshly built
// table, so that every run meets the same allocations. The objects record no
// calls and the dump's text is discarded, so every allocation met is the
// table's, the framework's or the caller's output's. The number of
// allocations per case is printed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Keys.h"
#include "PlainObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"
#include "TestAllocator.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Manager = QELPDMTOSManager;

const char kStateTrace[] = "TOSAllocationState";
const char kCallTrace[] = "TOSAllocationCall";
const char kCustomerTrace[] = "ARVEXDMTraces";

enum class Failing { kOnce, kFromNOn };
const char* Name(Failing iMode) { return iMode == Failing::kOnce ? "once" : "from N on"; }

// Whatever a failed call must leave as it was.
struct TableState {
  std::string dump;
  std::vector<long> refs;  // of every object the table may hold, in a fixed order
  int buckets = 0;
  // The statuses of lookups by UUID and the lengths of history walks, in a
  // fixed order: what the indexes beside the chains answer, when they are on.
  std::string answers;
  // Blocks of the indexes beside the chains, which grow with a bucket (not
  // compared: a run may do without some).
  long indexBlocks = 0;

  bool operator==(const TableState& iOther) const {
    return dump == iOther.dump && refs == iOther.refs && buckets == iOther.buckets &&
           answers == iOther.answers;
  }
};

// What a call hands to its caller; given back when the run is over.
struct Outputs {
  QELBaseUnknown* object = nullptr;
  void* cursor = nullptr;
  QELUnicodeString type;
  _SEQUENCE_octet histo;
  QELIContainer_var container;
  std::unique_ptr<TraceOn> customerTrace;

  void GiveBack() {
    if (object) object->Release();
    object = nullptr;
  }
};

// Takes the text of the dump under test and keeps none of it, so that the
// allocations met are the table's and the framework's, not the capture's.
class DiscardingSink : public QELTraceSink {
 public:
  DiscardingSink() : previous_(QELTrace::SetSink(this)) {}
  ~DiscardingSink() override { QELTrace::SetSink(previous_); }
  void Write(const QELTrace&, const char*, std::size_t) override {}

 private:
  QELTraceSink* previous_;
};

// A dump with the bucket number of each record line ("%3d %5d |") blanked.
std::string WithoutBucketIds(const std::string& iDump) {
  std::string out;
  std::size_t at = 0;
  while (at < iDump.size()) {
    std::size_t end = iDump.find('\n', at);
    if (end == std::string::npos) end = iDump.size();
    std::string line = iDump.substr(at, end - at);
    if (line.size() > 10 && line[10] == '|' && line[3] == ' ') line.replace(0, 3, "###");
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

// The dump under test, masked as under the test harness or in full.
HRESULT DumpDiscarded(const Manager& iTable, bool iMasked) {
  DiscardingSink sink;
  QELPDMTrace::SetRunningXTH(iMasked ? 1 : 0);
  QELPDMTrace trace(kCallTrace);
  try {
    QELPDMTOSDumpTable(iTable, &trace, iMasked ? 0 : 1, 1);
  } catch (...) {
    QELPDMTrace::SetRunningXTH(0);
    throw;
  }
  QELPDMTrace::SetRunningXTH(0);
  return S_OK;
}

void TraceCustomerLines(Manager&, Outputs& ioOut) {
  ioOut.customerTrace.reset(new TraceOn(kCustomerTrace));
}

// One operation under test: how to call it, and what it answers when no
// allocation fails.
struct Operation {
  const char* name;
  HRESULT success;
  // A purge may keep what it removed before the failure.
  bool purges;
  // False for a call that must allocate nothing at all.
  bool allocates;
  // Run before the failures are armed (a cursor to step from, say).
  std::function<void(Manager&, Outputs&)> prepare;
  std::function<HRESULT(Manager&, Outputs&)> call;
};

// A table and what it registers: bulk records of a plain object, and the
// records the operations work on, all with long composite keys (they do not
// fit a sequence's inline room, so storing or copying one allocates; looking
// one up, walking or re-keying into a record's room does not):
//   B  an older product in history group kHisto, the first record;
//   A  the newest product in kHisto (B matches the caller's product, A not);
//   C  a spec object with an identifier naming C, member of the container;
//   E  a PDM data object with an empty identifier, which a sweep removes.
// With 10001 bulk records, B is in the first bucket and A, C, E in the second.
class AllocationFailureTest : public RefCountFixture {
 protected:
  AllocationFailureTest()
      : a_(Quiet("A")),
        b_(Quiet("B")),
        m_(Quiet("member")),
        p_(Quiet("empty id")),
        product_(Quiet("caller's product")),
        container_(Quiet("container")) {
    a_.AsProductKind().WithPSName("Assembly.1/Part with a name past the inline room");
    b_.AsProductKind().Matching(&product_);
    m_.AsSpecKind().AsPDMDataKind(kUuidC).WithTOSManaged(1);
    p_.AsPDMDataKind(_SEQUENCE_octet());
    product_.AsProductKind();
    container_.AsContainerKind().WithMember(&m_);
  }

  FakeObject& Quiet(const char* iName) { return Object(iName).Unrecorded(); }

  static _SEQUENCE_octet LongKey(std::uint32_t iSeed, const char* iTail = nullptr) {
    const std::string text(40, static_cast<char>('a' + iSeed % 26));
    return iTail ? Composite(Uuid(iSeed), Text(text), Text(iTail))
                 : Composite(Uuid(iSeed), Text(text));
  }

  std::unique_ptr<Manager> TableOf(long iBulk, bool iSubjects) {
    std::unique_ptr<Manager> table(new Manager());
    auto add = [&](const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHisto,
                   QELBaseUnknown* iObject, const char* iType) {
      const HRESULT hr = table->Append(iUuid, iHisto, iObject, iType);
      if (hr != S_OK) ADD_FAILURE() << "building the table: " << hr;
    };
    if (iSubjects) add(kUuidB, kHisto, b_.Unknown(), "ArvexInstance");
    for (long i = 0; i < iBulk; ++i) {
      add(Uuid(static_cast<std::uint32_t>(100000 + i)), Uuid(7), &bulk_, "ArvexReference");
    }
    if (iSubjects) {
      add(kUuidA, kHisto, a_.Unknown(), "ArvexConnectionReference");
      add(kUuidC, kHistoC, m_.Unknown(), "ArvexSpecInstance");
      add(kUuidE, kHistoE, p_.Unknown(), "ArvexGCO");
    }
    return table;
  }

  TableState StateOf(const Manager& iTable) {
    QELPDMTrace trace(kStateTrace);
    traces_.Clear();
    QELPDMTOSDumpTable(iTable, &trace, 1, 1);
    TableState state{traces_.Text(kStateTrace), {}, Inspector::BucketCount(iTable), {}};
    state.answers = AnswersOf(const_cast<Manager&>(iTable));
    state.indexBlocks = Inspector::IndexBlocks(iTable);
    state.refs = {static_cast<long>(bulk_.Refs()),
                  a_.RefCount(),
                  b_.RefCount(),
                  m_.RefCount(),
                  p_.RefCount(),
                  product_.RefCount(),
                  container_.RefCount()};
    traces_.Clear();
    return state;
  }

  // Locate of each subject key and of the first and a later bulk key, and the
  // walk of each history group, as text.
  std::string AnswersOf(Manager& ioTable) {
    std::string answers;
    const _SEQUENCE_octet keys[] = {kUuidA, kUuidB, kUuidC, kUuidE, Uuid(100000), Uuid(110000)};
    for (const _SEQUENCE_octet& key : keys) {
      QELBaseUnknown* object = nullptr;
      answers += std::to_string(ioTable.Locate(key, object)) + " ";
      if (object) object->Release();
    }
    const _SEQUENCE_octet groups[] = {kHisto, kHistoC, kHistoE, Uuid(7)};
    for (const _SEQUENCE_octet& key : groups) {
      void* cursor = nullptr;
      QELBaseUnknown* object = nullptr;
      long length = 0;
      for (HRESULT hr = ioTable.LocateFirstForHisto(key, cursor, object); hr == S_OK;
           hr = ioTable.LocateNextForHisto(cursor, object)) {
        object->Release();
        ++length;
      }
      answers += "walk " + std::to_string(length) + " ";
    }
    return answers;
  }

  // What one run of a call did, measured before anything is judged (a failed
  // expectation allocates too).
  struct Run {
    long failures = 0;
    long attempts = 0;
    HRESULT hr = S_OK;
    bool threw = false;
    bool handedOut = false;
    long kept = 0;  // blocks alive after the call, outputs given back, less before
    std::vector<std::string> faults;
    TableState before, after;
  };

  // A run judged into plain values, so that nothing of the judging is alive
  // when the blocks that outlived the table are counted.
  struct Verdict {
    long failures = 0;
    HRESULT hr = S_OK;
    bool threw = false;
    bool handedOut = false;
    bool asBefore = false;
    bool asPurged = false;
    bool asReference = false;
    bool sameDump = false;
    bool sameCounts = false;
    long kept = 0;
    int bucketsAdded = 0;
    std::size_t faultCount = 0;
    char firstFault[256] = "";
    long outlived = 0;  // blocks alive once the run is over, less before it began
  };

  Verdict Judge(const Run& iRun, const Run& iReference, const Operation& iOp) {
    Verdict v;
    v.failures = iRun.failures;
    v.hr = iRun.hr;
    v.threw = iRun.threw;
    v.handedOut = iRun.handedOut;
    v.bucketsAdded = iRun.after.buckets - iRun.before.buckets;
    v.kept = iRun.kept;
    v.sameDump = iRun.after.dump == iRun.before.dump;
    v.sameCounts = iRun.after.refs == iRun.before.refs;
    // A bucket is two blocks: the bucket and its record array; and the index
    // blocks that came with it.
    v.asBefore = v.sameDump && v.sameCounts &&
                 iRun.kept == 2 * v.bucketsAdded + iRun.after.indexBlocks - iRun.before.indexBlocks;
    v.asPurged = iOp.purges && iRun.after == iReference.after && iRun.kept == iReference.kept;
    // An index allocation done without: only while a bucket is added. Bucket
    // numbers differ from run to run (the counter is module-wide).
    v.asReference = v.bucketsAdded == 1 && !iRun.threw && iRun.hr == iReference.hr &&
                    WithoutBucketIds(iRun.after.dump) == WithoutBucketIds(iReference.after.dump) &&
                    iRun.after.refs == iReference.after.refs &&
                    iRun.after.answers == iReference.after.answers && iRun.kept < iReference.kept;
    v.faultCount = iRun.faults.size();
    if (v.faultCount)
      std::snprintf(v.firstFault, sizeof v.firstFault, "%s", iRun.faults[0].c_str());
    return v;
  }

  Run RunOnce(long iBulk, bool iSubjects, const Operation& iOp, long iNth, Failing iMode) {
    Run run;
    QELLinkablePDMAdapter::ClearResetCalls();  // keeps its room: a reset allocates nothing
    {
      std::unique_ptr<Manager> table = TableOf(iBulk, iSubjects);
      run.before = StateOf(*table);
      const long liveBefore = TestAllocator::Live();
      {
        Outputs out;
        if (iOp.prepare) iOp.prepare(*table, out);
        // N = 0: nothing fails, the allocations are numbered all the same.
        TestAllocator::Arm(iNth > 0 ? iNth : LONG_MAX, iMode == Failing::kFromNOn);
        try {
          run.hr = iOp.call(*table, out);
        } catch (const std::bad_alloc&) {
          run.threw = true;
        }
        TestAllocator::Disarm();
        run.failures = TestAllocator::Failures();
        run.attempts = TestAllocator::Attempts();
        run.handedOut = out.object != nullptr;
        out.GiveBack();
      }
      traces_.Clear();
      log_.Clear();
      run.kept = TestAllocator::Live() - liveBefore;
      run.faults = TableFindings(*table);
      run.after = StateOf(*table);
    }
    return run;
  }

  // The allocations to fail of a call that makes iPoints: every one, or for a
  // call that makes many (a dump allocates per record) the first and last 16
  // and 16 spread between.
  static std::vector<long> PointsToFail(long iPoints) {
    std::vector<long> points;
    for (long n = 1; n <= iPoints; ++n) {
      if (iPoints <= 48 || n <= 16 || n > iPoints - 16 || n % (iPoints / 16) == 0) {
        points.push_back(n);
      }
    }
    return points;
  }

  // Runs iOp with the Nth allocation failing, each on a new table, for the
  // allocations PointsToFail chooses; returns how many allocations the call
  // makes.
  long FailEachPoint(long iBulk, bool iSubjects, Failing iMode, const Operation& iOp) {
    // Two runs without failure first: the second numbers the call's allocations, sets
    // up whatever the program makes once on first use (here or in the test
    // framework), and tells what a purge leaves.
    RunOnce(iBulk, iSubjects, iOp, 0, iMode);
    const Run reference = RunOnce(iBulk, iSubjects, iOp, 0, iMode);
    EXPECT_EQ(reference.hr, iOp.success);
    EXPECT_FALSE(reference.threw);
    EXPECT_EQ(reference.faults, std::vector<std::string>());
    for (long n : PointsToFail(reference.attempts)) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(reference.attempts) +
                   " failing " + Name(iMode));
      const long baseline = TestAllocator::Live();
      Verdict v = Judge(RunOnce(iBulk, iSubjects, iOp, n, iMode), reference, iOp);
      v.outlived = TestAllocator::Live() - baseline;
      EXPECT_GE(v.failures, 1) << "the call made fewer allocations than its first run";
      EXPECT_EQ(v.faultCount, 0u) << v.firstFault;
      EXPECT_EQ(v.outlived, 0) << "the table's memory outlived it";
      if (v.asReference) continue;
      EXPECT_TRUE(v.threw || v.hr == E_OUTOFMEMORY) << "status " << v.hr;
      EXPECT_FALSE(v.handedOut) << "a failed call handed out an object";
      EXPECT_EQ(v.faultCount, 0u) << v.firstFault;
      EXPECT_TRUE(v.asBefore || v.asPurged)
          << "same dump " << v.sameDump << ", same counts " << v.sameCounts << ", blocks kept "
          << v.kept << ", buckets added " << v.bucketsAdded;
      EXPECT_LE(v.bucketsAdded, 1);
      EXPECT_EQ(v.outlived, 0) << "the table's memory outlived it";
    }
    return reference.attempts;
  }

  void Report(const char* iOperation, const std::string& iCase, Failing iMode, long iPoints) {
    std::printf("allocation points: %s, %s, failing %s: %ld\n", iOperation, iCase.c_str(),
                Name(iMode), iPoints);
  }

  const _SEQUENCE_octet kUuidA = LongKey(1);
  const _SEQUENCE_octet kUuidB = LongKey(2);
  const _SEQUENCE_octet kHisto = LongKey(3, "rev");
  const _SEQUENCE_octet kNewHisto = LongKey(4, "rev");
  const _SEQUENCE_octet kUuidC = LongKey(5);
  const _SEQUENCE_octet kHistoC = LongKey(6, "rev");
  const _SEQUENCE_octet kUuidE = LongKey(8);
  const _SEQUENCE_octet kHistoE = LongKey(9, "rev");

  // Declared before any table: the tables hold references on them.
  PlainObject bulk_;
  FakeObject& a_;
  FakeObject& b_;
  FakeObject& m_;
  FakeObject& p_;
  FakeObject& product_;
  FakeObject& container_;
  TraceOn stateOn_{kStateTrace};
  TraceOn callOn_{kCallTrace};
};

TEST_F(AllocationFailureTest, EveryOperationUndoesEveryFailure) {
  ASSERT_GT(kUuidA.length(), 32u);
  ASSERT_GT(kHisto.length(), 32u);
  const Operation kOperations[] = {
      {"Locate", S_OK, false, false, nullptr,
       [&](Manager& t, Outputs& o) { return t.Locate(kUuidA, o.object); }},
      {"GetType", S_OK, false, true, nullptr,
       [&](Manager& t, Outputs& o) { return t.GetType(kUuidA, o.type); }},
      {"GetHistoUuid", S_OK, false, true, nullptr,
       [&](Manager& t, Outputs& o) { return t.GetHistoUuid(kUuidA, o.histo); }},
      {"UpdateHisto", S_OK, false, false, nullptr,
       [&](Manager& t, Outputs&) { return t.UpdateHisto(kUuidA, kNewHisto); }},
      {"Remove", S_OK, false, false, nullptr,
       [&](Manager& t, Outputs&) { return t.Remove(kUuidA); }},
      // The customer line of a registration or removal, its object's name
      // asked for, is written before the table changes.
      {"Remove, customer trace on", S_OK, false, true, TraceCustomerLines,
       [&](Manager& t, Outputs&) {
         DiscardingSink sink;
         return t.Remove(kUuidA);
       }},
      {"Append, customer trace on", S_OK, false, true, TraceCustomerLines,
       [&](Manager& t, Outputs&) {
         DiscardingSink sink;
         return t.Append(LongKey(10), LongKey(11, "rev"), a_.Unknown(), "ArvexGCO");
       }},
      {"LocateFirstForHisto", S_OK, false, false, nullptr,
       [&](Manager& t, Outputs& o) { return t.LocateFirstForHisto(kHisto, o.cursor, o.object); }},
      {"LocateNextForHisto", S_OK, false, false,
       [&](Manager& t, Outputs& o) {
         EXPECT_EQ(t.LocateFirstForHisto(kHisto, o.cursor, o.object), S_OK);
         o.GiveBack();
       },
       [&](Manager& t, Outputs& o) { return t.LocateNextForHisto(o.cursor, o.object); }},
      {"GetObjectFromHistoUUid", S_OK, false, false, nullptr,
       [&](Manager& t, Outputs& o) {
         return t.GetObjectFromHistoUUid(kHisto, product_.AsProduct(), o.object, 0);
       }},
      {"CleanDico", S_OK, true, true, nullptr,
       [&](Manager& t, Outputs&) {
         t.CleanDico();
         return S_OK;
       }},
      {"RemoveAllContainedObjects", S_OK, true, true,
       [&](Manager&, Outputs& o) { o.container = QELIContainer_var(container_.Unknown()); },
       [&](Manager& t, Outputs& o) { return t.RemoveAllContainedObjects(o.container); }},
      {"Dump", S_OK, false, true, nullptr,
       [&](Manager& t, Outputs&) { return DumpDiscarded(t, false); }},
      {"Dump masked", S_OK, false, true, nullptr,
       [&](Manager& t, Outputs&) { return DumpDiscarded(t, true); }},
  };
  for (const Operation& op : kOperations) {
    for (long bulk : {1L, 10001L}) {
      for (Failing mode : {Failing::kOnce, Failing::kFromNOn}) {
        const std::string name = "table of " + std::to_string(bulk) + " + 4 records";
        SCOPED_TRACE(std::string(op.name) + ", " + name);
        const long points = FailEachPoint(bulk, true, mode, op);
        Report(op.name, name, mode, points);
        if (op.allocates) {
          EXPECT_GT(points, 0) << "no allocation met: the case tests nothing";
        } else {
          EXPECT_EQ(points, 0);
        }
      }
    }
  }
}

TEST_F(AllocationFailureTest, AppendUndoesEveryFailedRegistration) {
  FakeObject& fresh = Quiet("new");
  const struct {
    const char* name;
    _SEQUENCE_octet uuid;
    _SEQUENCE_octet histo;
    const char* type;
  } kKeys[] = {
      {"bare keys", Uuid(1), Uuid(2), "ArvexReference"},
      {"long composite keys", LongKey(1), LongKey(2, "rev"), "ArvexConnectionReference"},
  };
  const long kSizes[] = {0, 1, 9999, 10000, 10001};
  for (const auto& keys : kKeys) {
    for (long size : kSizes) {
      for (Failing mode : {Failing::kOnce, Failing::kFromNOn}) {
        const std::string name = std::string(keys.name) + ", table of " + std::to_string(size);
        SCOPED_TRACE(name);
        const Operation append = {"Append", S_OK, false, true, nullptr, [&](Manager& t, Outputs&) {
                                    return t.Append(keys.uuid, keys.histo, fresh.Unknown(),
                                                    keys.type);
                                  }};
        const long points = FailEachPoint(size, false, mode, append);
        Report("Append", name, mode, points);
        EXPECT_GE(points, 0);
      }
    }
  }
}

TEST_F(AllocationFailureTest, ConstructorFailureLeavesNothingBehind) {
  for (Failing mode : {Failing::kOnce, Failing::kFromNOn}) {
    long points = -1;
    for (long n = 1; n < 100 && points < 0; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " failing " + Name(mode));
      const long baseline = TestAllocator::Live();
      bool threw = false;
      TestAllocator::Arm(n, mode == Failing::kFromNOn);
      try {
        Manager table;
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      TestAllocator::Disarm();
      if (TestAllocator::Failures() == 0) {
        EXPECT_FALSE(threw);
        points = n - 1;
      } else {
        EXPECT_TRUE(threw);
      }
      EXPECT_EQ(TestAllocator::Live(), baseline);
    }
    Report("constructor", "no table", mode, points);
    EXPECT_EQ(points, 2);  // the two head arrays
  }
}

// An object whose AddRef fails (here: it cannot record the call) holds no
// reference of the table's, so undoing the registration must not release one.
TEST_F(AllocationFailureTest, AddRefThatThrowsIsNotAnsweredByARelease) {
  FakeObject& unrecorded = Object("no room for its call records");
  std::unique_ptr<Manager> table = TableOf(1, false);
  bool threw = false;
  TestAllocator::Arm(1, false);  // bare keys, a free record: AddRef's record is all
  try {
    table->Append(Uuid(1), Uuid(2), unrecorded.Unknown(), "ArvexReference");
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  TestAllocator::Disarm();
  ASSERT_EQ(TestAllocator::Failures(), 1);
  EXPECT_TRUE(threw);
  EXPECT_EQ(unrecorded.RefCount(), 1);
  EXPECT_EQ(TableFindings(*table), std::vector<std::string>());
  QELBaseUnknown* found = nullptr;
  EXPECT_EQ(table->Locate(Uuid(1), found), S_FALSE);
}

}  // namespace
