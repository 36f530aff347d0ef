// A re-key whose link report cannot be written: the checked build's report
// goes through the system log, which allocates, so it may throw. Rekey makes
// its checks and reports before it assigns the new key, so the exception
// passes through to the caller and leaves the record as it was: its old key,
// its place in the chains, the head entries untouched.
//
// Each case corrupts one link of a small table that a re-key's check then
// meets, fails the first allocation from the call on, and puts the link back
// afterwards: the whole table must then be sound again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>

#include "CheckSilence.h"
#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "RefCountFixture.h"
#include "TableFindings.h"
#include "TestAllocator.h"
#include "ThreeRecordTable.h"

namespace {

using Inspector = QELPDMTOSInspector;

// The shared three-record table (ThreeRecordTable.h); its re-keys report.
class RekeyReportFailureTest : public ThreeRecordTable {
 protected:
  void SetUp() override {
    ExpectCheckReports();
    ThreeRecordTable::SetUp();
  }

  // What a re-key could change: the record's keys and links, and the heads
  // of the chains it could leave or enter.
  struct Place {
    _SEQUENCE_octet uuid_, histo_;
    const Record* links_[4];
    const Record* heads_[4];
    bool operator==(const Place& iOther) const {
      return uuid_ == iOther.uuid_ && histo_ == iOther.histo_ &&
             std::equal(links_, links_ + 4, iOther.links_) &&
             std::equal(heads_, heads_ + 4, iOther.heads_);
    }
  };
  Place PlaceOfA(const _SEQUENCE_octet& iNewUuid, const _SEQUENCE_octet& iNewHisto) {
    return {
        Inspector::Uuid(*a),
        Inspector::HistoUuid(*a),
        {a->GetPrevInUuidCell(), a->GetNextInUuidCell(), a->GetPrevInHistoUuidCell(),
         a->GetNextInHistoUuidCell()},
        {Inspector::FirstInUuidCell(Tos(), Inspector::HashFunction(Tos(), kA)),
         Inspector::FirstInUuidCell(Tos(), Inspector::HashFunction(Tos(), iNewUuid)),
         Inspector::FirstInHistoUuidCell(Tos(), Inspector::FullHashFunction(Tos(), kHistoA)),
         Inspector::FirstInHistoUuidCell(Tos(), Inspector::FullHashFunction(Tos(), iNewHisto))}};
  }
};

TEST_F(RekeyReportFailureTest, AReportThatThrowsLeavesTheRecordAsItWas) {
  const _SEQUENCE_octet forty = ::Run(40);
  if (AllocationsOf([&] { _SEQUENCE_octet copy(forty); }) == 0) {
    GTEST_SKIP() << "the test allocator does not see the framework's allocations";
  }
  const struct {
    const char* name;
    std::function<void(bool iCorrupt)> link;  // corrupts one link, or puts it back
    _SEQUENCE_octet uuid, histo;              // the keys a is re-keyed to
    bool viaUpdateHisto;
  } kCases[] = {
      {"history re-key: its unlink meets a previous record that does not link forward",
       [&](bool iCorrupt) { Inspector::SetNextInHistoUuidCell(*c, iCorrupt ? nullptr : a); }, kA,
       Uuid(202), true},
      {"history re-key: its push meets a head with a previous link",
       [&](bool iCorrupt) { Inspector::SetPrevInHistoUuidCell(*b, iCorrupt ? c : nullptr); }, kA,
       kHistoB, true},
      {"UUID re-key: its unlink meets a previous record that does not link forward",
       [&](bool iCorrupt) { Inspector::SetNextInUuidCell(*b, iCorrupt ? nullptr : a); }, Uuid(5),
       kHistoA, false},
  };
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    table_.reset(new QELPDMTOSManager());
    SetUp();
    const std::size_t journal = QELSysLog::Journal().size();
    const Place before = PlaceOfA(tc.uuid, tc.histo);
    tc.link(true);

    bool threw = false;
    TestAllocator::Arm(1, false);
    try {
      if (tc.viaUpdateHisto) {
        Tos().UpdateHisto(kA, tc.histo);
      } else {
        Inspector::UpdateRecord(Tos(), a, objectA->Unknown(), tc.uuid, tc.histo);
      }
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const long failures = TestAllocator::Failures();
    TestAllocator::Disarm();

    EXPECT_TRUE(threw) << "the report's failure passes through to the caller";
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(QELSysLog::Journal().size(), journal) << "the report was not written";
    tc.link(false);
    EXPECT_TRUE(PlaceOfA(tc.uuid, tc.histo) == before) << "a keeps its keys and its place";
    EXPECT_TRUE(TableFindings(Tos()).empty());
    log_.Clear();
  }
}

}  // namespace
