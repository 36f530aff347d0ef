// The checked build's reference checks: an AddRef or Release answer that no
// registered object can give is reported once, naming the operation and the
// record; the operation goes on as it would have. Answers at the edge of what
// is possible are not reported.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "CheckSilence.h"
#include "CheckedBuild.h"
#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

using Inspector = QELPDMTOSInspector;

// A counted object whose AddRef and Release may answer a count other than
// its true one, as an object with a broken count would. Its true count is
// kept for the balance check. It offers QELBaseUnknown only, until killed.
class ClaimingObject final : public QELBaseUnknown {
 public:
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override {
    if (_Dead || !(iIID == IID_QELBaseUnknown)) return E_NOINTERFACE;
    ++_Refs;
    *oPPV = this;
    return S_OK;
  }
  ULONG AddRef() override {
    ++_Refs;
    return _AddRefAnswer ? *_AddRefAnswer : static_cast<ULONG>(_Refs);
  }
  ULONG Release() override {
    --_Refs;
    return _ReleaseAnswer ? *_ReleaseAnswer : static_cast<ULONG>(_Refs);
  }
  long RefCount() const { return _Refs; }

  std::optional<ULONG> _AddRefAnswer;
  std::optional<ULONG> _ReleaseAnswer;
  bool _Dead = false;

 private:
  long _Refs = 1;
};

// a (record 0) then b (record 1), one history key: walks meet b first.
class ReferenceCheckTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tos().Append(kA, kHisto, &_A, "ArvexReference"), S_OK);
    ASSERT_EQ(Tos().Append(kB, kHisto, &_B, "ArvexReference"), S_OK);
  }
  void TearDown() override {
    BasicTableFixture::TearDown();
    for (ClaimingObject* o : {&_A, &_B, &_C}) EXPECT_EQ(o->RefCount(), 1);
  }

  std::string Record(int iIndex) {
    return "bucket " + std::to_string(Inspector::FirstBucket(Tos())->_Id) + " record " +
           std::to_string(iIndex);
  }

  ClaimingObject _A, _B, _C;  // outlive the table
  const _SEQUENCE_octet kA = Uuid(1);
  const _SEQUENCE_octet kB = Uuid(2);
  const _SEQUENCE_octet kHisto = Uuid(100);
};

TEST_F(ReferenceCheckTest, ImpossibleAnswersAreReportedOnce) {
  ExpectCheckReports();
  const std::string prefix = QELPDMTOSCheck::kCheckPrefix;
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
         _C._AddRefAnswer = 0;
         EXPECT_EQ(Tos().Append(Uuid(3), kHisto, &_C, "ArvexReference"), S_OK);
       },
       [&] {
         return prefix +
                "in Append, AddRef answered 0 when the table took its reference: the object's "
                "count is broken";
       }},
      {"Append, AddRef answers 1: the caller keeps no reference of its own",
       [&] {
         _C._AddRefAnswer = 1;
         EXPECT_EQ(Tos().Append(Uuid(3), kHisto, &_C, "ArvexReference"), S_OK);
       },
       nullptr},
      {"Locate, AddRef answers 1",
       [&] {
         _B._AddRefAnswer = 1;
         QELBaseUnknown* object = nullptr;
         EXPECT_EQ(Tos().Locate(kB, object), S_OK);
         EXPECT_EQ(object, &_B);
         if (object) object->Release();
       },
       [&] {
         return prefix + "in Locate, AddRef answered 1 for the object of " + Record(1) + handedOut;
       }},
      {"Locate, AddRef answers 2",
       [&] {
         _B._AddRefAnswer = 2;
         QELBaseUnknown* object = nullptr;
         EXPECT_EQ(Tos().Locate(kB, object), S_OK);
         if (object) object->Release();
       },
       nullptr},
      {"first history step, AddRef answers 1",
       [&] {
         _B._AddRefAnswer = 1;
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
         _A._AddRefAnswer = 0;
         void* cursor = nullptr;
         QELBaseUnknown* object = nullptr;
         EXPECT_EQ(Tos().LocateFirstForHisto(kHisto, cursor, object), S_OK);
         if (object) object->Release();
         EXPECT_EQ(Tos().LocateNextForHisto(cursor, object), S_OK);
         EXPECT_EQ(object, &_A);
         if (object) object->Release();
       },
       [&] {
         return prefix + "in LocateNextForHisto, AddRef answered 0 for the object of " + Record(0) +
                handedOut;
       }},
      {"object passed over by the pick, Release answers 0",
       [&] {
         _B._ReleaseAnswer = 0;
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
         _B._ReleaseAnswer = 0xFFFFFFFFu;
         EXPECT_EQ(Tos().Remove(kB), S_OK);
       },
       [&] {
         return prefix +
                "in Remove, Release answered 4294967295 when the table gave its reference back: "
                "the object was released once too often";
       }},
      {"Remove, Release answers 0: the table held the last reference",
       [&] {
         _B._ReleaseAnswer = 0;
         EXPECT_EQ(Tos().Remove(kB), S_OK);
       },
       nullptr},
      {"sweep of a dead object, Release answers a count below zero",
       [&] {
         _A._Dead = true;
         _A._ReleaseAnswer = 0xFFFFFFF0u;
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
         _A._ReleaseAnswer = 0xFFFFFFFFu;
         _Table.reset(new QELPDMTOSManager());
       },
       [&] {
         return prefix +
                "in ~QELPDMTOSManager, Release answered 4294967295 when the table gave its "
                "reference back: the object was released once too often";
       }},
  };
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    _Table.reset(new QELPDMTOSManager());
    SetUp();
    _Log.Clear();
    tc.run();
    if (tc.expected) {
      ASSERT_EQ(_Log.Entries().size(), 1u);
      EXPECT_EQ(_Log.Entries()[0], tc.expected());
    } else {
      EXPECT_TRUE(_Log.Entries().empty()) << _Log.Entries().front();
    }
    for (ClaimingObject* o : {&_A, &_B, &_C}) {
      o->_AddRefAnswer.reset();
      o->_ReleaseAnswer.reset();
      o->_Dead = false;
    }
  }
}

// What a caller that gives back one reference too many looks like to the
// table: the pick by product gives back the reference of an object it passes
// over, and finds the count at 0 although the table still holds the object.
// (Its hand-out, like every one, happens while the liveness handle holds a
// reference too, so the answer looks possible there.)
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
  ASSERT_EQ(_Log.Entries().size(), 1u);
  EXPECT_EQ(_Log.Entries()[0],
            std::string(QELPDMTOSCheck::kCheckPrefix) +
                "in GetObjectFromHistoUUid, Release answered 0 for the object of " + Record(2) +
                ": the object is still registered, so the table's reference is missing");
  EXPECT_EQ(Tos().Remove(Uuid(3)), S_OK);
}

}  // namespace
