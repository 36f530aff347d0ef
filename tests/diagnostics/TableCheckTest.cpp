// The whole-table checker of the library's diagnostics: silent on sound
// tables, and for each kind of corruption a finding line that says what is
// wrong and where, without aborting; the count it answers is its number of
// lines, with or without a sink. Each case corrupts the three-record table
// (ThreeRecordTable.h) through the inspector, checks the findings, then puts
// the table back so that teardown sees it sound.
//
// The static variant is linked for the partial check (diagnostics/TableCheck.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FakeObject.h"
#include "Keys.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "TableFindings.h"
#include "ThreeRecordTable.h"
#include "diagnostics/TableCheck.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

std::string Joined(const std::vector<std::string>& iLines) {
  std::string all;
  for (const std::string& l : iLines) all += l + "\n";
  return all;
}

// The whole check, its lines joined; and, without a sink, the same count.
std::string CheckText(const QELPDMTOSManager& iTable) {
  const std::vector<std::string> findings = TableFindings(iTable);
  EXPECT_EQ(QELPDMTOSCheckTable(iTable, nullptr, nullptr), static_cast<int>(findings.size()));
  return Joined(findings);
}

std::string ChainsText(const QELPDMTOSManager& iTable, const std::vector<int>& iUuidChains,
                       const std::vector<int>& iHistoChains) {
  std::vector<std::string> findings;
  const int count =
      qelpdmtos::CheckChains(iTable, iUuidChains, iHistoChains, CollectLines, &findings);
  EXPECT_EQ(count, static_cast<int>(findings.size()));
  return Joined(findings);
}

using TableCheckTest = ThreeRecordTable;

TEST_F(TableCheckTest, SoundTablesReportNothing) {
  EXPECT_EQ(CheckText(Tos()), "");
  // Removal from the middle of a chain, reuse, a history re-key, a second bucket.
  ASSERT_EQ(Tos().Remove(kA), S_OK);
  ASSERT_EQ(Tos().UpdateHisto(kC, Composite(Uuid(9), Text("v2"))), S_OK);
  EXPECT_EQ(CheckText(Tos()), "");
  FakeObject& bulk = Object("bulk");
  for (std::uint32_t i = 0; i < 10000; ++i)
    ASSERT_EQ(Tos().Append(Uuid(1000 + i), Uuid(7), bulk.Unknown(), "T"), S_OK);
  EXPECT_EQ(Inspector::BucketCount(Tos()), 2);
  EXPECT_EQ(CheckText(Tos()), "");
  QELPDMTOSManager empty;
  EXPECT_EQ(CheckText(empty), "");
}

// A table given fewer chains before its first bucket (buckets then hold as
// many records) is as sound as one of 10000, through many buckets; a bucket
// of another size is not.
TEST_F(TableCheckTest, TablesOfFewChainsAreCheckedAsTheyAre) {
  FakeObject& o = Object("few");
  for (const int chains : {1, 3, 16}) {
    SCOPED_TRACE(chains);
    QELPDMTOSManager tos;
    Inspector::SetHashSize(tos, chains);
    for (std::uint32_t i = 0; i < 40; ++i)
      ASSERT_EQ(tos.Append(Uuid(500 + i), Uuid(i % 4), o.Unknown(), "T"), S_OK);
    for (std::uint32_t i = 0; i < 40; i += 3) ASSERT_EQ(tos.Remove(Uuid(500 + i)), S_OK);
    EXPECT_EQ(Inspector::BucketCount(tos), (40 + chains - 1) / chains);
    EXPECT_EQ(CheckText(tos), "");
    if (chains == 1) continue;
    // Smaller, so that the check reads only records that exist.
    Inspector::FirstBucket(tos)->_Size = static_cast<std::int16_t>(chains - 1);
    EXPECT_NE(CheckText(tos).find("holds " + std::to_string(chains - 1) + " records, not " +
                                  std::to_string(chains)),
              std::string::npos);
    Inspector::FirstBucket(tos)->_Size = static_cast<std::int16_t>(chains);
  }
}

// A chain closed into a ring whose links agree both ways, the head's
// previous link naming the tail: the check still ends, and says so.
TEST_F(TableCheckTest, RingWhoseLinksAgreeEndsTheCheck) {
  // The UUID chain is b then a: a leads back to b, and b's previous is a.
  Inspector::SetNextInUuidCell(*a, b);
  Inspector::SetPrevInUuidCell(*b, a);
  const std::string report = CheckText(Tos());
  Inspector::SetNextInUuidCell(*a, nullptr);
  Inspector::SetPrevInUuidCell(*b, nullptr);
  const std::string chain = "UUID chain " + std::to_string(UuidChain());
  EXPECT_EQ(report, chain + ": bucket 0 record 1 previous link disagrees with its predecessor\n" +
                        chain + ": bucket 0 record 1 met twice (cycle or shared)\n" +
                        "live records 3, chained by UUID 10001, by history 3\n");
  EXPECT_EQ(CheckText(Tos()), "");
}

// A chain through every record of the table, one of them with a wrong
// previous link: a disagreement, not a cycle, though the walk has then made
// as many steps as the table has records.
TEST_F(TableCheckTest, ChainThroughEveryRecordWithABadBackLinkIsNoCycle) {
  FakeObject& o = Object("one chain");
  QELPDMTOSManager tos;
  Inspector::SetHashSize(tos, 1);  // buckets of one record, all in chain 0
  for (std::uint32_t i = 0; i < 3; ++i)
    ASSERT_EQ(tos.Append(Uuid(700 + i), Uuid(9), o.Unknown(), "T"), S_OK);
  Record* last = Inspector::FirstInUuidCell(tos, 0);
  while (last->GetNextInUuidCell()) last = last->GetNextInUuidCell();
  Record* const prev = last->GetPrevInUuidCell();
  Inspector::SetPrevInUuidCell(*last, nullptr);
  const std::string report = CheckText(tos);
  Inspector::SetPrevInUuidCell(*last, prev);
  // Its own links make it a chain head, which the head array denies.
  EXPECT_EQ(report,
            "UUID chain 0: bucket 2 record 0 previous link disagrees with its predecessor\n"
            "bucket 2 record 0 is live but in no UUID chain\n");
  EXPECT_EQ(CheckText(tos), "");
}

// The partial check looks at the chains it is given and the free-list head
// only: a fault elsewhere goes unseen, one there is reported as the whole
// check reports it.
TEST_F(TableCheckTest, PartialCheckSeesTheChainsNamed) {
  Inspector::SetPrevInUuidCell(*a, nullptr);
  const std::string fault = "UUID chain " + std::to_string(UuidChain()) +
                            ": bucket 0 record 0 previous link disagrees with its predecessor";
  EXPECT_EQ(ChainsText(Tos(), {UuidChain()}, {}), fault + "\n");
  EXPECT_EQ(ChainsText(Tos(), {}, {HistoChain()}), "");
  EXPECT_EQ(ChainsText(Tos(), {-1, 10000}, {}), "") << "out of range: ignored";
  Inspector::SetPrevInUuidCell(*a, b);
  Inspector::SetStoredType(*free, "1");
  EXPECT_EQ(ChainsText(Tos(), {}, {}), "bucket 0 record 3 is free but typed \"1\"\n");
  Inspector::SetStoredType(*free, "UNDEF");
}

// The partial check walks the chains named, of either kind, chain 0 and the
// last one included, ignores the others, and checks the free list's head.
TEST_F(TableCheckTest, PartialCheckOfEachKindOfChainAndTheFreeHead) {
  typedef std::function<void()> Restore;
  const int last = Inspector::HashSize(Tos()) - 1;
  const int cChain = Inspector::HashFunction(Tos(), kC);
  const int bHistoChain = Inspector::FullHashFunction(Tos(), kHistoB);
  ASSERT_NE(cChain, 0);
  ASSERT_NE(bHistoChain, 0);
  ASSERT_NE(cChain, last);
  ASSERT_NE(bHistoChain, last);
  const std::string histoFault =
      "history chain " + std::to_string(HistoChain()) +
      ": bucket 0 record 0 previous link disagrees with its predecessor\n";
  const struct {
    const char* name;
    std::function<Restore()> corrupt;
    std::vector<int> uuidChains, histoChains;
    std::string expected;
  } kCases[] = {
      {"history back link",
       [&] {
         Inspector::SetPrevInHistoUuidCell(*a, nullptr);
         return Restore([&] { Inspector::SetPrevInHistoUuidCell(*a, c); });
       },
       {},
       {HistoChain()},
       histoFault},
      {"history back link, other chains named",
       [&] {
         Inspector::SetPrevInHistoUuidCell(*a, nullptr);
         return Restore([&] { Inspector::SetPrevInHistoUuidCell(*a, c); });
       },
       {UuidChain()},
       {-1, 10000, HistoChain() == 0 ? 1 : 0},
       ""},
      {"UUID chain 0 and the last",
       [&] {
         Inspector::SetFirstInUuidCell(Tos(), 0, c);
         Inspector::SetFirstInUuidCell(Tos(), last, c);
         return Restore([&] {
           Inspector::SetFirstInUuidCell(Tos(), 0, nullptr);
           Inspector::SetFirstInUuidCell(Tos(), last, nullptr);
         });
       },
       {0, last},
       {},
       "UUID chain 0: bucket 0 record 2 hashes to chain " + std::to_string(cChain) +
           "\nUUID chain " + std::to_string(last) + ": bucket 0 record 2 hashes to chain " +
           std::to_string(cChain) + "\n"},
      {"history chain 0 and the last",
       [&] {
         Inspector::SetFirstInHistoUuidCell(Tos(), 0, b);
         Inspector::SetFirstInHistoUuidCell(Tos(), last, b);
         return Restore([&] {
           Inspector::SetFirstInHistoUuidCell(Tos(), 0, nullptr);
           Inspector::SetFirstInHistoUuidCell(Tos(), last, nullptr);
         });
       },
       {},
       {0, last},
       "history chain 0: bucket 0 record 1 hashes to chain " + std::to_string(bHistoChain) +
           "\nhistory chain " + std::to_string(last) + ": bucket 0 record 1 hashes to chain " +
           std::to_string(bHistoChain) + "\n"},
      {"live head of the free list",
       [&] {
         Inspector::SetFirstFreeRecord(Tos(), a);
         return Restore([&] { Inspector::SetFirstFreeRecord(Tos(), free); });
       },
       {},
       {},
       "free list: bucket 0 record 0 is live but on the free list\n"},
      {"empty free list",
       [&] {
         Inspector::SetFirstFreeRecord(Tos(), nullptr);
         return Restore([&] { Inspector::SetFirstFreeRecord(Tos(), free); });
       },
       {},
       {},
       ""},
  };
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const Restore restore = tc.corrupt();
    const std::string report = ChainsText(Tos(), tc.uuidChains, tc.histoChains);
    restore();
    EXPECT_EQ(report, tc.expected);
  }
  EXPECT_EQ(CheckText(Tos()), "");
}

// With a chain count the head arrays cannot hold, no chain is walked, named
// or not: only the count is reported (the free list's head is still checked).
TEST_F(TableCheckTest, PartialCheckOfAnImpossibleChainCountWalksNoChain) {
  const int chains = Inspector::HashSize(Tos());
  const int uuidChain = UuidChain(), histoChain = HistoChain();
  Inspector::SetHashSize(Tos(), chains + 1);
  const std::string report = ChainsText(Tos(), {uuidChain}, {histoChain});
  Inspector::SetHashSize(Tos(), chains);
  EXPECT_EQ(report, "_HashSize is " + std::to_string(chains + 1) + ", not 1 to " +
                        std::to_string(chains) + ": chains not checked\n");
}

// The free list's head is checked in whichever bucket it lies, not only the
// newest.
TEST_F(TableCheckTest, PartialCheckSeesAFreeHeadInAnOlderBucket) {
  FakeObject& bulk = Object("bulk");
  for (std::uint32_t i = 0; i < 10000; ++i)
    ASSERT_EQ(Tos().Append(Uuid(1000 + i), Uuid(7), bulk.Unknown(), "T"), S_OK);
  ASSERT_EQ(Tos().Remove(kC), S_OK);  // a record of the first, now older, bucket
  Record* const head = Inspector::FirstFreeRecord(Tos());
  int bucket = 0;
  long index = -1;
  for (const QELPDMTOSBucket* k = Inspector::FirstBucket(Tos()); k; k = k->_Next, ++bucket) {
    if (head >= k->_Records && head < k->_Records + k->_Size) {
      index = static_cast<long>(head - k->_Records);
      break;
    }
  }
  ASSERT_EQ(bucket, 1) << "the head lies in the second bucket of the list";
  Inspector::SetStoredType(*head, "1");
  const std::string report = ChainsText(Tos(), {}, {});
  Inspector::SetStoredType(*head, "UNDEF");
  EXPECT_EQ(report, "bucket 1 record " + std::to_string(index) + " is free but typed \"1\"\n");
  EXPECT_EQ(CheckText(Tos()), "");
}

// The indexes are checked against the chains only once the chains are sound
// and nothing else is wrong: a corruption reads the same whether the table
// keeps indexes or not.
TEST(TableCheckIndexesTest, CorruptTablesAreReportedAsWithoutIndexes) {
  typedef std::function<void()> Restore;
  FakeObject object("x");
  const _SEQUENCE_octet key = Uuid(5);
  const struct {
    const char* name;
    std::function<Restore(QELPDMTOSManager&, Record*)> corrupt;
  } kCases[] = {
      {"chain head lost",
       [&](QELPDMTOSManager& t, Record* r) {
         const int chain = Inspector::HashFunction(t, key);
         Inspector::SetFirstInUuidCell(t, chain, nullptr);
         return Restore([&t, r, chain] { Inspector::SetFirstInUuidCell(t, chain, r); });
       }},
      {"UUID key changed in place",
       [&](QELPDMTOSManager&, Record* r) {
         _SEQUENCE_octet& uuid = Inspector::MutableUuid(*r);
         uuid[15] = static_cast<unsigned char>(uuid[15] ^ 0x5a);
         return Restore([r] {
           _SEQUENCE_octet& back = Inspector::MutableUuid(*r);
           back[15] = static_cast<unsigned char>(back[15] ^ 0x5a);
         });
       }},
      {"object gone",
       [&](QELPDMTOSManager&, Record* r) {
         QELBaseUnknown* const was = r->GetObject();
         Inspector::SetObject(*r, nullptr);
         return Restore([r, was] { Inspector::SetObject(*r, was); });
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string reports[2];
    for (int indexed = 0; indexed < 2; ++indexed) {
      QELPDMTOSManager table;
      Inspector::ForceIndexes(table, indexed ? 1 : Inspector::kChainsAlone);
      ASSERT_EQ(table.Append(key, Uuid(6), object.Unknown(), "ArvexReference"), S_OK);
      ASSERT_EQ(table.Append(Uuid(8), Uuid(6), object.Unknown(), "ArvexReference"), S_OK);
      EXPECT_EQ(Inspector::IndexStatistics(table)[1].rfind("UUID index on", 0) == 0, indexed == 1);
      Record* const record = Inspector::RetrieveRecordByUuid(table, key);
      ASSERT_NE(record, nullptr);
      const Restore restore = c.corrupt(table, record);
      reports[indexed] = CheckText(table);
      restore();
      EXPECT_EQ(CheckText(table), "");
    }
    EXPECT_NE(reports[0], "");
    EXPECT_EQ(reports[1], reports[0]);
  }
  EXPECT_EQ(object.RefCount(), 1);
}

// The UUID head array's entry past the chains holds the indexes, not a chain.
TEST_F(TableCheckTest, PartialCheckIgnoresTheEntryPastTheChains) {
  QELPDMTOSManager table;
  Inspector::ForceIndexes(table, 1);
  ASSERT_EQ(table.Append(Uuid(5), Uuid(6), Object("x").Unknown(), "ArvexReference"), S_OK);
  ASSERT_GT(Inspector::IndexBlocks(table), 0);
  const int past = Inspector::HashSize(table);
  EXPECT_EQ(ChainsText(table, {past}, {}), "");
}

TEST_F(TableCheckTest, EachCorruptionIsReportedWithItsPlace) {
  typedef std::function<void()> Restore;
  const Record* inside = reinterpret_cast<const Record*>(reinterpret_cast<std::uintptr_t>(b) + 8);
  Record* insideRecord = const_cast<Record*>(inside);
  const struct {
    const char* name;
    std::function<Restore()> corrupt;
    std::vector<std::string> expected;     // each must appear in the report
    std::vector<std::string> absent = {};  // and none of these
  } kCases[] = {
      {"UUID back link",
       [&] {
         Inspector::SetPrevInUuidCell(*a, nullptr);
         return Restore([&] { Inspector::SetPrevInUuidCell(*a, b); });
       },
       {"UUID chain " + std::to_string(UuidChain()) +
        ": bucket 0 record 0 previous link disagrees with its predecessor"}},
      {"UUID chain cut short",
       [&] {
         Inspector::SetNextInUuidCell(*b, nullptr);
         return Restore([&] { Inspector::SetNextInUuidCell(*b, a); });
       },
       {"bucket 0 record 0 is live but in no UUID chain", "chained by UUID 2"}},
      {"UUID chain cycle",
       [&] {
         Inspector::SetNextInUuidCell(*a, b);
         return Restore([&] { Inspector::SetNextInUuidCell(*a, nullptr); });
       },
       {"bucket 0 record 1 met twice"},
       {"previous link disagrees"}},
      // Met again right after itself: its previous link is not the fault.
      {"UUID chain record linked to itself",
       [&] {
         Inspector::SetNextInUuidCell(*a, a);
         return Restore([&] { Inspector::SetNextInUuidCell(*a, nullptr); });
       },
       {"bucket 0 record 0 met twice"},
       {"previous link disagrees"}},
      {"UUID back link, then the record linked to itself",
       [&] {
         Inspector::SetPrevInUuidCell(*a, nullptr);
         Inspector::SetNextInUuidCell(*a, a);
         return Restore([&] {
           Inspector::SetPrevInUuidCell(*a, b);
           Inspector::SetNextInUuidCell(*a, nullptr);
         });
       },
       {"bucket 0 record 0 previous link disagrees", "bucket 0 record 0 met twice"}},
      {"head inside a record",
       [&] {
         Inspector::SetFirstInUuidCell(Tos(), UuidChain(), insideRecord);
         return Restore([&] { Inspector::SetFirstInUuidCell(Tos(), UuidChain(), b); });
       },
       {"link to an address that is no record of the table",
        "bucket 0 record 1 is live but in no UUID chain"}},
      {"key of another chain",
       [&] {
         Inspector::MutableUuid(*a) = Uuid(77);
         return Restore([&] { Inspector::MutableUuid(*a) = kA; });
       },
       {"bucket 0 record 0 hashes to chain"}},
      {"two records, one UUID key",
       [&] {
         Inspector::MutableUuid(*a) = kB;
         return Restore([&] { Inspector::MutableUuid(*a) = kA; });
       },
       {"bucket 0 record 1 shares its UUID key with bucket 0 record 0"}},
      {"UUID key not reduced",
       [&] {
         Inspector::MutableUuid(*c) = Composite(kC);
         return Restore([&] { Inspector::MutableUuid(*c) = kC; });
       },
       {"bucket 0 record 2 UUID key is not a reduced key"}},
      {"history back link",
       [&] {
         Inspector::SetPrevInHistoUuidCell(*a, nullptr);
         return Restore([&] { Inspector::SetPrevInHistoUuidCell(*a, c); });
       },
       {"history chain " + std::to_string(HistoChain()) +
        ": bucket 0 record 0 previous link disagrees"}},
      {"history key that does not reduce",
       [&] {
         Inspector::MutableHistoUuid(*b) = ::Run(8);
         return Restore([&] { Inspector::MutableHistoUuid(*b) = Uuid(201); });
       },
       {"bucket 0 record 1 history key does not reduce", "bucket 0 record 1 hashes to chain 0"}},
      {"free list cycle",
       [&] {
         Record* second = free->GetNextInUuidCell();
         Inspector::SetNextInUuidCell(*second, free);
         return Restore([=] { Inspector::SetNextInUuidCell(*second, second + 1); });
       },
       // The walk stops on the step that passes the table's record count.
       {"free list: bucket 0 record 3 met twice (cycle)",
        "bucket 0 record 5 is free but not on the free list",
        "free records 9997, on the free list 10000\n"}},
      {"free record lost",
       [&] {
         Inspector::SetFirstFreeRecord(Tos(), free + 1);
         return Restore([&] { Inspector::SetFirstFreeRecord(Tos(), free); });
       },
       {"bucket 0 record 3 is free but not on the free list",
        "free records 9997, on the free "
        "list 9996"}},
      {"live record on the free list",
       [&] {
         Inspector::SetFirstFreeRecord(Tos(), a);
         Inspector::SetNextInUuidCell(*a, free);
         return Restore([&] {
           Inspector::SetFirstFreeRecord(Tos(), free);
           Inspector::SetNextInUuidCell(*a, nullptr);
         });
       },
       {"free list: bucket 0 record 0 is live", "bucket 0 record 0 is live but on the free list"}},
      {"free record keeps a key",
       [&] {
         Inspector::MutableHistoUuid(*free) = Uuid(5);
         return Restore([&] { Inspector::MutableHistoUuid(*free).length(0); });
       },
       {"bucket 0 record 3 is free but keeps a key"}},
      {"free record chained",
       [&] {
         Inspector::SetNextInHistoUuidCell(*a, free);
         return Restore([&] { Inspector::SetNextInHistoUuidCell(*a, nullptr); });
       },
       {"bucket 0 record 3 is free but chained", "previous link disagrees"}},
      {"free record with a history link",
       [&] {
         Inspector::SetNextInHistoUuidCell(*free, a);
         return Restore([&] { Inspector::SetNextInHistoUuidCell(*free, nullptr); });
       },
       {"bucket 0 record 3 is free but keeps history links"}},
      {"free record with a live type",
       [&] {
         Inspector::SetStoredType(*free, "1");
         return Restore([&] { Inspector::SetStoredType(*free, "UNDEF"); });
       },
       {"bucket 0 record 3 is free but typed \"1\""}},
      {"bucket list cycle",
       [&] {
         Inspector::FirstBucket(Tos())->_Next = Inspector::FirstBucket(Tos());
         return Restore([&] { Inspector::FirstBucket(Tos())->_Next = nullptr; });
       },
       {"bucket list: bucket 1 leads back to an earlier bucket (cycle)"}},
      {"bucket of the wrong size",
       [&] {
         Inspector::FirstBucket(Tos())->_Size = 9999;
         return Restore([&] { Inspector::FirstBucket(Tos())->_Size = 10000; });
       },
       {"bucket 0 holds 9999 records, not 10000",
        "live 3 + free 9996 records != 1 buckets x 10000"}},
      {"bucket of no size",
       [&] {
         Inspector::FirstBucket(Tos())->_Size = 0;
         return Restore([&] { Inspector::FirstBucket(Tos())->_Size = 10000; });
       },
       {"bucket 0 has no records", "link to an address that is no record of the table"}},
      {"bucket without its array",
       [&] {
         QELPDMTOSBucket* bucket = Inspector::FirstBucket(Tos());
         Record* records = bucket->_Records;
         bucket->_Records = nullptr;
         return Restore([=] { bucket->_Records = records; });
       },
       {"bucket 0 has no records", "link to an address that is no record of the table"}},
      {"hash size 0",
       [&] {
         Inspector::SetHashSize(Tos(), 0);
         return Restore([&] { Inspector::SetHashSize(Tos(), 10000); });
       },
       {"_HashSize is 0, not 1 to 10000: chains not checked"}},
      {"hash size",
       [&] {
         Inspector::SetHashSize(Tos(), 20000);
         return Restore([&] { Inspector::SetHashSize(Tos(), 10000); });
       },
       {"_HashSize is 20000, not 1 to 10000: chains not checked"}},
  };
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const Restore restore = tc.corrupt();
    const std::string report = CheckText(Tos());
    restore();
    for (const std::string& line : tc.expected)
      EXPECT_NE(report.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << report;
    for (const std::string& line : tc.absent)
      EXPECT_EQ(report.find(line), std::string::npos) << "not expected: " << line << "\nin:\n"
                                                      << report;
    EXPECT_EQ(CheckText(Tos()), "");
  }
}

}  // namespace
