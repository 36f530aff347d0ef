// The miss filter of a one-bucket table answers a lookup only when no record
// of the key's chain holds the key's tag, and otherwise leaves the walk to
// answer: every lookup answers what the chains answer, through appends,
// removals, re-keys and chains of more records than a word has tags; the
// whole-table checker finds a word that does not say what its chain holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FakeObject.h"
#include "IndexTestAccess.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "TableFindings.h"
#include "index/MissFilter.h"

namespace {

typedef QELPDMTOSInspector Inspector;
typedef QELPDMTOSManager Manager;
using Access = qelpdmtos::IndexTestAccess;
using qelpdmtos::MissFilter;

// A bare UUID of chain iChain (of the 10000) and tag iTag: its word sum is
// iChain + 10000 * iTag, the salt makes keys of one chain and tag differ.
_SEQUENCE_octet KeyOf(int iChain, std::uint8_t iTag, std::uint32_t iSalt) {
  std::uint32_t w[4];
  w[0] = iSalt * 2654435761u;
  w[1] = (iSalt + 7) * 40503u;
  w[2] = iSalt ^ 0x5bd1e995u;
  const std::uint32_t sum = static_cast<std::uint32_t>(iChain) + 10000u * iTag;
  w[3] = sum - w[0] - w[1] - w[2];
  unsigned char octets[16];
  for (int k = 0; k < 4; ++k) {
    for (int b = 0; b < 4; ++b) octets[4 * k + b] = static_cast<unsigned char>(w[k] >> (8 * b));
  }
  return _SEQUENCE_octet(octets, 16);
}

struct Key {
  int chain;
  std::uint8_t tag;
  std::uint32_t salt;
  _SEQUENCE_octet Octets() const { return KeyOf(chain, tag, salt); }
  bool operator<(const Key& iOther) const {
    return chain != iOther.chain ? chain < iOther.chain
           : tag != iOther.tag   ? tag < iOther.tag
                                 : salt < iOther.salt;
  }
};

class MissFilterTest : public ::testing::Test {
 protected:
  void Append(const Key& iKey) {
    ASSERT_EQ(table_.Append(iKey.Octets(), iKey.Octets(), part_.Unknown(), "T"), S_OK);
    registered_.insert(iKey);
  }
  void Remove(const Key& iKey) {
    ASSERT_EQ(table_.Remove(iKey.Octets()), S_OK);
    registered_.erase(iKey);
  }
  // Re-keys by the private UpdateRecord, as the table's own components do.
  void Rekey(const Key& iFrom, const Key& iTo) {
    QELPDMTOSRecord* record = Inspector::RetrieveRecordByUuid(table_, iFrom.Octets());
    ASSERT_NE(record, nullptr);
    Inspector::UpdateRecord(table_, record, part_.Unknown(), iTo.Octets(), iFrom.Octets());
    registered_.erase(iFrom);
    registered_.insert(iTo);
  }
  // Every probe is found exactly when it is registered, and the checker,
  // the filter's words included, is clean.
  void ExpectAnswers(const std::vector<Key>& iProbes) {
    for (const Key& k : iProbes) {
      SCOPED_TRACE("key of chain " + std::to_string(k.chain) + ", tag " + std::to_string(k.tag) +
                   ", salt " + std::to_string(k.salt));
      QELBaseUnknown* object = nullptr;
      const HRESULT hr = table_.Locate(k.Octets(), object);
      const bool in = registered_.count(k) != 0;
      EXPECT_EQ(hr, in ? S_OK : S_FALSE);
      if (object) object->Release();
    }
    EXPECT_EQ(TableFindings(table_), std::vector<std::string>());
  }
  std::uint64_t Word(int iChain) {
    const MissFilter* f = Inspector::MissFilterOf(table_);
    return f ? f->Word(iChain) : 0;
  }

  FakeObject part_{"part"};
  Manager table_;
  std::set<Key> registered_;
};

TEST_F(MissFilterTest, AOneBucketTableHasItsFilterAndAnswersAsTheChains) {
  Append({5, 7, 1});
  ASSERT_TRUE(Inspector::HasMissFilter(table_));
  EXPECT_EQ(Word(5), 7u);
  // The key itself; one of its tag (the walk decides); one of another tag
  // (the filter decides); one of an empty chain.
  ExpectAnswers({{5, 7, 1}, {5, 7, 2}, {5, 8, 3}, {6, 7, 4}});
}

TEST_F(MissFilterTest, RemovalsTakeOneTagEachAndReKeysMoveIt) {
  Append({3, 4, 1});
  Append({3, 4, 2});
  Append({3, 9, 3});
  EXPECT_EQ(Word(3) & 0xFF, 4u);
  Remove({3, 4, 1});
  ExpectAnswers({{3, 4, 1}, {3, 4, 2}, {3, 9, 3}, {3, 5, 4}});
  Remove({3, 4, 2});
  ExpectAnswers({{3, 4, 1}, {3, 4, 2}, {3, 9, 3}});
  Append({7, 1, 9});
  Remove({7, 1, 9});
  EXPECT_EQ(Word(7), 0u);
  Rekey({3, 9, 3}, {8, 6, 3});
  EXPECT_EQ(Word(3), 0u);
  EXPECT_EQ(Word(8), 6u);
  ExpectAnswers({{3, 9, 3}, {8, 6, 3}, {8, 9, 3}});
}

// Nine records of one chain: the word saturates and the walk answers for that
// chain from then on, through removals, while the other chains keep theirs.
TEST_F(MissFilterTest, AChainOfMoreRecordsThanTagsLeavesItsLookupsToTheWalk) {
  std::vector<Key> probes;
  for (std::uint8_t t = 1; t <= 9; ++t) {
    Append({9, t, t});
    probes.push_back({9, t, t});
    probes.push_back({9, static_cast<std::uint8_t>(t + 100), t});
  }
  Append({10, 1, 1});
  EXPECT_EQ(Word(9), MissFilter::kSaturated);
  EXPECT_EQ(Word(10), 1u);
  ExpectAnswers(probes);
  for (std::uint8_t t = 1; t <= 8; ++t) Remove({9, t, t});
  EXPECT_EQ(Word(9), MissFilter::kSaturated);
  ExpectAnswers(probes);
}

// The filter lives with the first bucket alone: the indexes answer from the
// second on.
TEST_F(MissFilterTest, TheSecondBucketDropsIt) {
  for (std::uint32_t i = 0; i < 10000; ++i) Append({static_cast<int>(i), 1, i});
  EXPECT_TRUE(Inspector::HasMissFilter(table_));
  Append({0, 2, 10000});
  EXPECT_FALSE(Inspector::HasMissFilter(table_));
  ExpectAnswers({{0, 2, 10000}, {0, 3, 10000}, {7, 1, 7}, {7, 2, 7}});
}

// A lookup reads the word before any record: a key whose tag a damaged word
// lacks is answered absent though its record is there; a word made for
// another chain count is not read at all.
TEST_F(MissFilterTest, ALookupAsksTheWordOfItsChainCountBeforeTheRecord) {
  Append({0, 7, 1});
  MissFilter* f = Inspector::MissFilterOf(table_);
  ASSERT_NE(f, nullptr);
  QELBaseUnknown* object = nullptr;
  Access::Word(*f, 0) = 0;
  EXPECT_EQ(table_.Locate(Key{0, 7, 1}.Octets(), object), S_FALSE);
  Access::Word(*f, 0) = 7;
  EXPECT_EQ(table_.Locate(Key{0, 7, 1}.Octets(), object), S_OK);
  if (object) object->Release();
  // One chain: the walk of chain 0 finds the record; the word, made for
  // 10000 chains, would not (the tag is the sum's quotient by the count).
  Inspector::SetHashSize(table_, 1);
  object = nullptr;
  EXPECT_EQ(table_.Locate(Key{0, 7, 1}.Octets(), object), S_OK);
  if (object) object->Release();
  Inspector::SetHashSize(table_, 10000);
  ExpectAnswers({{0, 7, 1}});
}

// The tag mixes the quotient's two low octets and is never 0 (an empty
// octet); tables of every chain count up to the manager's have a filter.
TEST(MissFilterTagTest, TagsAndChainCounts) {
  const struct {
    std::uint32_t quotient;
    std::uint8_t tag;
  } tags[] = {{0, 1}, {7, 7}, {0x100, 0x01}, {0x101, 1}, {0x1234, 0x26}, {0x42A9, 0xEB}};
  for (const auto& row : tags) {
    SCOPED_TRACE("quotient " + std::to_string(row.quotient));
    EXPECT_EQ(MissFilter::TagOfQuotient(row.quotient), row.tag);
  }
  FakeObject part("part");
  for (int chains : {1, 2, 16, 10000}) {
    SCOPED_TRACE(std::to_string(chains) + " chains");
    Manager table;
    Inspector::SetHashSize(table, chains);
    ASSERT_EQ(table.Append(KeyOf(0, 3, 1), KeyOf(0, 3, 1), part.Unknown(), "T"), S_OK);
    EXPECT_TRUE(Inspector::HasMissFilter(table));
    EXPECT_EQ(TableFindings(table), std::vector<std::string>());
  }
}

// Each damage of a word is a finding; a word saturated by hand is not (it
// only leaves the walk to answer).
TEST_F(MissFilterTest, TheCheckerFindsAWordThatIsNotItsChains) {
  Append({5, 7, 1});
  Append({5, 9, 2});
  // A chain of eight records: a full word, tags 1 to 8 in the octets.
  for (std::uint8_t t = 1; t <= 8; ++t) Append({4, t, 10u + t});
  ASSERT_EQ(Word(4), 0x0807060504030201ull);
  struct Row {
    const char* what;
    int chain;
    std::uint64_t word;
    bool finding;
  };
  const Row rows[] = {
      {"a tag lost", 5, 0x09, true},
      {"a tag changed", 5, 0x0907 ^ 0x0100, true},
      {"a tag more", 5, 0x070907, true},
      {"a tag in an empty chain", 6, 0x07, true},
      {"the same tags, another order", 5, 0x0709, false},
      {"saturated", 5, MissFilter::kSaturated, false},
      {"eight tags, the last changed", 4, 0x0907060504030201ull, true},
      {"eight tags, the first changed", 4, 0x0807060504030209ull, true},
      {"eight tags, one lost", 4, 0x0007060504030201ull, true},
      {"eight tags, another order", 4, 0x0102030405060708ull, false},
  };
  MissFilter* f = Inspector::MissFilterOf(table_);
  ASSERT_NE(f, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::uint64_t kept = Access::Word(*f, row.chain);
    Access::Word(*f, row.chain) = row.word;
    const std::vector<std::string> findings = TableFindings(table_);
    if (row.finding) {
      ASSERT_EQ(findings.size(), 1u);
      if (row.chain == 5 && row.word == 0x09) {
        EXPECT_EQ(findings[0],
                  "acceleration: miss filter of UUID chain 5 holds 0000000000000009, its records "
                  "give 0000000000000709");
      }
      EXPECT_NE(findings[0].find("miss filter of UUID chain " + std::to_string(row.chain)),
                std::string::npos)
          << findings[0];
    } else {
      EXPECT_EQ(findings, std::vector<std::string>());
    }
    Access::Word(*f, row.chain) = kept;
  }
  EXPECT_EQ(TableFindings(table_), std::vector<std::string>());
}

}  // namespace
