// The checked build's reference checks: an AddRef or Release answer that no
// registered object can give is reported once, naming the operation and the
// record; the operation goes on as it would have. Answers at the edge of what
// is possible are not reported.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CheckSilence.h"
#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "checked/CheckedBuild.h"

namespace {

using Inspector = QELPDMTOSInspector;

// A counted object whose AddRef and Release may answer a count other than
// its true one, as an object with a broken count would. Its true count is
// kept for the balance check. It offers QELBaseUnknown only, until killed.
class ClaimingObject final : public QELBaseUnknown {
 public:
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override {
    if (dead_ || !(iIID == IID_QELBaseUnknown)) return E_NOINTERFACE;
    ++refs_;
    *oPPV = this;
    return S_OK;
  }
  ULONG AddRef() override {
    ++refs_;
    return addRefAnswer_ ? *addRefAnswer_ : static_cast<ULONG>(refs_);
  }
  ULONG Release() override {
    --refs_;
    return releaseAnswer_ ? *releaseAnswer_ : static_cast<ULONG>(refs_);
  }
  long RefCount() const { return refs_; }

  std::optional<ULONG> addRefAnswer_;
  std::optional<ULONG> releaseAnswer_;
  bool dead_ = false;

 private:
  long refs_ = 1;
};

// a (record 0) then b (record 1), one history key: walks meet b first.
class ReferenceCheckTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tos().Append(kA, kHisto, &a_, "ArvexReference"), S_OK);
    ASSERT_EQ(Tos().Append(kB, kHisto, &b_, "ArvexReference"), S_OK);
  }
  void TearDown() override {
    BasicTableFixture::TearDown();
    for (ClaimingObject* o : {&a_, &b_, &c_}) EXPECT_EQ(o->RefCount(), 1);
  }

  std::string Record(int iIndex) {
    return "bucket " + std::to_string(Inspector::FirstBucket(Tos())->_Id) + " record " +
           std::to_string(iIndex);
  }

  ClaimingObject a_, b_, c_;  // outlive the table
  const _SEQUENCE_octet kA = Uuid(1);
  const _SEQUENCE_octet kB = Uuid(2);
  const _SEQUENCE_octet kHisto = Uuid(100);
};

TEST_F(ReferenceCheckTest, ImpossibleAnswersAreReportedOnce) {
  ExpectCheckReports();
  const std::string prefix = qelpdmtos::kCheckPrefix;
  const std::string handedOut =
      ": a registered object counts the table's reference and the caller's";
  FakeObject& product = Object("product").AsProductKind();
  const struct {
    const char* name;
    std::function<void()> run;
    std::function<std::string()> expected;  // empty: nothing reported
  } kCases[] = {
      {"Append, AddRef answers 0",
       [&] {
         c_.addRefAnswer_ = 0;
         EXPECT_EQ(Tos().Append(Uuid(3), kHisto, &c_, "ArvexReference"), S_OK);
       },
       [&] {
         return prefix +
                "in Append, AddRef answered 0 when the table took its reference: the object's "
                "count is broken";
       }},
      {"Append, AddRef answers 1: the caller keeps no reference of its own",
       [&] {
         c_.addRefAnswer_ = 1;
         EXPECT_EQ(Tos().Append(Uuid(3), kHisto, &c_, "ArvexReference"), S_OK);
       },
       nullptr},
      {"Locate, AddRef answers 1",
       [&] {
         b_.addRefAnswer_ = 1;
         QELBaseUnknown* object = nullptr;
         EXPECT_EQ(Tos().Locate(kB, object), S_OK);
         EXPECT_EQ(object, &b_);
         if (object) object->Release();
       },
       [&] {
         return prefix + "in Locate, AddRef answered 1 for the object of " + Record(1) + handedOut;
       }},
      {"Locate, AddRef answers 2",
       [&] {
         b_.addRefAnswer_ = 2;
         QELBaseUnknown* object = nullptr;
         EXPECT_EQ(Tos().Locate(kB, object), S_OK);
         if (object) object->Release();
       },
       nullptr},
      {"first history step, AddRef answers 1",
       [&] {
         b_.addRefAnswer_ = 1;
         void* cursor = nullptr;
         QELBaseUnknown* object = nullptr;
         EXPECT_EQ(Tos().LocateFirstForHisto(kHisto, cursor, object), S_OK);
         if (object) object->Release();
       },
       [&] {
         return prefix + "in LocateFirstForHisto, AddRef answered 1 for the object of " +
                Record(1) + handedOut;
       }},
      {"next history step, AddRef answers 0",
       [&] {
         a_.addRefAnswer_ = 0;
         void* cursor = nullptr;
         QELBaseUnknown* object = nullptr;
         EXPECT_EQ(Tos().LocateFirstForHisto(kHisto, cursor, object), S_OK);
         if (object) object->Release();
         EXPECT_EQ(Tos().LocateNextForHisto(cursor, object), S_OK);
         EXPECT_EQ(object, &a_);
         if (object) object->Release();
       },
       [&] {
         return prefix + "in LocateNextForHisto, AddRef answered 0 for the object of " + Record(0) +
                handedOut;
       }},
      {"object passed over by the pick, Release answers 0",
       [&] {
         b_.releaseAnswer_ = 0;
         QELBaseUnknown* object = nullptr;
         // Neither publication nor product: every object is passed over.
         EXPECT_EQ(Tos().GetObjectFromHistoUUid(kHisto, product.AsProduct(), object, 0), S_FALSE);
       },
       [&] {
         return prefix + "in GetObjectFromHistoUUid, Release answered 0 for the object of " +
                Record(1) + ": the object is still registered, so the table's reference is missing";
       }},
      {"Remove, Release answers a count below zero",
       [&] {
         b_.releaseAnswer_ = 0xFFFFFFFFu;
         EXPECT_EQ(Tos().Remove(kB), S_OK);
       },
       [&] {
         return prefix +
                "in Remove, Release answered 4294967295 when the table gave its reference back: "
                "the object was released once too often";
       }},
      {"Remove, Release answers 0: the table held the last reference",
       [&] {
         b_.releaseAnswer_ = 0;
         EXPECT_EQ(Tos().Remove(kB), S_OK);
       },
       nullptr},
      {"sweep of a dead object, Release answers a count below zero",
       [&] {
         a_.dead_ = true;
         a_.releaseAnswer_ = 0xFFFFFFF0u;
         Tos().CleanDico();
         EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), kA), nullptr);
       },
       [&] {
         return prefix +
                "in CleanDico, Release answered 4294967280 when the table gave its reference "
                "back: the object was released once too often";
       }},
      {"table destroyed, Release answers a count below zero",
       [&] {
         a_.releaseAnswer_ = 0xFFFFFFFFu;
         table_.reset(new QELPDMTOSManager());
       },
       [&] {
         return prefix +
                "in ~QELPDMTOSManager, Release answered 4294967295 when the table gave its "
                "reference back: the object was released once too often";
       }},
  };
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    table_.reset(new QELPDMTOSManager());
    SetUp();
    log_.Clear();
    tc.run();
    if (tc.expected) {
      ASSERT_EQ(log_.Entries().size(), 1u);
      EXPECT_EQ(log_.Entries()[0], tc.expected());
    } else {
      EXPECT_TRUE(log_.Entries().empty()) << log_.Entries().front();
    }
    for (ClaimingObject* o : {&a_, &b_, &c_}) {
      o->addRefAnswer_.reset();
      o->releaseAnswer_.reset();
      o->dead_ = false;
    }
  }
}

// What a caller that gives back one reference too many looks like to the
// table: the pick's walk releases its liveness handle before it adds the
// reference it hands on, so that AddRef answers 1 although the table still
// holds the object; the pick then gives back the reference of the object it
// passes over and finds the count at 0. (Locate adds the caller's reference
// while its handle still holds one: there the same object's answer, 2, looks
// possible.)
TEST_F(ReferenceCheckTest, AnObjectReleasedOnceTooOftenIsReportedWhereTheTableSeesIt) {
  ExpectCheckReports();
  FakeObject& o = Object("o");  // neither product nor publication: passed over
  FakeObject& product = Object("product").AsProductKind();
  const _SEQUENCE_octet histo = Uuid(300);
  ASSERT_EQ(Tos().Append(Uuid(3), histo, o.Unknown(), "ArvexReference"), S_OK);
  o.ExpectRefCountAtEnd(-1);
  o.Unknown()->Release();
  o.Unknown()->Release();  // once too often: only the table's reference was left
  QELBaseUnknown* object = nullptr;
  EXPECT_EQ(Tos().GetObjectFromHistoUUid(histo, product.AsProduct(), object, 0), S_FALSE);
  const std::string at = " for the object of " + Record(2);
  EXPECT_EQ(
      log_.Entries(),
      (std::vector<std::string>{
          std::string(qelpdmtos::kCheckPrefix) + "in GetObjectFromHistoUUid, AddRef answered 1" +
              at + ": a registered object counts the table's reference and the caller's",
          std::string(qelpdmtos::kCheckPrefix) + "in GetObjectFromHistoUUid, Release answered 0" +
              at + ": the object is still registered, so the table's reference is missing"}));
  EXPECT_EQ(Tos().Remove(Uuid(3)), S_OK);
}

}  // namespace
