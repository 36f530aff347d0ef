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

#include <algorithm>
#include <cstdint>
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

  // The blocks the structures the statistics call on hold: the SideIndexes,
  // the directory's two arrays, a slot array per index, and the group slot table's
  // link array per bucket.
  static long BlocksOfWhatIsOn(const Manager& iTable) {
    const std::vector<std::string> lines = Inspector::IndexStatistics(iTable);
    const std::string of = "directory of ";
    const std::size_t at = lines[0].find(of);
    const long buckets = at == std::string::npos ? 0 : std::stol(lines[0].substr(at + of.size()));
    long blocks = 1 + (buckets ? 2 : 0);
    if (lines[1].compare(0, 14, "UUID index on:") == 0) blocks += 1;
    if (lines[2].compare(0, 15, "group index on:") == 0) blocks += 1 + buckets;
    return blocks;
  }

  // The slot count of a statistics line of an index ("... in N slots, ...").
  static std::string SlotsOf(const std::string& iLine) {
    const std::size_t end = iLine.find(" slots");
    const std::size_t begin = iLine.rfind(' ', end - 1);
    return end == std::string::npos ? std::string() : iLine.substr(begin + 1, end - begin - 1);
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
        Inspector::ChainsAlone(*plain);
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
          EXPECT_EQ(Inspector::IndexBlocks(*t), BlocksOfWhatIsOn(*t))
              << "what is off holds no blocks";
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

// The first bucket, at its real size: the indexes are built with it, in the
// Append that adds it and in no other, and keyed calls allocate nothing
// after; the second bucket extends them, in its own Append alone.
TEST_F(IndexAllocationTest, TheIndexesComeWithTheFirstBucket) {
  Manager t;
  long allocations = 0;
  for (int i = 0; i < 10000; ++i) {
    const long made = AllocationsOf([&] { Add(t, i); });
    if (i > 0) {
      EXPECT_EQ(made, 0) << "append " << i;
    }
    allocations += made;
  }
  // The bucket's two blocks, the indexes' object, the directory's two arrays,
  // the two slot tables and the group links.
  EXPECT_EQ(allocations, 8);
  EXPECT_TRUE(AllOn(t));
  const long second = AllocationsOf([&] { Add(t, 10000); });
  EXPECT_GT(second, 2);
  EXPECT_TRUE(AllOn(t));
  for (int i = 10001; i < 10100; ++i) EXPECT_EQ(AllocationsOf([&] { Add(t, i); }), 0);
  EXPECT_EQ(TableFindings(t), std::vector<std::string>());
}

// Side indexes that cannot be had at the first bucket (its third allocation,
// after the bucket's own two, is the SideIndexes itself) leave the chains to
// answer alone: Append succeeds, every answer is the one a table with its
// indexes gives, and the next bucket makes them.
TEST_F(IndexAllocationTest, SideIndexesThatCannotBeHadLeaveTheChainsToAnswer) {
  std::unique_ptr<Manager> indexed = NewTable(false);
  std::unique_ptr<Manager> t = NewTable(false);
  TestAllocator::Arm(3, false, TestAllocator::kNothrow | TestAllocator::kNothrowArray);
  const HRESULT hr = Add(*t, 0);
  const long failures = TestAllocator::Failures();
  TestAllocator::Disarm();
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Inspector::IndexBlocks(*t), 0);
  ASSERT_EQ(Add(*indexed, 0), S_OK);
  EXPECT_TRUE(AllOn(*indexed));
  for (int i = 1; i < kChains; ++i) {
    ASSERT_EQ(Add(*t, i), S_OK);
    ASSERT_EQ(Add(*indexed, i), S_OK);
  }
  EXPECT_EQ(Inspector::IndexStatistics(*t).size(), 1u);  // none until a bucket is added
  EXPECT_EQ(Answers(*t, kChains), Answers(*indexed, kChains));
  EXPECT_EQ(TableFindings(*t), std::vector<std::string>());
  ASSERT_EQ(Add(*t, kChains), S_OK);
  ASSERT_EQ(Add(*indexed, kChains), S_OK);
  EXPECT_TRUE(AllOn(*t));
  EXPECT_EQ(Answers(*t, kChains + 1), Answers(*indexed, kChains + 1));
  EXPECT_EQ(TableFindings(*t), std::vector<std::string>());
}

// The directory doubles when a bucket finds it full, from 16 entries, and a
// directory rebuilt from the list (here after a bucket without records, set
// so by hand, turned everything off) is sized for the list: 16 entries hold
// 16 buckets, 17 need 32. Each row: the bucket made hollow while the next is
// added (0: none), and the buckets whose adding Append allocates the
// directory's two arrays anew. Every other Append that adds a bucket
// allocates the bucket's two blocks, its link array and, when the slot
// tables grow, two slot arrays: the directory's pair shows as a count two
// above that.
TEST_F(IndexAllocationTest, TheDirectoryDoublesWhenFull) {
  struct Row {
    int hollowAt;
    std::vector<int> directoryAt;
  };
  const Row rows[] = {{0, {1, 17, 33}}, {15, {1, 17, 33}}, {16, {1, 33}}};
  for (const Row& row : rows) {
    SCOPED_TRACE("hollow bucket at bucket " + std::to_string(row.hollowAt));
    std::unique_ptr<Manager> t = NewTable(true);
    int records = 0;
    for (int b = 1; b <= 34; ++b) {
      QELPDMTOSBucket* hollow = b == row.hollowAt ? Inspector::FirstBucket(*t) : nullptr;
      if (hollow) hollow->_Size = 0;
      const std::vector<std::string> before = Inspector::IndexStatistics(*t);
      const long allocations = AllocationsOf([&] { ASSERT_EQ(Add(*t, records), S_OK); });
      if (hollow) hollow->_Size = kChains;
      for (int i = 1; i < kChains; ++i) ASSERT_EQ(Add(*t, records + i), S_OK);
      records += kChains;
      if (hollow || b == 1 || b == row.hollowAt + 1) continue;  // built from nothing
      const std::vector<std::string> after = Inspector::IndexStatistics(*t);
      const bool grown = SlotsOf(after[1]) != SlotsOf(before[1]);
      const bool directory =
          std::find(row.directoryAt.begin(), row.directoryAt.end(), b) != row.directoryAt.end();
      EXPECT_EQ(allocations, 3 + (grown ? 2 : 0) + (directory ? 2 : 0)) << "bucket " << b;
    }
    EXPECT_TRUE(AllOn(*t));
  }
}

// Every block the indexes take is given back: those replaced as the
// directory and the slot tables grow, those of a rebuild, and the rest with
// the table.
TEST_F(IndexAllocationTest, EveryBlockIsGivenBack) {
  const long before = TestAllocator::Live();
  {
    std::unique_ptr<Manager> t = NewTable(true);
    for (int i = 0; i < 40 * kChains; ++i) {
      QELPDMTOSBucket* hollow = i == 20 * kChains ? Inspector::FirstBucket(*t) : nullptr;
      if (hollow) hollow->_Size = 0;
      ASSERT_EQ(Add(*t, i), S_OK);
      if (hollow) hollow->_Size = kChains;
    }
    EXPECT_TRUE(AllOn(*t));
    EXPECT_GT(TestAllocator::Live(), before);
  }
  EXPECT_EQ(TestAllocator::Live(), before);
}

// A slot table of 2^32 slots or more is not asked for: positions and counts
// are 32-bit. The records are those of a table of one chain and of buckets
// made by hand (taken from another table, their sizes raised by hand: the
// directory reads no record), every array allocation after the directory's
// failing. Each row: the records, and whether the UUID slot table's slots (one
// allocation before the first link array) are asked for.
TEST_F(IndexAllocationTest, NoSlotTableOfTwoToTheThirtyTwoSlotsIsAskedFor) {
  struct Row {
    std::uint64_t records;  // 4294967294 and 4294967296 slots at 45% load
    bool asked;
  };
  const Row rows[] = {{1932735282ull, true}, {1932735283ull, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.records) + " records");
    Manager table;
    Inspector::SetHashSize(table, 1);
    Manager donor;
    Inspector::SetHashSize(donor, 1);
    std::vector<QELPDMTOSBucket*> made;
    for (std::uint64_t left = row.records - 1; left > 0;) {
      ASSERT_EQ(Inspector::AddBucket(donor), S_OK);
      QELPDMTOSBucket* bucket = Inspector::FirstBucket(donor);
      Inspector::SetFirstBucket(donor, nullptr);
      Inspector::SetFirstFreeRecord(donor, nullptr);
      const std::int16_t size = static_cast<std::int16_t>(std::min<std::uint64_t>(left, 32767));
      bucket->_Size = size;
      left -= static_cast<std::uint64_t>(size);
      bucket->_Next = made.empty() ? nullptr : made.back();
      made.push_back(bucket);
    }
    Inspector::SetFirstBucket(table, made.back());
    // The bucket's records, the directory's two arrays; then what fails.
    TestAllocator::Arm(4, true, TestAllocator::kNothrowArray);
    const HRESULT hr = Inspector::AddBucket(table);
    TestAllocator::Disarm();
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(TestAllocator::Attempts(), row.asked ? 5 : 4);
    EXPECT_EQ(Inspector::IndexStatistics(table)[1], "UUID index off");
    for (QELPDMTOSBucket* b : made) b->_Size = 1;
  }
}

// A directory that cannot grow takes the indexes with it at once, in the
// bucket's adding itself (here with no record pushed after it, which would
// find the directory stale), and the bucket after builds them all again.
// An index left alone (the other's room could not be had) meets a table its
// directory no longer describes at the first record pushed into a chain or
// leaving one, and drops itself and the directory there, whether or not the
// other index would have done it for them.
TEST_F(IndexAllocationTest, AnIndexAloneDropsAtAChainStepInAChangedTable) {
  const struct {
    const char* case_;
    int failing_;  // the allocation of the first bucket that fails
    bool uuidAlone_;
    bool leave_;  // a record leaves its chains (else one is pushed)
  } kCases[] = {
      // The bucket, its records, the directory's two arrays, the UUID slots,
      // the first bucket's side links, the group slots.
      {"UUID index alone, a push", 6, true, false},
      {"UUID index alone, a leave", 6, true, true},
      {"group index alone, a push", 5, false, false},
      {"group index alone, a leave", 5, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.case_);
    std::unique_ptr<Manager> t = NewTable(true);
    // Keys whose chains are the same for both chain counts, so that the
    // record is found, and leaves both its chains, once the count has changed.
    auto steady = [&](int (*iHash)(const Manager&, const _SEQUENCE_octet&), std::uint32_t iFrom) {
      for (std::uint32_t seed = iFrom;; ++seed) {
        Inspector::SetHashSize(*t, kChains + 1);
        const int moved = iHash(*t, Uuid(seed));
        Inspector::SetHashSize(*t, kChains);
        if (moved == iHash(*t, Uuid(seed))) return seed;
      }
    };
    const std::uint32_t uuid = steady(&Inspector::HashFunction, 101);
    const std::uint32_t history = steady(&Inspector::FullHashFunction, 600);
    TestAllocator::Arm(c.failing_, false);
    const HRESULT hr = Add(*t, 0);
    TestAllocator::Disarm();
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(Inspector::UuidIndexOn(*t), c.uuidAlone_);
    ASSERT_EQ(Inspector::GroupIndexOn(*t), !c.uuidAlone_);
    if (c.leave_) {
      ASSERT_EQ(t->Append(Uuid(uuid), Uuid(history), &object_, "ArvexReference"), S_OK);
    }
    Inspector::SetHashSize(*t, kChains + 1);
    // The push takes a free record of the first bucket.
    ASSERT_EQ(c.leave_ ? t->Remove(Uuid(uuid)) : Add(*t, 1), S_OK);
    Inspector::SetHashSize(*t, kChains);
    const Inspector::IndexState s = Inspector::IndexStateOf(*t);
    EXPECT_FALSE(s.directoryOn_ || s.entries_ || s.uuidOn_ || s.uuidHeld_ || s.groupsOn_ ||
                 s.groupsHeld_ || s.linkArrays_);
    EXPECT_EQ(s.builds_, 2u);
    EXPECT_EQ(s.drops_, 2u);
  }
}

TEST_F(IndexAllocationTest, ADirectoryThatCannotGrowIsDroppedWithTheIndexes) {
  std::unique_ptr<Manager> t = NewTable(true);
  for (int i = 0; i < 16 * kChains; ++i) ASSERT_EQ(Add(*t, i), S_OK);
  // The bucket, its records, then the directory's first array.
  TestAllocator::Arm(3, false);
  const HRESULT hr = Inspector::AddBucket(*t);
  TestAllocator::Disarm();
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(TestAllocator::Failures(), 1);
  EXPECT_EQ(Inspector::IndexStatistics(*t)[0],
            "indexes: from 1 buckets, directory off, 3 builds, 3 drops");
  EXPECT_EQ(Inspector::IndexBlocks(*t), 1);
  for (int i = 16 * kChains; i < 18 * kChains; ++i) ASSERT_EQ(Add(*t, i), S_OK);
  EXPECT_TRUE(AllOn(*t));
}

}  // namespace
