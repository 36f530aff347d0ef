// The table's statistics (QELPDMTOSGetTableStatistics): their counts agree
// with the whole-table checker and with what the keys themselves say, and a
// table whose links are broken is measured without hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "FakeObject.h"
#include "Keys.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "TableFindings.h"

namespace {

typedef QELPDMTOSInspector Inspector;

constexpr int kChains = 10000;
constexpr int kLengthBins = QELPDMTOSChainStatistics::kLengthBins;

// A table of three buckets: 25000 records in history groups of one to five,
// then every tenth removed, so that free records lie among live ones.
class TableStatisticsTest : public ::testing::Test {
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

  QELPDMTOSTableStatistics Measured() {
    QELPDMTOSTableStatistics stats;
    EXPECT_EQ(QELPDMTOSGetTableStatistics(*table_, stats), S_OK);
    return stats;
  }

  FakeObject part_{"part"};
  std::unique_ptr<QELPDMTOSManager> table_{new QELPDMTOSManager()};
  std::map<std::uint32_t, _SEQUENCE_octet> histories_;  // by live UUID seed
};

TEST_F(TableStatisticsTest, CountsAgreeWithTheCheckerAndTheKeys) {
  ASSERT_TRUE(TableFindings(*table_).empty());
  const QELPDMTOSTableStatistics stats = Measured();

  EXPECT_EQ(stats.buckets_, Inspector::BucketCount(*table_));
  EXPECT_EQ(stats.buckets_, 3);
  EXPECT_EQ(stats.capacity_, 3 * kChains);
  EXPECT_EQ(stats.live_, Inspector::CheckAllRecords(*table_));
  EXPECT_EQ(stats.live_, static_cast<long long>(histories_.size()));
  EXPECT_EQ(stats.free_, Inspector::FreeListLength(*table_));
  EXPECT_EQ(stats.freeListed_, stats.free_);
  EXPECT_EQ(stats.freeListCutShort_, 0);
  EXPECT_EQ(stats.uuid_.records_, stats.live_);
  EXPECT_EQ(stats.history_.records_, stats.live_);

  // Chain lengths as the keys' hashes place them, without following a link.
  const struct {
    const char* index_;
    const QELPDMTOSChainStatistics& shape_;
    bool history_;
  } kIndexes[] = {{"UUID", stats.uuid_, false}, {"history", stats.history_, true}};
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
    EXPECT_EQ(index.shape_.minLength_, sorted.front());
    EXPECT_EQ(index.shape_.medianLength_, sorted[(kChains - 1) / 2]);
    EXPECT_EQ(index.shape_.maxLength_, sorted.back());
    EXPECT_EQ(index.shape_.used_, kChains - std::count(lengths.begin(), lengths.end(), 0));
    EXPECT_EQ(index.shape_.sumOfPositions_, positions);
    // Each chain in the bin of its length, the last bin in use the longest's.
    std::vector<long long> bins(QELPDMTOSChainStatistics::kLengthBins, 0);
    for (long long length : lengths) {
      int bin = 0;
      while (bin > 1 ? (1LL << (bin - 1)) < length : bin < length) ++bin;
      ++bins[static_cast<std::size_t>(bin)];
    }
    const int used = static_cast<int>(
        std::find_if(bins.rbegin(), bins.rend(), [](long long n) { return n != 0; }).base() -
        bins.begin());
    EXPECT_EQ(index.shape_.lengthBins_, used);
    EXPECT_EQ(std::vector<long long>(index.shape_.lengthHistogram_,
                                     index.shape_.lengthHistogram_ + kLengthBins),
              bins);
    EXPECT_EQ(index.shape_.cutShort_, 0);
  }

  std::map<std::string, long long> groups;
  for (const auto& live : histories_) ++groups[Hex(live.second)];
  long long largest = 0;
  for (const auto& g : groups) largest = std::max(largest, g.second);
  EXPECT_EQ(stats.groups_, static_cast<long long>(groups.size()));
  EXPECT_EQ(stats.largestGroup_, largest);
  ASSERT_EQ(stats.largestGroupKeyLength_, 16u);
  EXPECT_EQ(groups[Hex(_SEQUENCE_octet(stats.largestGroupKey_, 16))], largest);
}

TEST_F(TableStatisticsTest, BrokenLinksEndTheWalksAndAreCounted) {
  _SEQUENCE_octet uuid;
  ASSERT_GE(QELPDMTOSManager::ExtractUuidInLS(Uuid(1), uuid), 0);
  const int chain = Inspector::HashFunction(*table_, uuid);
  QELPDMTOSRecord* head = Inspector::FirstInUuidCell(*table_, chain);
  QELPDMTOSRecord* last = head;
  while (last->GetNextInUuidCell()) last = last->GetNextInUuidCell();
  QELPDMTOSRecord outside;
  QELPDMTOSBucket* const bucket = Inspector::FirstBucket(*table_);
  QELPDMTOSRecord* const pastBucket = bucket->_Records + bucket->_Size;
  // Inside a record of the table, not at its start (the record's alignment kept).
  QELPDMTOSRecord* const inside =
      reinterpret_cast<QELPDMTOSRecord*>(reinterpret_cast<char*>(head) + sizeof(void*));
  const long long chained = Measured().uuid_.records_;

  const struct {
    const char* fault_;
    QELPDMTOSRecord* next_;
    bool counted_;  // the walks count exactly the chained records
  } kCases[] = {{"a cycle", head, false},
                {"a link out of the table", &outside, true},
                {"a link just past a bucket's records", pastBucket, true},
                {"a link into the middle of a record", inside, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault_);
    Inspector::SetNextInUuidCell(*last, c.next_);
    const QELPDMTOSTableStatistics stats = Measured();
    Inspector::SetNextInUuidCell(*last, nullptr);
    EXPECT_EQ(stats.uuid_.cutShort_, 1);
    EXPECT_EQ(stats.history_.cutShort_, 0);
    EXPECT_GE(stats.uuid_.records_, stats.live_);
    if (c.counted_) {
      EXPECT_EQ(stats.uuid_.records_, chained);
    } else {
      // A walk goes on until it has passed as many records as the table
      // holds: one more than a sound chain can have.
      EXPECT_EQ(stats.uuid_.maxLength_, stats.capacity_ + 1);
    }
  }
  EXPECT_TRUE(TableFindings(*table_).empty());
}

// A walk cut short while its neighbours go on is counted once: the walks go
// sixteen chains at a time, and a cut one takes no further part.
TEST(TableStatisticsGroupsTest, WalkCutWhileOthersGoOnIsCountedOnce) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    Inspector::SetHashSize(table, 2);
    // Chain 1 of four records, chain 0 of one, whose link leaves the table.
    std::vector<std::uint32_t> seeds[2];
    for (std::uint32_t i = 0; seeds[0].size() < 1 || seeds[1].size() < 4; ++i) {
      std::vector<std::uint32_t>& chain = seeds[Inspector::HashFunction(table, Uuid(i))];
      if (chain.size() < 4) chain.push_back(i);
    }
    for (const std::uint32_t i : {seeds[0][0], seeds[1][0], seeds[1][1], seeds[1][2], seeds[1][3]})
      ASSERT_EQ(table.Append(Uuid(i), Uuid(500 + i), part.Unknown(), "T"), S_OK);
    QELPDMTOSRecord outside;
    QELPDMTOSRecord* alone = Inspector::FirstInUuidCell(table, 0);
    ASSERT_NE(alone, nullptr);
    ASSERT_EQ(alone->GetNextInUuidCell(), nullptr);
    Inspector::SetNextInUuidCell(*alone, &outside);
    QELPDMTOSTableStatistics stats;
    const HRESULT hr = QELPDMTOSGetTableStatistics(table, stats);
    Inspector::SetNextInUuidCell(*alone, nullptr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(stats.uuid_.cutShort_, 1);
    EXPECT_EQ(stats.uuid_.maxLength_, 4);
    EXPECT_EQ(stats.uuid_.records_, 5);
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// History keys whose fingerprints agree (the statistics sort by
// fingerprint, then by length, then by octets): of two groups of one record,
// the first in that order is the largest group's key.
TEST(TableStatisticsGroupsTest, EqualFingerprintsSortByLengthThenOctets) {
  // The fingerprint of a key of n >= 8 octets, whose first and last eight
  // octets read as head and tail: (head * A) ^ ((tail + n) * B).
  constexpr std::uint64_t kA = 0x9E3779B97F4A7C15ULL, kB = 0xC2B2AE3D27D4EB4FULL;
  std::uint64_t inverseB = kB;  // B is odd: Newton's steps give its inverse mod 2^64
  for (int i = 0; i < 6; ++i) inverseB *= 2 - kB * inverseB;
  auto word = [](const _SEQUENCE_octet& iKey, std::uint32_t iAt) {
    std::uint64_t w = 0;
    std::memcpy(&w, iKey.data() + iAt, 8);
    return w;
  };
  // A key of iLength octets beginning as iHead begins whose fingerprint is
  // iPrint: its last eight octets solved for.
  auto withPrint = [&](const _SEQUENCE_octet& iHead, std::uint32_t iLength, std::uint64_t iPrint) {
    _SEQUENCE_octet key = ::Run(iLength, 0x51);
    std::memcpy(key.data(), iHead.data(), 8);
    const std::uint64_t tail = ((iPrint ^ word(key, 0) * kA) * inverseB) - iLength;
    std::memcpy(key.data() + iLength - 8, &tail, 8);
    return key;
  };
  const _SEQUENCE_octet first = ::Run(24, 0x31);
  const std::uint64_t print = (word(first, 0) * kA) ^ ((word(first, 16) + 24) * kB);
  const struct {
    const char* case_;
    _SEQUENCE_octet a_, b_;  // a_ sorts first
  } kCases[] = {
      {"a shorter key first", withPrint(first, 16, print), first},
      {"of one length, the smaller octets first", withPrint(::Run(16, 0x20), 16, print),
       withPrint(::Run(16, 0x30), 16, print)},
  };
  FakeObject part("part");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.case_);
    ASSERT_EQ(word(c.b_, c.b_.length() - 8) + c.b_.length(),
              ((print ^ word(c.b_, 0) * kA) * inverseB));
    // One chain, so that any key lies in it; the keys are none a
    // registration takes, so they are written into the records.
    QELPDMTOSManager table;
    Inspector::SetHashSize(table, 1);
    ASSERT_EQ(table.Append(Uuid(1), Uuid(101), part.Unknown(), "T"), S_OK);
    ASSERT_EQ(table.Append(Uuid(2), Uuid(102), part.Unknown(), "T"), S_OK);
    Inspector::MutableHistoUuid(*Inspector::RetrieveRecordByUuid(table, Uuid(1))) = c.b_;
    Inspector::MutableHistoUuid(*Inspector::RetrieveRecordByUuid(table, Uuid(2))) = c.a_;
    QELPDMTOSTableStatistics stats;
    ASSERT_EQ(QELPDMTOSGetTableStatistics(table, stats), S_OK);
    EXPECT_EQ(stats.groups_, 2);
    EXPECT_EQ(stats.largestGroup_, 1);
    ASSERT_EQ(stats.largestGroupKeyLength_, c.a_.length());
    EXPECT_EQ(_SEQUENCE_octet(stats.largestGroupKey_, c.a_.length()), c.a_);
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// A bucket list closed into a cycle is counted once round; a free list
// as long as the table's records is no cycle, one that leaves the table is.
TEST_F(TableStatisticsTest, BucketCycleAndFreeListBounds) {
  const QELPDMTOSTableStatistics sound = Measured();
  EXPECT_EQ(sound.freeListCutShort_, 0);
  QELPDMTOSBucket* last = Inspector::FirstBucket(*table_);
  while (last->_Next) last = last->_Next;
  last->_Next = Inspector::FirstBucket(*table_);
  const QELPDMTOSTableStatistics cycled = Measured();
  last->_Next = nullptr;
  EXPECT_EQ(cycled.buckets_, sound.buckets_);
  EXPECT_EQ(cycled.capacity_, sound.capacity_);

  // A free list closed into a cycle: walked until it has passed one record
  // more than the table holds.
  QELPDMTOSRecord* const first = Inspector::FirstFreeRecord(*table_);
  QELPDMTOSRecord* end = first;
  while (end->GetNextInUuidCell()) end = end->GetNextInUuidCell();
  Inspector::SetNextInUuidCell(*end, first);
  const QELPDMTOSTableStatistics looped = Measured();
  Inspector::SetNextInUuidCell(*end, nullptr);
  EXPECT_EQ(looped.freeListCutShort_, 1);
  EXPECT_EQ(looped.freeListed_, looped.capacity_ + 1);

  QELPDMTOSRecord outside;
  QELPDMTOSRecord* tail = Inspector::FirstFreeRecord(*table_);
  while (tail->GetNextInUuidCell()) tail = tail->GetNextInUuidCell();
  Inspector::SetNextInUuidCell(*tail, &outside);
  const QELPDMTOSTableStatistics left = Measured();
  Inspector::SetNextInUuidCell(*tail, nullptr);
  EXPECT_EQ(left.freeListCutShort_, 1);
  EXPECT_EQ(left.freeListed_, sound.freeListed_);
}

// Every record free: the free list is exactly as long as the bound.
TEST(TableStatisticsGroupsTest, FreeListOfEveryRecordIsWhole) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    ASSERT_EQ(table.Append(Uuid(1), Uuid(2), part.Unknown(), "T"), S_OK);
    ASSERT_EQ(table.Remove(Uuid(1)), S_OK);
    QELPDMTOSTableStatistics stats;
    ASSERT_EQ(QELPDMTOSGetTableStatistics(table, stats), S_OK);
    EXPECT_EQ(stats.freeListed_, stats.capacity_);
    EXPECT_EQ(stats.freeListCutShort_, 0);
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// A bucket that claims records but has no array describes no address: a
// link to an address its size would span is no record, and is not read.
TEST_F(TableStatisticsTest, BucketWithoutRecordsHoldsNoAddress) {
  const QELPDMTOSTableStatistics sound = Measured();
  QELPDMTOSBucket* const hollow = Inspector::FirstBucket(*table_);
  QELPDMTOSRecord* const records = hollow->_Records;
  hollow->_Records = nullptr;
  QELPDMTOSRecord* const head = Inspector::FirstInUuidCell(*table_, 0);
  ASSERT_NE(head, nullptr);
  QELPDMTOSRecord* end = head;
  while (end->GetNextInUuidCell()) end = end->GetNextInUuidCell();
  // An address among the first records an array at address 0 would span.
  QELPDMTOSRecord* const low =
      reinterpret_cast<QELPDMTOSRecord*>(static_cast<std::uintptr_t>(sizeof(QELPDMTOSRecord)));
  QELPDMTOSRecord* const next = end->GetNextInUuidCell();
  Inspector::SetNextInUuidCell(*end, low);
  const QELPDMTOSTableStatistics stats = Measured();
  Inspector::SetNextInUuidCell(*end, next);
  hollow->_Records = records;
  EXPECT_EQ(stats.buckets_, sound.buckets_);
  EXPECT_EQ(stats.capacity_, sound.capacity_ - hollow->_Size);
  EXPECT_GE(stats.uuid_.cutShort_, 1);
  EXPECT_TRUE(TableFindings(*table_).empty());
}

}  // namespace

// Groups are equal stored keys, not chains: a bare history key and a
// composite name of the same UUID share a history chain but are two groups,
// and a walk of either visits the whole chain. The largest group's key is
// held whole, however long.
TEST(TableStatisticsGroupsTest, GroupsAreEqualKeysAndTheLargestKeepsItsKey) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    QELPDMTOSTableStatistics stats;
    ASSERT_EQ(QELPDMTOSGetTableStatistics(table, stats), S_OK);
    EXPECT_EQ(stats.buckets_, 0);
    EXPECT_EQ(stats.capacity_, 0);
    EXPECT_EQ(stats.live_ + stats.free_ + stats.freeListed_, 0);
    EXPECT_EQ(stats.history_.chains_, kChains);
    EXPECT_EQ(stats.history_.lengthBins_, 1);
    EXPECT_EQ(stats.history_.lengthHistogram_[0], kChains);
    EXPECT_EQ(stats.groups_, 0);
    EXPECT_EQ(stats.largestGroupKeyLength_, 0u);

    const _SEQUENCE_octet bare = Uuid(77);
    const _SEQUENCE_octet named =
        Composite(bare, {}, ::Run(255, 0x20), ::Run(255, 0x40));  // reduces to bare
    for (std::uint32_t i = 0; i < 5; ++i)
      ASSERT_EQ(table.Append(Uuid(i), i < 2 ? bare : named, part.Unknown(), "T"), S_OK);
    ASSERT_EQ(QELPDMTOSGetTableStatistics(table, stats), S_OK);
    EXPECT_EQ(stats.history_.used_, 1);
    EXPECT_EQ(stats.history_.maxLength_, 5);
    EXPECT_EQ(stats.history_.lengthBins_, 5);  // bins 0, 1, 2, 3-4 and 5-8
    EXPECT_EQ(stats.history_.lengthHistogram_[4], 1);
    EXPECT_EQ(stats.groups_, 2);
    EXPECT_EQ(stats.walkVisits_, 10);
    EXPECT_EQ(stats.largestGroup_, 3);
    ASSERT_EQ(stats.largestGroupKeyLength_, named.length());
    EXPECT_EQ(_SEQUENCE_octet(stats.largestGroupKey_, stats.largestGroupKeyLength_), named);
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// Of groups of one size, the first met, chains in order, is the largest
// group (its key is the one reported), whatever the order they came in.
TEST(TableStatisticsGroupsTest, OfEqualGroupsTheFirstChainsIsKept) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    Inspector::SetHashSize(table, 2);
    _SEQUENCE_octet inChain[2];
    bool found[2] = {false, false};
    for (std::uint32_t i = 0; !(found[0] && found[1]); ++i) {
      const _SEQUENCE_octet key = Uuid(700 + i);
      const int h = Inspector::HashFunction(table, key);
      if (!found[h]) inChain[h] = key;
      found[h] = true;
    }
    std::uint32_t seed = 1;
    for (const int h : {1, 0})
      for (int n = 0; n < 2; ++n)
        ASSERT_EQ(table.Append(Uuid(seed++), inChain[h], part.Unknown(), "T"), S_OK);
    ASSERT_EQ(Inspector::HistoUuid(*Inspector::FirstInHistoUuidCell(table, 0)), inChain[0]);
    QELPDMTOSTableStatistics stats;
    ASSERT_EQ(QELPDMTOSGetTableStatistics(table, stats), S_OK);
    EXPECT_EQ(stats.groups_, 2);
    EXPECT_EQ(stats.largestGroup_, 2);
    ASSERT_EQ(stats.largestGroupKeyLength_, 16u);
    EXPECT_EQ(_SEQUENCE_octet(stats.largestGroupKey_, 16), inChain[0]);
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// Buckets of one record each (a table of one chain): every record lies in a
// bucket's range, and no walk is cut short.
TEST(TableStatisticsGroupsTest, BucketsOfOneRecordHoldTheirRecord) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    QELPDMTOSInspector::SetHashSize(table, 1);
    for (std::uint32_t i = 0; i < 3; ++i)
      ASSERT_EQ(table.Append(Uuid(i), Uuid(50), part.Unknown(), "T"), S_OK);
    QELPDMTOSTableStatistics stats;
    ASSERT_EQ(QELPDMTOSGetTableStatistics(table, stats), S_OK);
    EXPECT_EQ(stats.buckets_, 3);
    EXPECT_EQ(stats.live_, 3);
    EXPECT_EQ(stats.uuid_.cutShort_ + stats.history_.cutShort_, 0);
    EXPECT_EQ(stats.uuid_.records_, 3);
    EXPECT_EQ(stats.uuid_.minLength_, 3);
    EXPECT_EQ(stats.uuid_.medianLength_, 3);
    EXPECT_EQ(stats.uuid_.maxLength_, 3);
    EXPECT_EQ(stats.groups_, 1);
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// The length figures of tables of few chains, each chain given a length:
// the shortest, the lower median, the longest, and every chain binned once.
TEST(TableStatisticsGroupsTest, LengthFiguresOfFewChains) {
  FakeObject part("part");
  const struct {
    std::vector<int> lengths;  // per chain, in chain order
    long long median;
  } kCases[] = {
      {{0, 1, 2}, 1},
      {{3, 0, 2, 1}, 1},
      {{1, 0, 2, 0, 1, 3, 0, 0, 2, 1, 0, 0, 1, 0, 2, 0, 0, 1, 4, 0}, 0},
  };
  for (const auto& c : kCases) {
    const int chains = static_cast<int>(c.lengths.size());
    SCOPED_TRACE(chains);
    {
      QELPDMTOSManager table;
      QELPDMTOSInspector::SetHashSize(table, chains);
      std::vector<int> left = c.lengths;
      int records = 0;
      for (std::uint32_t n = 1; std::count(left.begin(), left.end(), 0) < chains; ++n) {
        _SEQUENCE_octet key = Uuid(n);
        int& want = left[static_cast<std::size_t>(QELPDMTOSInspector::HashFunction(table, key))];
        if (want == 0) continue;
        ASSERT_EQ(table.Append(key, Uuid(9000 + n), part.Unknown(), "T"), S_OK);
        --want;
        ++records;
      }
      QELPDMTOSTableStatistics stats;
      ASSERT_EQ(QELPDMTOSGetTableStatistics(table, stats), S_OK);
      EXPECT_EQ(stats.uuid_.chains_, chains);
      EXPECT_EQ(stats.uuid_.records_, records);
      EXPECT_EQ(stats.uuid_.minLength_, *std::min_element(c.lengths.begin(), c.lengths.end()));
      EXPECT_EQ(stats.uuid_.maxLength_, *std::max_element(c.lengths.begin(), c.lengths.end()));
      EXPECT_EQ(stats.uuid_.medianLength_, c.median);
      long long binned = 0;
      for (int b = 0; b < stats.uuid_.lengthBins_; ++b) binned += stats.uuid_.lengthHistogram_[b];
      EXPECT_EQ(binned, chains);
    }
  }
  EXPECT_EQ(part.RefCount(), 1);
}
