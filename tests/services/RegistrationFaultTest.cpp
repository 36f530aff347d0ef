// Registration and lookup when a framework call throws: every copy the
// framework makes on the way is made to fail in turn (QELFrameworkFaults), and
// the object's own queries are made to throw (FakeObject::ThrowOnQuery). The
// exception must pass through, and the table must be left as it was: the free
// record back at the head of the free list, no reference kept, nothing linked.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELFrameworkFaults.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

const char kCustomerTrace[] = "ARVEXDMTraces";
// Longer than the 15 octets a string keeps without the heap, and no known
// type (those are stored coded): storing it is a copy that counts.
const char kLongType[] = "CustomerSpecificEntity";
const char kLongPSName[] = "Housing assembly, left hand.3";

// Disarms the copy fault however the test body leaves.
class CopyFault {
 public:
  explicit CopyFault(int iNth) { QELFrameworkFaults::ArmCopyFault(iNth); }
  ~CopyFault() { QELFrameworkFaults::ArmCopyFault(0); }
};

class RegistrationFaultTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  void TearDown() override {
    QELFrameworkFaults::ArmCopyFault(0);
    EXPECT_EQ(Inspector::CheckTable(Tos()), std::vector<std::string>());
    BasicTableFixture::TearDown();
  }

  // What a failed call must leave as it was.
  struct Snapshot {
    Record* _FreeHead;
    long long _FreeCount;
    std::string _FreeHeadType;
    int _Buckets;
  };
  Snapshot Take() {
    Record* head = Inspector::FirstFreeRecord(Tos());
    return {head, Inspector::FreeListLength(Tos()),
            head ? Inspector::StoredType(*head).CastToCharPtr() : "",
            Inspector::BucketCount(Tos())};
  }
  void ExpectUnchanged(const Snapshot& iBefore) {
    const Snapshot now = Take();
    EXPECT_EQ(now._FreeHead, iBefore._FreeHead) << "the record taken is back at the head";
    EXPECT_EQ(now._FreeCount, iBefore._FreeCount);
    EXPECT_EQ(now._FreeHeadType, iBefore._FreeHeadType);
    EXPECT_EQ(now._Buckets, iBefore._Buckets);
    EXPECT_EQ(Inspector::CheckTable(Tos()), std::vector<std::string>());
  }
  bool Registered(const _SEQUENCE_octet& iKey) {
    QELUnicodeString type;
    return Tos().GetType(iKey, type) == S_OK;
  }
  std::string HistoOf(const _SEQUENCE_octet& iKey) {
    _SEQUENCE_octet histo;
    Tos().GetHistoUuid(iKey, histo);
    return Hex(histo);
  }
};

// ---- Append -------------------------------------------------------------------------

TEST_F(RegistrationFaultTest, AppendThatThrowsGivesTheRecordBackAndKeepsNothing) {
  const struct {
    const char* _Name;
    _SEQUENCE_octet _Uuid;
    _SEQUENCE_octet _Histo;
    bool _Trace;
  } kCases[] = {
      {"bare keys", Uuid(1), Uuid(50), false},
      {"composite keys", Composite(Uuid(1)), Composite(Uuid(50), Text("rev A")), false},
      {"long composite UUID key", Composite(Uuid(1), ::Run(40)), Uuid(50), false},
      {"customer trace active", Uuid(1), Composite(Uuid(50)), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c._Name);
    TraceOn trace(kCustomerTrace, c._Trace ? 1 : 0);
    FakeObject& object = Object(c._Name);
    object.WithPSName(kLongPSName);
    // A bucket exists and the head of its free list is known.
    FakeObject& settled = Object("settled");
    ASSERT_EQ(Tos().Append(Uuid(2), Uuid(50), settled.Unknown(), "ArvexReference"), S_OK);
    ASSERT_EQ(Tos().Remove(Uuid(2)), S_OK);
    ASSERT_EQ(Tos().Append(Uuid(3), Uuid(50), settled.Unknown(), "ArvexReference"), S_OK);
    _Traces.Clear();

    int throws = 0, throwsHoldingTheObject = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("copy " + std::to_string(n));
      ASSERT_LT(n, 100) << "Append never succeeded";
      const Snapshot before = Take();
      object.ClearCalls();
      bool threw = false;
      {
        CopyFault fault(n);
        try {
          EXPECT_EQ(Tos().Append(c._Uuid, c._Histo, object.Unknown(), kLongType), S_OK);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      if (!threw) break;
      ++throws;
      throwsHoldingTheObject += object.CallCount("AddRef") > 0;
      ExpectUnchanged(before);
      EXPECT_EQ(object.RefCount(), 1);
      EXPECT_FALSE(Registered(c._Uuid));
      EXPECT_EQ(_Traces.Text(kCustomerTrace), "") << "nothing said of an entry never made";
    }
    // Both key copies and the type, and with the trace the name, throw after
    // the record was taken; hashing the keys copies nothing.
    EXPECT_GE(throws, 3);
    EXPECT_GE(throwsHoldingTheObject, c._Trace ? 2 : 1);

    // The failures left nothing behind: the last attempt registered.
    EXPECT_EQ(object.RefCount(), 2);
    EXPECT_TRUE(Registered(c._Uuid));
    EXPECT_EQ(HistoOf(c._Uuid), Hex(c._Histo));
    EXPECT_EQ(_Traces.Text(kCustomerTrace),
              c._Trace ? std::string("Added in TOS : ") + kLongPSName + "\n" : "");
    ASSERT_EQ(Tos().Remove(c._Uuid), S_OK);
    ASSERT_EQ(Tos().Remove(Uuid(3)), S_OK);
  }
}

TEST_F(RegistrationFaultTest, AppendWhoseNameQueryThrowsRegistersNothing) {
  TraceOn on(kCustomerTrace);
  FakeObject& object = Object("object");
  FakeObject& settled = Object("settled");
  ASSERT_EQ(Tos().Append(Uuid(2), Uuid(50), settled.Unknown(), "ArvexReference"), S_OK);
  const Snapshot before = Take();
  _Traces.Clear();

  object.ThrowOnQuery(1);
  EXPECT_THROW(Tos().Append(Uuid(1), Uuid(50), object.Unknown(), "ArvexReference"), std::bad_alloc);
  ExpectUnchanged(before);
  EXPECT_EQ(object.RefCount(), 1);
  EXPECT_FALSE(Registered(Uuid(1)));
  EXPECT_EQ(_Traces.Text(kCustomerTrace), "");
  // The history chain they shared is whole again.
  void* cursor = nullptr;
  QELBaseUnknown* first = nullptr;
  EXPECT_EQ(Tos().LocateFirstForHisto(Uuid(50), cursor, first), S_OK);
  EXPECT_EQ(first, settled.Unknown());
  if (first) first->Release();

  EXPECT_EQ(Tos().Append(Uuid(1), Uuid(50), object.Unknown(), "ArvexReference"), S_OK);
  EXPECT_EQ(object.RefCount(), 2);
}

// ---- The other operations --------------------------------------------------------------

// Each operation is called with the nth copy failing, for n = 1, 2, ... until
// it goes through. After every failure the table must be sound and hold what
// it held; the successful call then does its work once.
TEST_F(RegistrationFaultTest, OperationsThatThrowLeaveTheTableAsItWas) {
  enum class Op { kRemove, kUpdateHisto, kLocate, kLocateDead };
  const struct {
    const char* _Name;
    Op _Op;
    _SEQUENCE_octet _Key;
    bool _Trace;
    // Whether the operation makes any framework copy: a trace line copies the
    // object's name, a new history key goes into the record. Looking a key
    // up copies nothing, bare or composite.
    bool _Copies;
  } kCases[] = {
      {"Remove, record heads both chains", Op::kRemove, Uuid(3), false, false},
      {"Remove, record inside both chains", Op::kRemove, Composite(Uuid(1)), false, false},
      {"Remove, customer trace active", Op::kRemove, Uuid(3), true, true},
      {"UpdateHisto, record heads both chains", Op::kUpdateHisto, Uuid(3), false, true},
      {"UpdateHisto, record inside both chains", Op::kUpdateHisto, Uuid(1), false, true},
      {"Locate, live object", Op::kLocate, Composite(Uuid(1)), false, false},
      {"Locate, dead object heading its chains", Op::kLocateDead, Uuid(3), false, false},
      {"Locate, dead object inside its chains", Op::kLocateDead, Uuid(1), false, false},
  };
  const _SEQUENCE_octet histo = Composite(Uuid(50), Text("rev A"));
  const _SEQUENCE_octet newHisto = Composite(Uuid(51), Text("rev B"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c._Name);
    TraceOn trace(kCustomerTrace, c._Trace ? 1 : 0);
    FakeObject o1("o1"), o2("o2"), o3("o3");
    o1.WithPSName(kLongPSName);
    o3.WithPSName(kLongPSName);
    {
      // Uuid(1) and SameChainAs(Uuid(1)) share a UUID chain, all three share
      // the history chain; Uuid(3) and its same-chain twin were registered
      // last, so they head them.
      QELPDMTOSManager tos;
      ASSERT_EQ(tos.Append(Uuid(1), histo, o1.Unknown(), kLongType), S_OK);
      ASSERT_EQ(tos.Append(SameChainAs(Uuid(1)), histo, o2.Unknown(), kLongType), S_OK);
      ASSERT_EQ(tos.Append(Uuid(3), histo, o3.Unknown(), kLongType), S_OK);
      FakeObject& subject = Hex(c._Key) == Hex(Uuid(3)) ? o3 : o1;
      if (c._Op == Op::kLocateDead) subject.Kill();
      const long long freeCount = Inspector::FreeListLength(tos);

      int throws = 0;
      HRESULT status = E_FAIL;
      for (int n = 1;; ++n) {
        SCOPED_TRACE("copy " + std::to_string(n));
        ASSERT_LT(n, 100) << "the operation never succeeded";
        bool threw = false;
        _Traces.Clear();
        {
          CopyFault fault(n);
          try {
            QELBaseUnknown* found = nullptr;
            switch (c._Op) {
              case Op::kRemove:
                status = tos.Remove(c._Key);
                break;
              case Op::kUpdateHisto:
                status = tos.UpdateHisto(c._Key, newHisto);
                break;
              case Op::kLocate:
              case Op::kLocateDead:
                status = tos.Locate(c._Key, found);
                if (found) found->Release();
                break;
            }
          } catch (const std::bad_alloc&) {
            threw = true;
          }
        }
        if (!threw) break;
        ++throws;
        EXPECT_EQ(Inspector::CheckTable(tos), std::vector<std::string>());
        EXPECT_EQ(Inspector::FreeListLength(tos), freeCount);
        EXPECT_EQ(o1.RefCount(), 2);
        EXPECT_EQ(o2.RefCount(), 2);
        EXPECT_EQ(o3.RefCount(), 2);
        _SEQUENCE_octet stored;
        EXPECT_EQ(tos.GetHistoUuid(c._Key, stored), S_OK);
        EXPECT_EQ(Hex(stored), Hex(histo));
      }
      EXPECT_EQ(throws > 0, c._Copies) << throws << " faults thrown";

      // The call that went through did its work.
      const bool gone = c._Op == Op::kRemove || c._Op == Op::kLocateDead;
      EXPECT_EQ(status, c._Op == Op::kLocateDead ? S_FALSE : S_OK);
      EXPECT_EQ(subject.RefCount(), gone ? 1 : 2);
      EXPECT_EQ(Inspector::FreeListLength(tos), freeCount + (gone ? 1 : 0));
      _SEQUENCE_octet stored;
      EXPECT_EQ(tos.GetHistoUuid(c._Key, stored), gone ? E_FAIL : S_OK);
      if (c._Op == Op::kUpdateHisto) {
        EXPECT_EQ(Hex(stored), Hex(newHisto));
      }
      EXPECT_EQ(Inspector::CheckTable(tos), std::vector<std::string>());
      if (c._Trace) {
        EXPECT_EQ(_Traces.Text(kCustomerTrace),
                  std::string("Removing from TOS : ") + kLongPSName + "\n");
      }
      _Traces.Clear();
    }
  }
}

TEST_F(RegistrationFaultTest, QueriesThatThrowLeaveTheEntryRegistered) {
  const struct {
    const char* _Name;
    bool _Remove;  // else Locate
    bool _Trace;
  } kCases[] = {
      {"Locate: the liveness query throws", false, false},
      {"Remove: the name query for the customer line throws", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c._Name);
    TraceOn trace(kCustomerTrace, c._Trace ? 1 : 0);
    FakeObject& object = Object(c._Name);
    ASSERT_EQ(Tos().Append(Uuid(1), Uuid(50), object.Unknown(), "ArvexReference"), S_OK);
    object.ThrowOnQuery(1);
    QELBaseUnknown* found = nullptr;
    if (c._Remove) {
      EXPECT_THROW(Tos().Remove(Uuid(1)), std::bad_alloc);
    } else {
      EXPECT_THROW(Tos().Locate(Uuid(1), found), std::bad_alloc);
    }
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object.RefCount(), 2);
    EXPECT_TRUE(Registered(Uuid(1)));
    EXPECT_EQ(Inspector::CheckTable(Tos()), std::vector<std::string>());
    ASSERT_EQ(Tos().Remove(Uuid(1)), S_OK);
    EXPECT_EQ(object.RefCount(), 1);
  }
}

}  // namespace
