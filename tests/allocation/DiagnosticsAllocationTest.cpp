// Allocations of the public diagnostics: the check of a sound table makes
// none, the statistics answer E_OUTOFMEMORY at every allocation that fails
// and keep nothing, and a dump line whose room cannot be had is handed over
// cut, the next line whole.
//
// This program replaces the global allocation functions (TestAllocator) so
// that a chosen allocation fails.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"
#include "TestAllocator.h"

namespace {

// Registers iCount objects with keys of every form: bare UUIDs, names that
// reduce to their UUID and whole-name keys of 531 octets, in a few history
// groups, one of them under a long name.
void Fill(QELPDMTOSManager& ioTable, FakeObject& iObject, std::uint32_t iCount) {
  const _SEQUENCE_octet longHisto = Composite(Uuid(900), ::Run(255, 1), ::Run(255, 2));
  for (std::uint32_t i = 0; i < iCount; ++i) {
    const _SEQUENCE_octet uuid = i % 3 == 0   ? Uuid(i)
                                 : i % 3 == 1 ? Composite(Uuid(i))
                                              : Composite(Uuid(i), ::Run(255, 3), ::Run(255, 4));
    const _SEQUENCE_octet histo = i % 4 == 0 ? longHisto : Uuid(800 + i % 5);
    ASSERT_EQ(ioTable.Append(uuid, histo, iObject.Unknown(), "ArvexInstance"), S_OK);
  }
}

using DiagnosticsAllocationTest = BasicTableFixture<QELPDMTOSManager>;

TEST_F(DiagnosticsAllocationTest, CheckOfASoundTableAllocatesNothing) {
  Fill(Tos(), Object("part"), 60);
  ASSERT_TRUE(TableFindings(Tos()).empty());
  std::vector<std::string> findings;
  EXPECT_EQ(AllocationsOf([&] { QELPDMTOSCheckTable(Tos(), CollectLines, &findings); }), 0);
  EXPECT_EQ(AllocationsOf([&] { QELPDMTOSCheckTable(Tos(), nullptr, nullptr); }), 0);
}

TEST_F(DiagnosticsAllocationTest, StatisticsAnswerOutOfMemoryAtEveryFailedAllocation) {
  Fill(Tos(), Object("part"), 60);
  QELPDMTOSTableStatistics whole;
  TestAllocator::Arm(LONG_MAX, false);  // nothing fails; the allocations are numbered
  ASSERT_EQ(QELPDMTOSGetTableStatistics(Tos(), whole), S_OK);
  TestAllocator::Disarm();
  const long attempts = TestAllocator::Attempts();
  ASSERT_GT(attempts, 0);
  for (long nth = 1; nth <= attempts; ++nth) {
    SCOPED_TRACE(nth);
    const long live = TestAllocator::Live();
    QELPDMTOSTableStatistics stats;
    stats.buckets_ = stats.live_ = stats.groups_ = stats.history_.used_ = 7;
    stats.largestGroupKeyLength_ = 7;
    TestAllocator::Arm(nth, false);
    EXPECT_EQ(QELPDMTOSGetTableStatistics(Tos(), stats), E_OUTOFMEMORY);
    TestAllocator::Disarm();
    EXPECT_EQ(TestAllocator::Failures(), 1);
    EXPECT_EQ(TestAllocator::Live(), live) << "the measurement kept a block";
    // All zeros, as after no measurement at all.
    EXPECT_EQ(stats.buckets_ + stats.live_ + stats.groups_ + stats.history_.used_ +
                  stats.uuid_.chains_ + stats.largestGroupKeyLength_,
              0);
  }
  QELPDMTOSTableStatistics again;
  ASSERT_EQ(QELPDMTOSGetTableStatistics(Tos(), again), S_OK);
  EXPECT_EQ(again.groups_, whole.groups_);
  EXPECT_EQ(again.largestGroupKeyLength_, whole.largestGroupKeyLength_);
  EXPECT_EQ(again.history_.sumOfPositions_, whole.history_.sumOfPositions_);
}

// A history group of 40 in one chain: the measurement's per-chain arrays grow
// past their first room of 16, twice, and every block is given back.
TEST_F(DiagnosticsAllocationTest, StatisticsOfALargeGroupKeepNoBlock) {
  for (std::uint32_t i = 0; i < 40; ++i) {
    ASSERT_EQ(Tos().Append(Uuid(i), Uuid(500), Object("part").Unknown(), "ArvexInstance"), S_OK);
  }
  const long live = TestAllocator::Live();
  QELPDMTOSTableStatistics stats;
  ASSERT_EQ(QELPDMTOSGetTableStatistics(Tos(), stats), S_OK);
  EXPECT_EQ(stats.groups_, 1);
  EXPECT_EQ(stats.largestGroup_, 40);
  EXPECT_EQ(TestAllocator::Live(), live) << "the measurement kept a block";
}

// The line writer grows its room with nothrow allocations, which nothing
// else of the dump makes.
TEST_F(DiagnosticsAllocationTest, DumpLineWithoutRoomIsCutAndEndsThere) {
  const std::string name(600, 'n');
  ASSERT_EQ(
      Tos().Append(Uuid(1), Uuid(2), Object("long").WithPSName(name).Unknown(), "ArvexReference"),
      S_OK);
  std::vector<std::string> whole;
  QELPDMTOSDumpTableLines(Tos(), 1, 1, CollectLines, &whole);
  ASSERT_EQ(whole.size(), 5u);
  ASSERT_GT(whole[3].size(), 600u);

  std::vector<std::string> cut;
  TestAllocator::Arm(1, true, TestAllocator::kNothrowArray);
  QELPDMTOSDumpTableLines(Tos(), 1, 1, CollectLines, &cut);
  TestAllocator::Disarm();
  EXPECT_GE(TestAllocator::Failures(), 1);
  ASSERT_EQ(cut.size(), whole.size());
  EXPECT_EQ(cut[3], whole[3].substr(0, cut[3].size()));
  EXPECT_LT(cut[3].size(), whole[3].size());
  // The inline room of 256, its terminator kept.
  EXPECT_EQ(cut[3].size(), 255u) << "the line keeps the room there was";
  EXPECT_EQ(cut[4], whole[4]);
}

// Room grown for a long line, once and again, is given back when the dump ends.
TEST_F(DiagnosticsAllocationTest, DumpOfLongLinesKeepsNoBlock) {
  for (const std::uint32_t length : {300u, 5000u}) {
    ASSERT_EQ(Tos().Append(Uuid(length), Uuid(2),
                           Object("long").WithPSName(std::string(length, 'n')).Unknown(),
                           "ArvexReference"),
              S_OK);
  }
  std::vector<std::string> lines;
  lines.reserve(16);
  const long live = TestAllocator::Live();
  const std::uint64_t grown = TestAllocator::Allocations(TestAllocator::kNothrowArray);
  QELPDMTOSDumpTableLines(Tos(), 1, 1, CollectLines, &lines);
  ASSERT_EQ(lines.size(), 7u);  // the header, a record line and a key line each, the end
  EXPECT_GT(lines[5].size(), 5000u);
  EXPECT_GE(TestAllocator::Allocations(TestAllocator::kNothrowArray) - grown, 2u);
  lines.clear();  // the room reserved stays: only the lines' own blocks go
  EXPECT_EQ(TestAllocator::Live(), live) << "the dump kept a block";
}

}  // namespace
