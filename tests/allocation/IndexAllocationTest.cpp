// The indexes beside the chains allocate only when a bucket is added, after
// the bucket's own two blocks, and do without what they cannot have.
//
// A table with buckets of 4 records and its indexes forced on from the first
// bucket is filled beside a plain one. For every allocation of the Append
// that adds a bucket, a run fails that one (then, in a second pass, every one
// from it on): a failure of the bucket's own two blocks fails the call
// (E_OUTOFMEMORY, nothing registered); any later one is an index's, and the
// call succeeds, answers as the plain table does, and leaves the checker
// clean, with that index off. The next bucket builds it again: the indexes
// are all on and the answers still the plain table's. No keyed operation or
// walk step allocates between buckets.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Keys.h"
#include "PlainObject.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "TableFindings.h"
#include "TestAllocator.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Manager = QELPDMTOSManager;

constexpr int kChains = 4;

class IndexAllocationTest : public ::testing::Test {
 protected:
  std::unique_ptr<Manager> NewTable(bool iIndexes) {
    std::unique_ptr<Manager> t(new Manager());
    Inspector::SetHashSize(*t, kChains);
    if (iIndexes) Inspector::ForceIndexes(*t, 1);
    return t;
  }
  HRESULT Add(Manager& ioTable, int i) {
    return ioTable.Append(Uuid(100 + i), Uuid(500 + i % 3), &object_, "ArvexReference");
  }
  // The answers of the table: every key's Locate, every group's walk.
  std::string Answers(Manager& ioTable, int iRecords) {
    std::string answers;
    for (int i = 0; i < iRecords + 2; ++i) {
      QELBaseUnknown* o = nullptr;
      answers += std::to_string(ioTable.Locate(Uuid(100 + i), o)) + " ";
      if (o) o->Release();
    }
    for (int g = 0; g < 3; ++g) {
      void* cursor = nullptr;
      QELBaseUnknown* o = nullptr;
      for (HRESULT hr = ioTable.LocateFirstForHisto(Uuid(500 + g), cursor, o); hr == S_OK;
           hr = ioTable.LocateNextForHisto(cursor, o)) {
        o->Release();
        int bucket = 0;
        long long index = 0;
        Inspector::ComputeIndex(ioTable, static_cast<QELPDMTOSRecord*>(cursor), bucket, index);
        answers += std::to_string(bucket) + "." + std::to_string(index) + " ";
      }
      answers += "| ";
    }
    return answers;
  }
  // The same calls, answers dropped: what must allocate nothing.
  void Ask(Manager& ioTable, int iRecords) {
    for (int i = 0; i < iRecords + 2; ++i) {
      QELBaseUnknown* o = nullptr;
      ioTable.Locate(keys_[i], o);
      if (o) o->Release();
    }
    for (int g = 0; g < 3; ++g) {
      void* cursor = nullptr;
      QELBaseUnknown* o = nullptr;
      for (HRESULT hr = ioTable.LocateFirstForHisto(histos_[g], cursor, o); hr == S_OK;
           hr = ioTable.LocateNextForHisto(cursor, o))
        o->Release();
    }
  }
  static bool AllOn(const Manager& iTable) {
    const std::vector<std::string> lines = Inspector::IndexStatistics(iTable);
    return lines.size() == 3 && lines[1].compare(0, 14, "UUID index on:") == 0 &&
           lines[2].compare(0, 15, "group index on:") == 0;
  }

  PlainObject object_;
  std::vector<_SEQUENCE_octet> keys_, histos_;
};

TEST_F(IndexAllocationTest, EveryIndexAllocationIsDoneWithoutAndMadeGoodAtTheNextBucket) {
  // kBefore records fill the buckets before; the next Append adds a bucket
  // and is failed point by point; kChains more add the bucket after. The
  // first bucket builds everything; the second adds a link array; the fourth
  // grows both tables; the seventeenth doubles the directory.
  for (int kBefore : {0, 4, 12, 64}) {
    SCOPED_TRACE(std::to_string(kBefore) + " records before");
    long points = 0;
    {
      std::unique_ptr<Manager> t = NewTable(true);
      for (int i = 0; i < kBefore; ++i) ASSERT_EQ(Add(*t, i), S_OK);
      TestAllocator::Arm(1000000, false);
      ASSERT_EQ(Add(*t, kBefore), S_OK);
      TestAllocator::Disarm();
      points = TestAllocator::Attempts();
    }
    // The bucket, its records, one link array at least.
    ASSERT_GE(points, 3);
    std::printf("allocation points: bucket after %d records: %ld\n", kBefore, points);
    for (bool everyAfter : {false, true}) {
      for (long n = 1; n <= points; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(points) +
                     (everyAfter ? " failing from N on" : " failing once"));
        std::unique_ptr<Manager> plain = NewTable(false);
        std::unique_ptr<Manager> t = NewTable(true);
        for (int i = 0; i < kBefore; ++i) {
          ASSERT_EQ(Add(*plain, i), S_OK);
          ASSERT_EQ(Add(*t, i), S_OK);
        }
        TestAllocator::Arm(n, everyAfter);
        const HRESULT hr = Add(*t, kBefore);
        TestAllocator::Disarm();
        ASSERT_EQ(TestAllocator::Failures() >= 1, true);
        if (n <= 2) {
          EXPECT_EQ(hr, E_OUTOFMEMORY);
        } else {
          EXPECT_EQ(hr, S_OK);
          EXPECT_FALSE(AllOn(*t)) << "a failed allocation left its index on";
          ASSERT_EQ(Add(*plain, kBefore), S_OK);
        }
        const int registered = hr == S_OK ? kBefore + 1 : kBefore;
        EXPECT_EQ(Answers(*t, registered), Answers(*plain, registered));
        EXPECT_EQ(TableFindings(*t), std::vector<std::string>());
        // Between buckets nothing allocates, whatever is off.
        keys_.clear();
        histos_.clear();
        for (int i = 0; i < registered + 2; ++i) keys_.push_back(Uuid(100 + i));
        for (int g = 0; g < 3; ++g) histos_.push_back(Uuid(500 + g));
        EXPECT_EQ(AllocationsOf([&] { Ask(*t, registered); }), 0);
        for (int i = registered; i < registered + kChains; ++i) {
          ASSERT_EQ(Add(*plain, i), S_OK);
          ASSERT_EQ(Add(*t, i), S_OK);
        }
        EXPECT_TRUE(AllOn(*t)) << Inspector::IndexStatistics(*t)[1];
        EXPECT_EQ(Answers(*t, registered + kChains), Answers(*plain, registered + kChains));
        EXPECT_EQ(TableFindings(*t), std::vector<std::string>());
      }
    }
  }
}

// The first bucket past the threshold, at its real size: the indexes are
// built from two buckets of 10000 records on, in the Append that adds the
// second bucket and in no other.
TEST_F(IndexAllocationTest, TheIndexesComeWithTheSecondBucket) {
  Manager t;
  long allocations = 0;
  for (int i = 0; i < 10000; ++i) allocations += AllocationsOf([&] { Add(t, i); });
  EXPECT_EQ(allocations, 2);  // the first bucket: the indexes do not pay at one bucket
  EXPECT_EQ(Inspector::IndexStatistics(t).size(), 1u);
  const long second = AllocationsOf([&] { Add(t, 10000); });
  EXPECT_GT(second, 2);
  EXPECT_TRUE(AllOn(t));
  for (int i = 10001; i < 10100; ++i) EXPECT_EQ(AllocationsOf([&] { Add(t, i); }), 0);
  EXPECT_EQ(TableFindings(t), std::vector<std::string>());
}

}  // namespace
