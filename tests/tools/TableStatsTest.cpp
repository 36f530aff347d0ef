// The replay tool's table statistics: their counts agree with the
// whole-table checker and with what the keys themselves say, and a table
// whose links are broken is measured without hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "FakeObject.h"
#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "TableStats.h"

namespace {

typedef QELPDMTOSInspector Inspector;

constexpr int kChains = 10000;

// A table of three buckets: 25000 records in history groups of one to five,
// then every tenth removed, so that free records lie among live ones.
class TableStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint32_t i = 0; i < 25000; ++i) {
      const std::uint32_t group = i / 3;
      histories_[i] = Uuid(1000000 + group % 7001 * (group % 5 + 1));
      ASSERT_EQ(table_->Append(Uuid(i), histories_[i], part_.Unknown(), QELUnicodeString("T")),
                S_OK);
    }
    for (std::uint32_t i = 0; i < 25000; i += 10) {
      ASSERT_EQ(table_->Remove(Uuid(i)), S_OK);
      histories_.erase(i);
    }
  }
  void TearDown() override {
    table_.reset();
    EXPECT_EQ(part_.RefCount(), 1);
  }

  FakeObject part_{"part"};
  std::unique_ptr<QELPDMTOSManager> table_{new QELPDMTOSManager()};
  std::map<std::uint32_t, _SEQUENCE_octet> histories_;  // by live UUID seed
};

TEST_F(TableStatsTest, CountsAgreeWithTheCheckerAndTheKeys) {
  ASSERT_TRUE(Inspector::CheckTable(*table_).empty());
  const TableStats stats = MeasureTable(*table_);

  EXPECT_EQ(stats.buckets_, Inspector::BucketCount(*table_));
  EXPECT_EQ(stats.buckets_, 3);
  EXPECT_EQ(stats.capacity_, 3 * kChains);
  EXPECT_EQ(stats.live_, Inspector::CheckAllRecords(*table_));
  EXPECT_EQ(stats.live_, static_cast<long long>(histories_.size()));
  EXPECT_EQ(stats.free_, Inspector::FreeListLength(*table_));
  EXPECT_EQ(stats.freeListed_, stats.free_);
  EXPECT_FALSE(stats.freeListBroken_);
  EXPECT_EQ(stats._Uuid._Records, stats.live_);
  EXPECT_EQ(stats.histo_._Records, stats.live_);

  // Chain lengths as the keys' hashes place them, without following a link.
  const struct {
    const char* index_;
    const ChainShape& shape_;
    bool history_;
  } kIndexes[] = {{"UUID", stats._Uuid, false}, {"history", stats.histo_, true}};
  for (const auto& index : kIndexes) {
    SCOPED_TRACE(index.index_);
    std::vector<long long> lengths(kChains, 0);
    long long positions = 0;
    for (const auto& live : histories_) {
      _SEQUENCE_octet uuid;
      ASSERT_GE(QELPDMTOSManager::ExtractUuidInLS(Uuid(live.first), uuid), 0);
      const int chain = index.history_ ? Inspector::FullHashFunction(*table_, live.second)
                                       : Inspector::HashFunction(*table_, uuid);
      positions += ++lengths[static_cast<std::size_t>(chain)];
    }
    std::vector<long long> sorted = lengths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(index.shape_.chains_, kChains);
    EXPECT_EQ(index.shape_.min_, sorted.front());
    EXPECT_EQ(index.shape_.median_, sorted[(kChains - 1) / 2]);
    EXPECT_EQ(index.shape_.max_, sorted.back());
    EXPECT_EQ(index.shape_.used_, kChains - std::count(lengths.begin(), lengths.end(), 0));
    EXPECT_EQ(index.shape_.sumOfPositions_, positions);
    long long chains = 0;
    for (long long n : index.shape_.histogram_) chains += n;
    EXPECT_EQ(chains, kChains);
    EXPECT_EQ(index.shape_.histogram_[0], std::count(lengths.begin(), lengths.end(), 0));
    EXPECT_EQ(index.shape_.broken_, 0);
  }

  std::map<std::string, long long> groups;
  for (const auto& live : histories_) ++groups[Hex(live.second)];
  long long largest = 0;
  for (const auto& g : groups) largest = std::max(largest, g.second);
  EXPECT_EQ(stats.groups_, static_cast<long long>(groups.size()));
  EXPECT_EQ(stats.largestGroup_, largest);
  EXPECT_EQ(groups[Hex(stats.largestGroupKey_)], largest);
}

TEST_F(TableStatsTest, BrokenLinksEndTheWalksAndAreCounted) {
  _SEQUENCE_octet uuid;
  ASSERT_GE(QELPDMTOSManager::ExtractUuidInLS(Uuid(1), uuid), 0);
  const int chain = Inspector::HashFunction(*table_, uuid);
  QELPDMTOSRecord* head = Inspector::FirstInUuidCell(*table_, chain);
  QELPDMTOSRecord* last = head;
  while (last->GetNextInUuidCell()) last = last->GetNextInUuidCell();
  QELPDMTOSRecord outside;

  const struct {
    const char* fault_;
    QELPDMTOSRecord* _Next;
  } kCases[] = {{"a cycle", head}, {"a link out of the table", &outside}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault_);
    Inspector::SetNextInUuidCell(*last, c._Next);
    const TableStats stats = MeasureTable(*table_);
    Inspector::SetNextInUuidCell(*last, nullptr);
    EXPECT_EQ(stats._Uuid.broken_, 1);
    EXPECT_EQ(stats.histo_.broken_, 0);
    EXPECT_GE(stats._Uuid._Records, stats.live_);
  }
  EXPECT_TRUE(Inspector::CheckTable(*table_).empty());
}

}  // namespace
