// Allocation failure, point by point.
//
// This program replaces the global allocation functions (TestAllocator)
// and fails the Nth allocation of one call, for N = 1, 2, ... until the call
// runs without meeting a failure: once with that single failure, once with
// every allocation failing from N on. A failed call must answer
// E_OUTOFMEMORY or let std::bad_alloc through, and leave the table as it was:
// the whole-table checker clean, the same dump, the same reference counts,
// and no memory kept but the bucket a registration may have added (a bucket
// is never given back while its manager lives). Each N starts from a freshly
// built table, so that every run meets the same allocations. The number of
// allocation points found per operation is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TestAllocator.h"

namespace {

using Inspector = QELPDMTOSInspector;

const char kDumpTrace[] = "TOSAllocationDump";

enum class Failing { kOnce, kFromNOn };
const char* Name(Failing iMode) { return iMode == Failing::kOnce ? "once" : "from N on"; }

// Whatever a failed call must leave as it was.
struct TableState {
  std::string dump;
  long bulkCount = 0;
  long newCount = 0;
  int buckets = 0;

  bool operator==(const TableState& iOther) const {
    return dump == iOther.dump && bulkCount == iOther.bulkCount && newCount == iOther.newCount &&
           buckets == iOther.buckets;
  }
};

class AllocationFailureTest : public RefCountFixture {
 protected:
  // Objects whose call records have room already: recording AddRef and
  // Release allocates nothing, so every allocation counted is the table's.
  FakeObject& Warm(const char* iName) {
    FakeObject& o = Object(iName);
    for (int i = 0; i < 64; ++i) {
      o.AddRef();
      o.Release();
    }
    o.ClearCalls();
    return o;
  }

  std::unique_ptr<QELPDMTOSManager> TableOf(long iRecords, FakeObject& ioBulk) {
    std::unique_ptr<QELPDMTOSManager> table(new QELPDMTOSManager());
    for (long i = 0; i < iRecords; ++i) {
      const HRESULT hr = table->Append(Uuid(static_cast<std::uint32_t>(100000 + i)), Uuid(7),
                                       ioBulk.Unknown(), "ArvexReference");
      if (hr != S_OK) ADD_FAILURE() << "building the table: " << hr;
    }
    return table;
  }

  TableState StateOf(const QELPDMTOSManager& iTable, const FakeObject& iBulk,
                     const FakeObject& iNew) {
    QELPDMTrace trace(kDumpTrace);
    _Traces.Clear();
    Inspector::Dump(iTable, &trace, 1, 1);
    TableState state{_Traces.Text(kDumpTrace), iBulk.RefCount(), iNew.RefCount(),
                     Inspector::BucketCount(iTable)};
    _Traces.Clear();
    return state;
  }

  // Runs iCall with the Nth allocation failing, N = 1, 2, ..., each on a new
  // table of iRecords records, until a run meets no failure; returns how many
  // allocation points the call has.
  long FailEachPoint(long iRecords, Failing iMode,
                     const std::function<HRESULT(QELPDMTOSManager&)>& iCall, FakeObject& ioBulk,
                     FakeObject& ioNew) {
    {
      // One run without failure first: whatever the program sets up once on
      // first use (here or in the test framework) is not counted against
      // the table.
      std::unique_ptr<QELPDMTOSManager> table = TableOf(iRecords, ioBulk);
      StateOf(*table, ioBulk, ioNew);
      EXPECT_EQ(iCall(*table), S_OK);
      StateOf(*table, ioBulk, ioNew);
    }
    for (long n = 1; n < 1000; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " failing " + Name(iMode));
      // Clearing keeps the room: recording calls allocates nothing in the call.
      ioBulk.ClearCalls();
      ioNew.ClearCalls();
      // Everything is measured first and judged after the table is gone: a
      // failed expectation allocates too.
      const long baseline = TestAllocator::Live();
      HRESULT hr = S_OK;
      bool threw = false;
      long failures = 0, kept = 0, bucketsAdded = 0;
      std::vector<std::string> faults;
      TableState before, after;
      {
        std::unique_ptr<QELPDMTOSManager> table = TableOf(iRecords, ioBulk);
        before = StateOf(*table, ioBulk, ioNew);
        const long liveBefore = TestAllocator::Live();
        TestAllocator::Arm(n, iMode == Failing::kFromNOn);
        try {
          hr = iCall(*table);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        TestAllocator::Disarm();
        failures = TestAllocator::Failures();
        kept = TestAllocator::Live() - liveBefore;
        if (failures == 0) {
          EXPECT_FALSE(threw);
          EXPECT_EQ(hr, S_OK);
          return n - 1;
        }
        faults = Inspector::CheckTable(*table);
        after = StateOf(*table, ioBulk, ioNew);
        bucketsAdded = after.buckets - before.buckets;
      }
      // Judged into plain values, so that nothing of the judging is alive
      // when the leak count is taken.
      const bool sameDump = after.dump == before.dump;
      char firstFault[256] = "";
      if (!faults.empty()) std::snprintf(firstFault, sizeof firstFault, "%s", faults[0].c_str());
      const std::size_t faultCount = faults.size();
      std::string().swap(before.dump);
      std::string().swap(after.dump);
      std::vector<std::string>().swap(faults);
      const long outlived = TestAllocator::Live() - baseline;
      EXPECT_TRUE(threw || hr == E_OUTOFMEMORY) << "status " << hr;
      EXPECT_EQ(faultCount, 0u) << firstFault;
      EXPECT_TRUE(sameDump);
      EXPECT_EQ(after.bulkCount, before.bulkCount);
      EXPECT_EQ(after.newCount, before.newCount);
      EXPECT_LE(bucketsAdded, 1);
      // A bucket is two blocks: the bucket and its record array.
      EXPECT_EQ(kept, 2 * bucketsAdded) << "a failed call kept memory";
      EXPECT_EQ(outlived, 0) << "the table's memory outlived it";
    }
    ADD_FAILURE() << "the call never succeeded";
    return -1;
  }

  TraceOn _DumpOn{kDumpTrace};
};

TEST_F(AllocationFailureTest, AppendUndoesEveryFailedRegistration) {
  FakeObject& bulk = Warm("bulk");
  FakeObject& fresh = Warm("new");
  const std::string longText(40, 'x');
  const struct {
    const char* name;
    _SEQUENCE_octet uuid;
    _SEQUENCE_octet histo;
    const char* type;
  } kKeys[] = {
      {"bare keys", Uuid(1), Uuid(2), "ArvexReference"},
      {"long composite keys", Composite(Uuid(1), Text(longText)),
       Composite(Uuid(2), Text(longText), Text("rev")), "ArvexConnectionReference"},
  };
  const long kSizes[] = {0, 1, 9999, 10000, 10001};
  for (const auto& keys : kKeys) {
    ASSERT_GT(keys.uuid.length(), keys.name[0] == 'l' ? 32u : 0u);
    for (long size : kSizes) {
      for (Failing mode : {Failing::kOnce, Failing::kFromNOn}) {
        SCOPED_TRACE(std::string(keys.name) + ", table of " + std::to_string(size));
        const long points = FailEachPoint(
            size, mode,
            [&](QELPDMTOSManager& ioTable) {
              return ioTable.Append(keys.uuid, keys.histo, fresh.Unknown(), keys.type);
            },
            bulk, fresh);
        std::printf("allocation points: Append, %s, table of %ld records, failing %s: %ld\n",
                    keys.name, size, Name(mode), points);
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
        QELPDMTOSManager table;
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
    std::printf("allocation points: constructor, failing %s: %ld\n", Name(mode), points);
    EXPECT_EQ(points, 2);  // the two head arrays
  }
}

}  // namespace

// An object whose AddRef fails (here: it cannot record the call) holds no
// reference of the table's, so undoing the registration must not release one.
TEST_F(AllocationFailureTest, AddRefThatThrowsIsNotAnsweredByARelease) {
  FakeObject& bulk = Warm("bulk");
  FakeObject& unrecorded = Object("no room for its call records");
  std::unique_ptr<QELPDMTOSManager> table = TableOf(1, bulk);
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
  EXPECT_EQ(Inspector::CheckTable(*table), std::vector<std::string>());
  QELBaseUnknown* found = nullptr;
  EXPECT_EQ(table->Locate(Uuid(1), found), S_FALSE);
}
