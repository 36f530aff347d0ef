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
#include "QELPDMTOSMarker.h"
#include "RefCountFixture.h"
#include "TableFindings.h"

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
  Record* prevUuid_;
  Record* nextUuid_;
  Record* prevHisto_;
  Record* nextHisto_;

  static Links Of(const Record& iRecord) {
    return {iRecord.GetPrevInUuidCell(), iRecord.GetNextInUuidCell(),
            iRecord.GetPrevInHistoUuidCell(), iRecord.GetNextInHistoUuidCell()};
  }
  void SetOn(Record& ioRecord) const {
    Inspector::SetPrevInUuidCell(ioRecord, prevUuid_);
    Inspector::SetNextInUuidCell(ioRecord, nextUuid_);
    Inspector::SetPrevInHistoUuidCell(ioRecord, prevHisto_);
    Inspector::SetNextInHistoUuidCell(ioRecord, nextHisto_);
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
    subject_ = Find(Uuid(1));
    twin_ = Find(SameChainAs(Uuid(1)));
    peer_ = Find(Uuid(2));
    alone_ = Find(Uuid(3));
    stranger_ = Find(Uuid(4));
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
    ASSERT_EQ(subject_->GetPrevInUuidCell(), twin_);
    ASSERT_EQ(subject_->GetPrevInHistoUuidCell(), peer_);
    ASSERT_EQ(TableFindings(Tos()), Messages());
    log_.Clear();
  }
  void TearDown() override {
    EXPECT_EQ(TableFindings(Tos()), Messages());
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
    log_.Clear();
    Inspector::CheckRecordIntegrity(Tos(), iRecord);
    return log_.Entries();
  }

  Record* subject_ = nullptr;
  Record* twin_ = nullptr;
  Record* peer_ = nullptr;
  Record* alone_ = nullptr;
  Record* stranger_ = nullptr;
};

TEST_F(IntegrityCheckTest, SoundRecordsAndNullReportNothing) {
  EXPECT_EQ(Check(nullptr), Messages());
  EXPECT_EQ(Check(alone_), Messages()) << "alone, heading both its chains";
  EXPECT_EQ(Check(subject_), Messages()) << "inside both its chains";
  EXPECT_EQ(Check(twin_), Messages());
  EXPECT_EQ(Check(peer_), Messages());
  EXPECT_EQ(Inspector::CheckAllRecords(Tos()), 5);
  EXPECT_EQ(log_.Entries(), Messages());
}

TEST_F(IntegrityCheckTest, EachBentLinkIsReportedInStepOrder) {
  // Records named by role, so that the cases can be written as data.
  enum Who { kNull, kSubject, kTwin, kPeer, kStranger, kAlone };
  const auto record = [this](Who iWho) -> Record* {
    switch (iWho) {
      case kSubject:
        return subject_;
      case kTwin:
        return twin_;
      case kPeer:
        return peer_;
      case kStranger:
        return stranger_;
      case kAlone:
        return alone_;
      case kNull:
        break;
    }
    return nullptr;
  };
  const struct {
    const char* name_;
    Who prevUuid_, nextUuid_, prevHisto_, nextHisto_;
    Messages expected_;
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
  const Links asBuilt = Links::Of(*subject_);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    const Links bent{record(c.prevUuid_), record(c.nextUuid_), record(c.prevHisto_),
                     record(c.nextHisto_)};
    bent.SetOn(*subject_);
    const Messages reported = Check(subject_);
    asBuilt.SetOn(*subject_);
    EXPECT_EQ(reported, c.expected_);
    // The check itself repairs nothing and bends nothing else.
    EXPECT_EQ(Check(subject_), Messages());
    EXPECT_EQ(TableFindings(Tos()), Messages());
  }
}

TEST_F(IntegrityCheckTest, CheckChangesNeitherRecordNorTable) {
  const Links asBuilt = Links::Of(*subject_);
  const Links bent{nullptr, stranger_, nullptr, alone_};
  bent.SetOn(*subject_);
  Check(subject_);
  const Links after = Links::Of(*subject_);
  asBuilt.SetOn(*subject_);
  EXPECT_EQ(after.prevUuid_, bent.prevUuid_);
  EXPECT_EQ(after.nextUuid_, bent.nextUuid_);
  EXPECT_EQ(after.prevHisto_, bent.prevHisto_);
  EXPECT_EQ(after.nextHisto_, bent.nextHisto_);
  EXPECT_EQ(Inspector::FirstInUuidCell(Tos(), Inspector::HashFunction(Tos(), Uuid(1))), twin_);
  EXPECT_EQ(Inspector::FirstInHistoUuidCell(Tos(), Inspector::FullHashFunction(Tos(), Uuid(50))),
            peer_);
}

TEST_F(IntegrityCheckTest, TOSAssertReportsItsMessageOnce) {
  char message[] = "TOS: 100% of %s lost";
  Inspector::TOSAssert(Tos(), message, nullptr);
  EXPECT_EQ(log_.Entries(), Messages({"TOS: 100% of %s lost"}));
  log_.Clear();
  Inspector::TOSAssert(Tos(), message, subject_);
  EXPECT_EQ(log_.Entries(), Messages({"TOS: 100% of %s lost"}));
}

TEST(ModuleMarkerTest, ReturnsOneOnEveryCall) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS(), 1);
}

}  // namespace
