// The link check of one record, TOSAssert and the module's marker function.
//
// The check is run on a record of a real table whose links are bent through
// the inspector for one case and put back before the next, so that the table
// is sound again when the fixture takes it down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSExport.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

extern "C" QELPDMTOS_API int HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS();

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;
using Messages = std::vector<std::string>;

const char kFirstInUuid[] = "_FirstInUuidCell should point to record";
const char kPrevInUuid[] = "_PrevInUuidCell Link list corrupted";
const char kNextInUuid[] = "_NextInUuidCell Link list corrupted";
const char kFirstInHisto[] = "_FirstInHistoUuidCell should point to record";
const char kPrevInHisto[] = "_PrevInHistoUuidCell Link list corrupted";
const char kNextInHisto[] = "_NextInHistoUuidCell Link list corrupted";

// The four links of a record, to bend and to put back.
struct Links {
  Record* _PrevUuid;
  Record* _NextUuid;
  Record* _PrevHisto;
  Record* _NextHisto;

  static Links Of(const Record& iRecord) {
    return {iRecord.GetPrevInUuidCell(), iRecord.GetNextInUuidCell(),
            iRecord.GetPrevInHistoUuidCell(), iRecord.GetNextInHistoUuidCell()};
  }
  void SetOn(Record& ioRecord) const {
    Inspector::SetPrevInUuidCell(ioRecord, _PrevUuid);
    Inspector::SetNextInUuidCell(ioRecord, _NextUuid);
    Inspector::SetPrevInHistoUuidCell(ioRecord, _PrevHisto);
    Inspector::SetNextInHistoUuidCell(ioRecord, _NextHisto);
  }
};

// The table every case starts from:
//   subject  UUID chain of Uuid(1), history chain of Uuid(50), heading neither:
//            twin (same UUID chain) and peer (same history chain) came later;
//   twin     heads the subject's UUID chain, its history chain is its own;
//   peer     heads the subject's history chain, its UUID chain is its own;
//   alone    alone in both its chains;
//   stranger in chains of its own, different from everyone's.
class IntegrityCheckTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  void SetUp() override {
    Add(Uuid(1), Uuid(50));
    Add(SameChainAs(Uuid(1)), Uuid(51));
    Add(Uuid(2), Uuid(50));
    Add(Uuid(3), Uuid(52));
    Add(Uuid(4), Uuid(53));
    _Subject = Find(Uuid(1));
    _Twin = Find(SameChainAs(Uuid(1)));
    _Peer = Find(Uuid(2));
    _Alone = Find(Uuid(3));
    _Stranger = Find(Uuid(4));
    // The keys spread as the roles say.
    const auto chain = [this](const _SEQUENCE_octet& iKey) {
      return Inspector::HashFunction(Tos(), iKey);
    };
    for (const _SEQUENCE_octet& other : {Uuid(2), Uuid(3), Uuid(4)})
      ASSERT_NE(chain(other), chain(Uuid(1)));
    ASSERT_NE(chain(Uuid(3)), chain(Uuid(4)));
    for (const _SEQUENCE_octet& other : {Uuid(51), Uuid(52), Uuid(53)})
      ASSERT_NE(chain(other), chain(Uuid(50)));
    ASSERT_NE(chain(Uuid(52)), chain(Uuid(53)));
    ASSERT_EQ(_Subject->GetPrevInUuidCell(), _Twin);
    ASSERT_EQ(_Subject->GetPrevInHistoUuidCell(), _Peer);
    ASSERT_EQ(Inspector::CheckTable(Tos()), Messages());
    _Log.Clear();
  }
  void TearDown() override {
    EXPECT_EQ(Inspector::CheckTable(Tos()), Messages());
    BasicTableFixture::TearDown();
  }

  void Add(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHisto) {
    ASSERT_EQ(Tos().Append(iUuid, iHisto, Object(Hex(iUuid)).Unknown(), "ArvexReference"), S_OK);
  }
  Record* Find(const _SEQUENCE_octet& iUuid) {
    return Inspector::RetrieveRecordByUuid(Tos(), iUuid);
  }
  // What one check of the record writes to the system log.
  Messages Check(const Record* iRecord) {
    _Log.Clear();
    Inspector::CheckRecordIntegrity(Tos(), iRecord);
    return _Log.Entries();
  }

  Record* _Subject = nullptr;
  Record* _Twin = nullptr;
  Record* _Peer = nullptr;
  Record* _Alone = nullptr;
  Record* _Stranger = nullptr;
};

TEST_F(IntegrityCheckTest, SoundRecordsAndNullReportNothing) {
  EXPECT_EQ(Check(nullptr), Messages());
  EXPECT_EQ(Check(_Alone), Messages()) << "alone, heading both its chains";
  EXPECT_EQ(Check(_Subject), Messages()) << "inside both its chains";
  EXPECT_EQ(Check(_Twin), Messages());
  EXPECT_EQ(Check(_Peer), Messages());
  EXPECT_EQ(Inspector::CheckAllRecords(Tos()), 5);
  EXPECT_EQ(_Log.Entries(), Messages());
}

TEST_F(IntegrityCheckTest, EachBentLinkIsReportedInStepOrder) {
  // Records named by role, so that the cases can be written as data.
  enum Who { kNull, kSubject, kTwin, kPeer, kStranger, kAlone };
  const auto record = [this](Who iWho) -> Record* {
    switch (iWho) {
      case kSubject:
        return _Subject;
      case kTwin:
        return _Twin;
      case kPeer:
        return _Peer;
      case kStranger:
        return _Stranger;
      case kAlone:
        return _Alone;
      case kNull:
        break;
    }
    return nullptr;
  };
  const struct {
    const char* _Name;
    Who _PrevUuid, _NextUuid, _PrevHisto, _NextHisto;
    Messages _Expected;
  } kCases[] = {
      {"sound as built", kTwin, kNull, kPeer, kNull, {}},
      {"no UUID back link, not the head", kNull, kNull, kPeer, kNull, {kFirstInUuid}},
      {"no UUID back link, not the head; then a bent history forward link",
       kNull,
       kNull,
       kPeer,
       kStranger,
       {kFirstInUuid, kNextInHisto}},
      {"both UUID neighbours in other chains",
       kStranger,
       kAlone,
       kPeer,
       kNull,
       {kPrevInUuid, kNextInUuid}},
      {"both history neighbours in other chains",
       kTwin,
       kNull,
       kStranger,
       kAlone,
       {kPrevInHisto, kNextInHisto}},
      {"no history back link, not the head", kTwin, kNull, kNull, kNull, {kFirstInHisto}},
      {"every link bent",
       kStranger,
       kAlone,
       kStranger,
       kAlone,
       {kPrevInUuid, kNextInUuid, kPrevInHisto, kNextInHisto}},
      {"every link bent, back links missing",
       kNull,
       kStranger,
       kNull,
       kAlone,
       {kFirstInUuid, kNextInUuid, kFirstInHisto, kNextInHisto}},
      // The twin and the peer hash like the subject but do not link back to it.
      {"forward neighbours of the same chains that do not link back",
       kTwin,
       kTwin,
       kPeer,
       kPeer,
       {}},
  };
  const Links asBuilt = Links::Of(*_Subject);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c._Name);
    const Links bent{record(c._PrevUuid), record(c._NextUuid), record(c._PrevHisto),
                     record(c._NextHisto)};
    bent.SetOn(*_Subject);
    const Messages reported = Check(_Subject);
    asBuilt.SetOn(*_Subject);
    EXPECT_EQ(reported, c._Expected);
    // The check itself repairs nothing and bends nothing else.
    EXPECT_EQ(Check(_Subject), Messages());
    EXPECT_EQ(Inspector::CheckTable(Tos()), Messages());
  }
}

TEST_F(IntegrityCheckTest, CheckChangesNeitherRecordNorTable) {
  const Links asBuilt = Links::Of(*_Subject);
  const Links bent{nullptr, _Stranger, nullptr, _Alone};
  bent.SetOn(*_Subject);
  Check(_Subject);
  const Links after = Links::Of(*_Subject);
  asBuilt.SetOn(*_Subject);
  EXPECT_EQ(after._PrevUuid, bent._PrevUuid);
  EXPECT_EQ(after._NextUuid, bent._NextUuid);
  EXPECT_EQ(after._PrevHisto, bent._PrevHisto);
  EXPECT_EQ(after._NextHisto, bent._NextHisto);
  EXPECT_EQ(Inspector::FirstInUuidCell(Tos(), Inspector::HashFunction(Tos(), Uuid(1))), _Twin);
  EXPECT_EQ(Inspector::FirstInHistoUuidCell(Tos(), Inspector::FullHashFunction(Tos(), Uuid(50))),
            _Peer);
}

TEST_F(IntegrityCheckTest, TOSAssertReportsItsMessageOnce) {
  char message[] = "TOS: 100% of %s lost";
  Inspector::TOSAssert(Tos(), message, nullptr);
  EXPECT_EQ(_Log.Entries(), Messages({"TOS: 100% of %s lost"}));
  _Log.Clear();
  Inspector::TOSAssert(Tos(), message, _Subject);
  EXPECT_EQ(_Log.Entries(), Messages({"TOS: 100% of %s lost"}));
}

TEST(ModuleMarkerTest, ReturnsOneOnEveryCall) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS(), 1);
}

}  // namespace
