// The checked build's link checks: a chain step (push, unlink, re-key, walk)
// that finds a neighbour not pointing back reports it once, naming the
// operation, the chain and the record, and then does what it would have done
// without the check; a walk stops at the record that does not link back.
//
// Each case corrupts the three-record table (ThreeRecordTable.h) through the
// inspector, runs one public operation (one chain step meets the
// corruption), and checks the report and the operation's answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CheckSilence.h"
#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "ThreeRecordTable.h"
#include "checked/CheckedBuild.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

class LinkCheckTest : public ThreeRecordTable {
 protected:
  void SetUp() override {
    ExpectCheckReports();
    ThreeRecordTable::SetUp();
    ASSERT_TRUE(log_.Entries().empty());
  }

  std::string At(int iIndex) {
    return "bucket " + std::to_string(Inspector::FirstBucket(Tos())->_Id) + " record " +
           std::to_string(iIndex);
  }
};

TEST_F(LinkCheckTest, EachCorruptStepIsReportedOnceAndGoesOn) {
  const std::string prefix = qelpdmtos::kCheckPrefix;
  const std::string walked = ": its previous link does not name the record the walk came from";
  const std::string previousAstray = ": its previous record's next link does not name it";
  const std::string nextAstray = ": its next record's previous link does not name it";
  const std::string notHead = ": it has no previous link but another record heads the chain";
  const std::string headAstray = ": the head it is pushed in front of has a previous link";
  FakeObject& d = Object("d");
  QELBaseUnknown* object = nullptr;
  void* cursor = nullptr;
  const struct {
    const char* name;
    std::function<void()> corrupt;
    std::function<void()> run;  // checks the operation's answer
    std::function<std::string()> expected;
  } kCases[] = {
      {"walk meets a record whose back link names another",
       [&] { Inspector::SetPrevInUuidCell(*a, c); },
       [&] { EXPECT_EQ(Tos().Locate(kA, object), S_FALSE) << "the walk stops at a"; },
       [&] { return prefix + "in Locate, walk of a UUID chain at " + At(0) + walked; }},
      {"walk starts at a head with a previous link", [&] { Inspector::SetPrevInUuidCell(*b, c); },
       [&] {
         QELUnicodeString type;
         EXPECT_EQ(Tos().GetType(kB, type), E_FAIL);
       },
       [&] { return prefix + "in GetType, walk of a UUID chain at " + At(1) + walked; }},
      {"history step from a cursor meets a record that does not link back",
       [&] { Inspector::SetPrevInHistoUuidCell(*a, nullptr); },
       [&] {
         ASSERT_EQ(Tos().LocateFirstForHisto(kHistoA, cursor, object), S_OK);
         object->Release();
         EXPECT_EQ(Tos().LocateNextForHisto(cursor, object), S_FALSE);
         EXPECT_EQ(cursor, nullptr);
       },
       [&] {
         return prefix + "in LocateNextForHisto, walk of a history chain at " + At(0) + walked;
       }},
      {"unlink: the next record does not link back", [&] { Inspector::SetPrevInUuidCell(*a, c); },
       [&] {
         EXPECT_EQ(Tos().Remove(kB), S_OK);
         // Unlinked as without the check: a heads the chain now.
         EXPECT_EQ(Inspector::FirstInUuidCell(Tos(), UuidChain()), a);
         EXPECT_EQ(a->GetPrevInUuidCell(), nullptr);
       },
       [&] { return prefix + "in Remove, unlink from a UUID chain at " + At(1) + nextAstray; }},
      {"unlink: the previous record does not link forward",
       [&] { Inspector::SetNextInHistoUuidCell(*c, nullptr); },
       [&] { EXPECT_EQ(Tos().Remove(kA), S_OK); },
       [&] {
         return prefix + "in Remove, unlink from a history chain at " + At(0) + previousAstray;
       }},
      {"unlink: no previous link, yet not the head",
       [&] { Inspector::SetPrevInHistoUuidCell(*a, nullptr); },
       [&] {
         EXPECT_EQ(Tos().Remove(kA), S_OK);
         // As without the check: the head entry takes a's next, c is cut off.
         EXPECT_EQ(Inspector::FirstInHistoUuidCell(Tos(), HistoChain()), nullptr);
       },
       [&] { return prefix + "in Remove, unlink from a history chain at " + At(0) + notHead; }},
      {"unlink by a sweep",
       [&] {
         Inspector::SetNextInHistoUuidCell(*c, nullptr);
         objectA->Kill();
       },
       [&] { Tos().CleanDico(); },
       [&] {
         return prefix + "in CleanDico, unlink from a history chain at " + At(0) + previousAstray;
       }},
      {"two faults in one unlink: one report",
       [&] {
         Inspector::SetFirstInUuidCell(Tos(), UuidChain(), a);
         Inspector::SetPrevInUuidCell(*a, c);
       },
       [&] {
         Record* r = b;
         Inspector::Remove(Tos(), r);
       },
       [&] {
         return prefix + "in a private call, unlink from a UUID chain at " + At(1) + notHead;
       }},
      {"push in front of a head with a previous link",
       [&] { Inspector::SetPrevInHistoUuidCell(*c, b); },
       [&] {
         EXPECT_EQ(Tos().Append(Uuid(4), kHistoA, d.Unknown(), "ArvexRoot"), S_OK);
         EXPECT_EQ(Inspector::FirstInHistoUuidCell(Tos(), HistoChain()),
                   Inspector::RetrieveRecordByUuid(Tos(), Uuid(4)));
       },
       [&] { return prefix + "in Append, push on a history chain at " + At(3) + headAstray; }},
      {"re-key out of a chain whose links disagree",
       [&] { Inspector::SetNextInHistoUuidCell(*c, nullptr); },
       [&] { EXPECT_EQ(Tos().UpdateHisto(kA, Uuid(202)), S_OK); },
       [&] {
         return prefix + "in UpdateHisto, re-key in a history chain at " + At(0) + previousAstray;
       }},
      {"re-key in front of a head with a previous link",
       [&] { Inspector::SetPrevInHistoUuidCell(*b, c); },
       [&] {
         EXPECT_EQ(Tos().UpdateHisto(kA, kHistoB), S_OK);
         EXPECT_EQ(
             Inspector::FirstInHistoUuidCell(Tos(), Inspector::FullHashFunction(Tos(), kHistoB)),
             a);
       },
       [&] {
         return prefix + "in UpdateHisto, re-key in a history chain at " + At(0) + headAstray;
       }},
  };
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    table_.reset(new QELPDMTOSManager());
    // The chains alone: every lookup and walk steps through them.
    Inspector::ChainsAlone(Tos());
    SetUp();
    tc.corrupt();
    tc.run();
    ASSERT_EQ(log_.Entries().size(), 1u) << (log_.Entries().empty() ? "" : log_.Entries()[1]);
    EXPECT_EQ(log_.Entries()[0], tc.expected());
    log_.Clear();
  }
}

// The links between the records of one history key, kept beside the chains
// once the table has its indexes: a walk step that meets a record not linking
// back stops there and reports it; an unlink that finds a neighbour astray
// reports it and goes on.
TEST(GroupLinkCheckTest, CorruptGroupLinksAreReportedOnceAndTheStepGoesOn) {
  ExpectCheckReports();
  SysLogCapture log;
  FakeObject older("older"), newer("newer");
  {
    QELPDMTOSManager table;
    Inspector::ForceIndexes(table, 1);
    const _SEQUENCE_octet histo = Uuid(200);
    ASSERT_EQ(table.Append(Uuid(1), histo, older.Unknown(), "ArvexReference"), S_OK);
    ASSERT_EQ(table.Append(Uuid(2), histo, newer.Unknown(), "ArvexReference"), S_OK);
    Record* a = Inspector::RetrieveRecordByUuid(table, Uuid(1));
    const std::string at =
        "bucket " + std::to_string(Inspector::FirstBucket(table)->_Id) + " record 0";
    Inspector::SetGroupNewer(table, a, nullptr);
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    ASSERT_EQ(table.LocateFirstForHisto(histo, cursor, object), S_OK);
    EXPECT_EQ(object, newer.Unknown());
    object->Release();
    EXPECT_EQ(table.LocateNextForHisto(cursor, object), S_FALSE) << "the step stops at a";
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0], std::string(qelpdmtos::kCheckPrefix) +
                                    "in LocateNextForHisto, walk of a history group chain at " +
                                    at +
                                    ": its previous link does not name the record the walk came "
                                    "from");
    log.Clear();
    EXPECT_EQ(table.Remove(Uuid(2)), S_OK);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].find("in Remove, unlink from a history group chain at "),
              std::string::npos)
        << log.Entries()[0];
  }
}

}  // namespace
