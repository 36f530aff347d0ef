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
      _Histories[i] = Uuid(1000000 + group % 7001 * (group % 5 + 1));
      ASSERT_EQ(_Table->Append(Uuid(i), _Histories[i], _Part.Unknown(), QELUnicodeString("T")),
                S_OK);
    }
    for (std::uint32_t i = 0; i < 25000; i += 10) {
      ASSERT_EQ(_Table->Remove(Uuid(i)), S_OK);
      _Histories.erase(i);
    }
  }
  void TearDown() override {
    _Table.reset();
    EXPECT_EQ(_Part.RefCount(), 1);
  }

  FakeObject _Part{"part"};
  std::unique_ptr<QELPDMTOSManager> _Table{new QELPDMTOSManager()};
  std::map<std::uint32_t, _SEQUENCE_octet> _Histories;  // by live UUID seed
};

TEST_F(TableStatsTest, CountsAgreeWithTheCheckerAndTheKeys) {
  ASSERT_TRUE(Inspector::CheckTable(*_Table).empty());
  const TableStats stats = MeasureTable(*_Table);

  EXPECT_EQ(stats._Buckets, Inspector::BucketCount(*_Table));
  EXPECT_EQ(stats._Buckets, 3);
  EXPECT_EQ(stats._Capacity, 3 * kChains);
  EXPECT_EQ(stats._Live, Inspector::CheckAllRecords(*_Table));
  EXPECT_EQ(stats._Live, static_cast<long long>(_Histories.size()));
  EXPECT_EQ(stats._Free, Inspector::FreeListLength(*_Table));
  EXPECT_EQ(stats._FreeListed, stats._Free);
  EXPECT_FALSE(stats._FreeListBroken);
  EXPECT_EQ(stats._Uuid._Records, stats._Live);
  EXPECT_EQ(stats._Histo._Records, stats._Live);

  // Chain lengths as the keys' hashes place them, without following a link.
  const struct {
    const char* _Index;
    const ChainShape& _Shape;
    bool _History;
  } kIndexes[] = {{"UUID", stats._Uuid, false}, {"history", stats._Histo, true}};
  for (const auto& index : kIndexes) {
    SCOPED_TRACE(index._Index);
    std::vector<long long> lengths(kChains, 0);
    long long positions = 0;
    for (const auto& live : _Histories) {
      _SEQUENCE_octet uuid;
      ASSERT_GE(QELPDMTOSManager::ExtractUuidInLS(Uuid(live.first), uuid), 0);
      const int chain = index._History ? Inspector::FullHashFunction(*_Table, live.second)
                                       : Inspector::HashFunction(*_Table, uuid);
      positions += ++lengths[static_cast<std::size_t>(chain)];
    }
    std::vector<long long> sorted = lengths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(index._Shape._Chains, kChains);
    EXPECT_EQ(index._Shape._Min, sorted.front());
    EXPECT_EQ(index._Shape._Median, sorted[(kChains - 1) / 2]);
    EXPECT_EQ(index._Shape._Max, sorted.back());
    EXPECT_EQ(index._Shape._Used, kChains - std::count(lengths.begin(), lengths.end(), 0));
    EXPECT_EQ(index._Shape._SumOfPositions, positions);
    long long chains = 0;
    for (long long n : index._Shape._Histogram) chains += n;
    EXPECT_EQ(chains, kChains);
    EXPECT_EQ(index._Shape._Histogram[0], std::count(lengths.begin(), lengths.end(), 0));
    EXPECT_EQ(index._Shape._Broken, 0);
  }

  std::map<std::string, long long> groups;
  for (const auto& live : _Histories) ++groups[Hex(live.second)];
  long long largest = 0;
  for (const auto& g : groups) largest = std::max(largest, g.second);
  EXPECT_EQ(stats._Groups, static_cast<long long>(groups.size()));
  EXPECT_EQ(stats._LargestGroup, largest);
  EXPECT_EQ(groups[Hex(stats._LargestGroupKey)], largest);
}

TEST_F(TableStatsTest, BrokenLinksEndTheWalksAndAreCounted) {
  _SEQUENCE_octet uuid;
  ASSERT_GE(QELPDMTOSManager::ExtractUuidInLS(Uuid(1), uuid), 0);
  const int chain = Inspector::HashFunction(*_Table, uuid);
  QELPDMTOSRecord* head = Inspector::FirstInUuidCell(*_Table, chain);
  QELPDMTOSRecord* last = head;
  while (last->GetNextInUuidCell()) last = last->GetNextInUuidCell();
  QELPDMTOSRecord outside;

  const struct {
    const char* _Fault;
    QELPDMTOSRecord* _Next;
  } kCases[] = {{"a cycle", head}, {"a link out of the table", &outside}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c._Fault);
    Inspector::SetNextInUuidCell(*last, c._Next);
    const TableStats stats = MeasureTable(*_Table);
    Inspector::SetNextInUuidCell(*last, nullptr);
    EXPECT_EQ(stats._Uuid._Broken, 1);
    EXPECT_EQ(stats._Histo._Broken, 0);
    EXPECT_GE(stats._Uuid._Records, stats._Live);
  }
  EXPECT_TRUE(Inspector::CheckTable(*_Table).empty());
}

}  // namespace
