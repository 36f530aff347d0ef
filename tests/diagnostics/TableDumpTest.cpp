// The table dump, compared as whole literal text: header, record and key
// lines, the masked form, neighbour positions, and the free-list count check;
// and the same dump line by line into a sink (QELPDMTOSDumpTableLines).
//
// The static variant is linked so that the bucket counter can be set: every
// test starts its first bucket at number 7, which keeps the _Id column literal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

const char kDumpTrace[] = "TOSDumpTest";

const std::string kHeader =
    " Table of Object In Session\n"
    "   Index  | Cell  PrevCell  NextCell          | HCell   PrevHCell  NextHCell     "
    "| Type        Name   \n"
    "          | UUID                              | HISTOUUID                        |\n";

// Keys whose chain numbers are worked out by hand: the sum of the
// little-endian 32-bit words, modulo 10000.
const _SEQUENCE_octet kBody = Run(16, 0x10);       // chain 6696
const _SEQUENCE_octet kBodyHisto = Run(16, 0xa0);  // chain 5288

// The dump of a table whose only record is kBody ("body", ArvexRoot) at
// position 0 of bucket 7.
const std::string kBodyDump =
    kHeader +
    "  7     0 | 6696         0         0          | 5288       0       0             |  "
    "ArvexRoot body\n"
    "          | 101112131415161718191a1b1c1d1e1f  | a0a1a2a3a4a5a6a7a8a9aaabacadaeaf |\n";
const std::string kBodyDumpMasked =
    kHeader +
    "  7     0 |  999       999       999          |  999     999     999             |  "
    "ArvexRoot body\n"
    "           #####\n";

const char kDiscrepancy[] = "Empty record count discrepency";

// Sets the test-harness switch for its lifetime (off is the default).
class HarnessSwitch {
 public:
  explicit HarnessSwitch(int iRunning) { QELPDMTrace::SetRunningXTH(iRunning); }
  ~HarnessSwitch() { QELPDMTrace::SetRunningXTH(0); }
};

// Notes how much dump text had been written when each log entry came.
class LogTiming : public QELSysLogListener {
 public:
  explicit LogTiming(const TraceCapture& iTraces)
      : traces_(iTraces), previous_(QELSysLog::SetListener(this)) {}
  ~LogTiming() override { QELSysLog::SetListener(previous_); }
  void OnAbend(const char* iMessage) override {
    entries_.emplace_back(iMessage, traces_.Text(kDumpTrace).size());
    if (previous_) previous_->OnAbend(iMessage);
  }
  std::vector<std::pair<std::string, std::size_t>> entries_;

 private:
  const TraceCapture& traces_;
  QELSysLogListener* previous_;
};

class TableDumpTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  TableDumpTest() : savedCounter_(Inspector::BucketCounterRef()) {
    Inspector::BucketCounterRef() = 7;
  }
  ~TableDumpTest() override { Inspector::BucketCounterRef() = savedCounter_; }

  void AppendBody() {
    ASSERT_EQ(Tos().Append(kBody, kBodyHisto, Object("body").Unknown(), "ArvexRoot"), S_OK);
  }

  // The dump text alone, log entries cleared first.
  std::string DumpText(unsigned char iFullDetail = 0, int iMode = 0) {
    traces_.Clear();
    log_.Clear();
    QELPDMTOSDumpTable(Tos(), &trace_, iFullDetail, iMode);
    return traces_.Text(kDumpTrace);
  }

  QELPDMTrace trace_{kDumpTrace};
  TraceOn on_{kDumpTrace};

 private:
  std::uint16_t savedCounter_;
};

TEST_F(TableDumpTest, NullOrInactiveTracePrintsAndReportsNothing) {
  AppendBody();
  // One empty record off the free list: the counts disagree, yet nothing may
  // be reported without a usable trace.
  Record* taken = nullptr;
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), taken), S_OK);
  QELPDMTrace inactive("TOSDumpTestOff");
  const struct {
    const char* name_;
    QELPDMTrace* trace_;
  } kCases[] = {{"null trace", nullptr}, {"inactive trace", &inactive}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    HarnessSwitch harness(1);
    traces_.Clear();
    log_.Clear();
    const long queries = QELPDMTrace::RunningXTHQueries();
    QELPDMTOSDumpTable(Tos(), c.trace_, 0, 0);
    EXPECT_TRUE(traces_.Pieces().empty());
    EXPECT_TRUE(log_.Entries().empty());
    EXPECT_EQ(QELPDMTrace::RunningXTHQueries(), queries);
  }
  ASSERT_EQ(Inspector::AddRecordToFreeList(Tos(), taken), S_OK);
}

TEST_F(TableDumpTest, TableWithoutBucketsPrintsTheHeaderOnly) {
  EXPECT_EQ(DumpText(), kHeader);
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(TableDumpTest, OneRecordAtPositionZeroEachPieceItsOwnCall) {
  AppendBody();
  EXPECT_EQ(DumpText(), kBodyDump);
  EXPECT_TRUE(log_.Entries().empty());

  std::vector<std::string> expected = {
      " Table of Object In Session\n",
      kHeader.substr(28, 103),
      kHeader.substr(131),
      "  7     0 |",
      " 6696         0         0          | 5288       0       0             | ",
      " ArvexRoot body\n",
      "          | "};
  for (std::uint32_t i = 0; i < 16; ++i) expected.push_back(Hex(::Run(1, 0x10 + i)));
  expected.push_back("  | ");
  for (std::uint32_t i = 0; i < 16; ++i) expected.push_back(Hex(::Run(1, 0xa0 + i)));
  expected.push_back(" |\n");
  std::vector<std::string> pieces;
  for (const auto& p : traces_.Pieces()) pieces.push_back(p.second);
  EXPECT_EQ(pieces, expected);
}

TEST_F(TableDumpTest, BucketIdPrintsAsSigned16Bits) {
  const struct {
    std::uint16_t counter_;
    const char* firstPiece_;
  } kCases[] = {{32767, "32767     0 |"}, {32768, "-32768     0 |"}, {65535, " -1     0 |"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.firstPiece_);
    table_.reset(new QELPDMTOSManager());
    Inspector::BucketCounterRef() = c.counter_;
    AppendBody();
    const std::string text = DumpText();
    EXPECT_EQ(text, kHeader + c.firstPiece_ + kBodyDump.substr(kHeader.size() + 11));
  }
}

TEST_F(TableDumpTest, NeighboursPrintTheirPositionWhateverTheirBucket) {
  // bolt: a bare key at position 3 of bucket 7. nut: a composite name with a
  // second component (stored whole, 23 octets) at position 5 of bucket 8,
  // in bolt's UUID chain (both 3840), whose history key reduces to its UUID.
  const _SEQUENCE_octet bolt = Octets({0x00, 0x0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const _SEQUENCE_octet nut = Composite(::Run(16, 0x40), Text("v2"));
  const _SEQUENCE_octet nutHisto = Composite(::Run(16, 0x60));  // chain 2280

  std::vector<Record*> taken;
  auto take = [&](int iCount) {
    for (int i = 0; i < iCount; ++i) {
      Record* r = nullptr;
      ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), r), S_OK);
      taken.push_back(r);
    }
  };
  take(3);
  ASSERT_EQ(Tos().Append(bolt, kBodyHisto, Object("bolt").Unknown(), "ArvexReference"), S_OK);
  take(9996 + 5);
  ASSERT_EQ(Tos().Append(nut, nutHisto, Object("nut").Unknown(), "ArvexInstance"), S_OK);
  for (Record* r : taken) ASSERT_EQ(Inspector::AddRecordToFreeList(Tos(), r), S_OK);
  ASSERT_EQ(Inspector::BucketCount(Tos()), 2);

  EXPECT_EQ(DumpText(),
            kHeader +
                "  8     5 | 3840         0         3          | 2280       0       0          "
                "   | ArvexInstance nut\n"
                "          | 1010404142434445464748494a4b4c4d4e4f0276320000  | "
                "606162636465666768696a6b6c6d6e6f |\n"
                "  7     3 | 3840         5         0          | 5288       0       0          "
                "   | ArvexReference bolt\n"
                "          | 000f0000000000000000000000000000  | "
                "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf |\n");
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

// A neighbour the bucket scan does not find prints as 0, as a null link does:
// a record outside every bucket, or the address just past the last record.
TEST_F(TableDumpTest, NeighbourOutsideEveryBucketPrintsAsZero) {
  AppendBody();
  Record* body = Inspector::FirstInUuidCell(Tos(), 6696);
  ASSERT_NE(body, nullptr);
  QELPDMTOSBucket* bucket = Inspector::FirstBucket(Tos());
  Record outside;
  Record* const kOutside[] = {&outside, bucket->_Records + bucket->_Size};
  const struct {
    const char* name;
    void (*set)(Record&, Record*);
  } kLinks[] = {
      {"previous in UUID chain", &Inspector::SetPrevInUuidCell},
      {"next in UUID chain", &Inspector::SetNextInUuidCell},
      {"previous in history chain", &Inspector::SetPrevInHistoUuidCell},
      {"next in history chain", &Inspector::SetNextInHistoUuidCell},
  };
  for (const auto& link : kLinks) {
    for (Record* neighbour : kOutside) {
      SCOPED_TRACE(std::string(link.name) +
                   (neighbour == &outside ? ", own record" : ", past end"));
      link.set(*body, neighbour);
      EXPECT_EQ(DumpText(1), kBodyDump);
      link.set(*body, nullptr);
    }
  }
  EXPECT_TRUE(TableFindings(Tos()).empty());
}

TEST_F(TableDumpTest, MaskingFollowsHarnessDetailAndMode) {
  AppendBody();
  const struct {
    const char* name_;
    int harness_;
    unsigned char fullDetail_;
    int mode_;
    bool masked_;
    long queries_;
  } kCases[] = {
      {"under the harness", 1, 0, 0, true, 1},
      {"under the harness, another mode", 1, 0, -1, true, 1},
      {"mode 1: harness not asked", 1, 0, 1, false, 0},
      {"full detail forced", 1, 1, 0, false, 1},
      {"any non-zero detail, any mode", 1, 200, 2, false, 1},
      {"detail and mode 1", 1, 1, 1, false, 0},
      {"no harness", 0, 0, 0, false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    HarnessSwitch harness(c.harness_);
    const long queries = QELPDMTrace::RunningXTHQueries();
    EXPECT_EQ(DumpText(c.fullDetail_, c.mode_), c.masked_ ? kBodyDumpMasked : kBodyDump);
    EXPECT_EQ(QELPDMTrace::RunningXTHQueries() - queries, c.queries_);
    EXPECT_TRUE(log_.Entries().empty());
  }
}

TEST_F(TableDumpTest, RejectedHistoryKeyLeavesItsColumnEmpty) {
  AppendBody();
  // Append refuses such a key; the record takes it by re-keying. A name tag
  // whose first component runs past the end: the reduction fails, and the
  // history hash falls back on the raw octets (first four words: 7075).
  const _SEQUENCE_octet bad = Octets({0x10, 0xff, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  Record* r = Inspector::RetrieveRecordByUuid(Tos(), kBody);
  ASSERT_NE(r, nullptr);
  Inspector::UpdateRecord(Tos(), r, r->GetObject(), kBody, bad);

  EXPECT_EQ(DumpText(),
            kHeader +
                "  7     0 | 6696         0         0          | 7075       0       0          "
                "   |  ArvexRoot body\n"
                "          | 101112131415161718191a1b1c1d1e1f  |  |\n");
  EXPECT_EQ(log_.Entries(),
            std::vector<std::string>{"ExtractUuidInLS FAILED for input SEQUENCE(octet) of "
                                     "QELPDMTOSManager::FullHashFunction"});
}

TEST_F(TableDumpTest, EmptyRecordOffTheFreeListIsReportedAfterTheLastLine) {
  AppendBody();
  Record* taken = nullptr;
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), taken), S_OK);
  LogTiming timing(traces_);
  EXPECT_EQ(DumpText(), kBodyDump);
  ASSERT_EQ(timing.entries_.size(), 1u);
  EXPECT_EQ(timing.entries_[0].first, kDiscrepancy);
  EXPECT_EQ(timing.entries_[0].second, kBodyDump.size());

  ASSERT_EQ(Inspector::AddRecordToFreeList(Tos(), taken), S_OK);
  EXPECT_EQ(DumpText(), kBodyDump);
  EXPECT_TRUE(log_.Entries().empty());
}

// Every record free and the free list closed into a cycle: the count is
// bounded one past the records that exist, so it still ends, and the cycle
// shows as a discrepancy although the list passes each record once.
TEST_F(TableDumpTest, FreeListCycleThroughEveryRecordIsReported) {
  AppendBody();
  ASSERT_EQ(Tos().Remove(kBody), S_OK);
  Record* const first = Inspector::FirstFreeRecord(Tos());
  ASSERT_NE(first, nullptr);
  Record* last = first;
  while (last->GetNextInUuidCell()) last = last->GetNextInUuidCell();
  EXPECT_EQ(DumpText(), kHeader);
  EXPECT_TRUE(log_.Entries().empty());

  Inspector::SetNextInUuidCell(*last, first);
  const std::string text = DumpText();
  const std::vector<std::string> entries = log_.Entries();
  Inspector::SetNextInUuidCell(*last, nullptr);
  EXPECT_EQ(text, kHeader);
  EXPECT_EQ(entries, std::vector<std::string>{kDiscrepancy});
}

// The lines form is the trace's text cut at its newlines: with the same
// masking, the same harness query and the same log line at the end, for
// lines longer than any room set aside and a name that holds a newline.
TEST_F(TableDumpTest, LinesAreTheTraceTextCutAtItsNewlines) {
  struct Dumped {
    std::string text_;
    std::vector<std::string> log_;
    long queries_;
  };
  auto dumped = [&](bool iLines, unsigned char iFullDetail, int iMode) {
    traces_.Clear();
    log_.Clear();
    const long queries = QELPDMTrace::RunningXTHQueries();
    Dumped d;
    if (iLines) {
      std::vector<std::string> lines;
      QELPDMTOSDumpTableLines(Tos(), iFullDetail, iMode, CollectLines, &lines);
      for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << "a line runs into the next: " << line;
        d.text_ += line + "\n";
      }
      EXPECT_TRUE(traces_.Pieces().empty());
    } else {
      QELPDMTOSDumpTable(Tos(), &trace_, iFullDetail, iMode);
      d.text_ = traces_.Text(kDumpTrace);
    }
    d.log_ = log_.Entries();
    d.queries_ = QELPDMTrace::RunningXTHQueries() - queries;
    return d;
  };
  auto expectSame = [&](const char* iTable) {
    const struct {
      int harness_;
      unsigned char fullDetail_;
      int mode_;
    } kForms[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    for (const auto& f : kForms) {
      SCOPED_TRACE(std::string(iTable) + ", harness " + std::to_string(f.harness_) + ", detail " +
                   std::to_string(f.fullDetail_) + ", mode " + std::to_string(f.mode_));
      HarnessSwitch harness(f.harness_);
      const Dumped onTrace = dumped(false, f.fullDetail_, f.mode_);
      const Dumped inLines = dumped(true, f.fullDetail_, f.mode_);
      EXPECT_EQ(inLines.text_, onTrace.text_);
      EXPECT_EQ(inLines.log_, onTrace.log_);
      EXPECT_EQ(inLines.queries_, onTrace.queries_);
    }
  };
  expectSame("no bucket");
  AppendBody();
  expectSame("one record");
  // A name of 600 characters, a whole-name key of 531 octets (a key line of
  // over 1000), and a name in four lines, one of them empty: its newlines all
  // come in the one piece that also ends the line.
  const _SEQUENCE_octet longKey = Composite(::Run(16, 0x30), ::Run(255, 1), ::Run(255, 2));
  ASSERT_EQ(
      Tos().Append(longKey, longKey, Object("long").WithPSName(std::string(600, 'n')).Unknown(),
                   "ArvexInstance"),
      S_OK);
  ASSERT_EQ(
      Tos().Append(::Run(16, 0x50), kBodyHisto,
                   Object("two").WithPSName("first\n\nsecond\nthird").Unknown(), "Unlisted type"),
      S_OK);
  expectSame("long lines");
  Record* taken = nullptr;
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), taken), S_OK);
  expectSame("a record off the free list");
  ASSERT_EQ(Inspector::AddRecordToFreeList(Tos(), taken), S_OK);
}

// No sink: nothing at all, not even the harness query or the log line.
TEST_F(TableDumpTest, LinesWithoutASinkDumpNothing) {
  AppendBody();
  Record* taken = nullptr;
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), taken), S_OK);
  HarnessSwitch harness(1);
  traces_.Clear();
  log_.Clear();
  const long queries = QELPDMTrace::RunningXTHQueries();
  QELPDMTOSDumpTableLines(Tos(), 0, 0, nullptr, nullptr);
  EXPECT_TRUE(traces_.Pieces().empty());
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_EQ(QELPDMTrace::RunningXTHQueries(), queries);
  ASSERT_EQ(Inspector::AddRecordToFreeList(Tos(), taken), S_OK);
}

}  // namespace
