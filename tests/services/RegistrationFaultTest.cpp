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
#include "TableFindings.h"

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
    EXPECT_EQ(TableFindings(Tos()), std::vector<std::string>());
    BasicTableFixture::TearDown();
  }

  // What a failed call must leave as it was.
  struct Snapshot {
    Record* freeHead_;
    long long freeCount_;
    std::string freeHeadType_;
    int buckets_;
  };
  Snapshot Take() {
    Record* head = Inspector::FirstFreeRecord(Tos());
    return {head, Inspector::FreeListLength(Tos()),
            head ? Inspector::StoredType(*head).CastToCharPtr() : "",
            Inspector::BucketCount(Tos())};
  }
  void ExpectUnchanged(const Snapshot& iBefore) {
    const Snapshot now = Take();
    EXPECT_EQ(now.freeHead_, iBefore.freeHead_) << "the record taken is back at the head";
    EXPECT_EQ(now.freeCount_, iBefore.freeCount_);
    EXPECT_EQ(now.freeHeadType_, iBefore.freeHeadType_);
    EXPECT_EQ(now.buckets_, iBefore.buckets_);
    EXPECT_EQ(TableFindings(Tos()), std::vector<std::string>());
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
    const char* name_;
    _SEQUENCE_octet _Uuid;
    _SEQUENCE_octet histo_;
    bool trace_;
  } kCases[] = {
      {"bare keys", Uuid(1), Uuid(50), false},
      {"composite keys", Composite(Uuid(1)), Composite(Uuid(50), Text("rev A")), false},
      {"long composite UUID key", Composite(Uuid(1), ::Run(40)), Uuid(50), false},
      {"customer trace active", Uuid(1), Composite(Uuid(50)), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    TraceOn trace(kCustomerTrace, c.trace_ ? 1 : 0);
    FakeObject& object = Object(c.name_);
    object.WithPSName(kLongPSName);
    // A bucket exists and the head of its free list is known.
    FakeObject& settled = Object("settled");
    ASSERT_EQ(Tos().Append(Uuid(2), Uuid(50), settled.Unknown(), "ArvexReference"), S_OK);
    ASSERT_EQ(Tos().Remove(Uuid(2)), S_OK);
    ASSERT_EQ(Tos().Append(Uuid(3), Uuid(50), settled.Unknown(), "ArvexReference"), S_OK);
    traces_.Clear();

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
          EXPECT_EQ(Tos().Append(c._Uuid, c.histo_, object.Unknown(), kLongType), S_OK);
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
      EXPECT_EQ(traces_.Text(kCustomerTrace), "") << "nothing said of an entry never made";
    }
    // Both key copies and the type, and with the trace the name, throw after
    // the record was taken; hashing the keys copies nothing.
    EXPECT_GE(throws, 3);
    EXPECT_GE(throwsHoldingTheObject, c.trace_ ? 2 : 1);

    // The failures left nothing behind: the last attempt registered.
    EXPECT_EQ(object.RefCount(), 2);
    EXPECT_TRUE(Registered(c._Uuid));
    EXPECT_EQ(HistoOf(c._Uuid), Hex(c.histo_));
    EXPECT_EQ(traces_.Text(kCustomerTrace),
              c.trace_ ? std::string("Added in TOS : ") + kLongPSName + "\n" : "");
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
  traces_.Clear();

  object.ThrowOnQuery(1);
  EXPECT_THROW(Tos().Append(Uuid(1), Uuid(50), object.Unknown(), "ArvexReference"), std::bad_alloc);
  ExpectUnchanged(before);
  EXPECT_EQ(object.RefCount(), 1);
  EXPECT_FALSE(Registered(Uuid(1)));
  EXPECT_EQ(traces_.Text(kCustomerTrace), "");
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
    const char* name_;
    Op op_;
    _SEQUENCE_octet key_;
    bool trace_;
    // Whether the operation makes any framework copy: a trace line copies the
    // object's name, a new history key goes into the record. Looking a key
    // up copies nothing, bare or composite.
    bool copies_;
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
    SCOPED_TRACE(c.name_);
    TraceOn trace(kCustomerTrace, c.trace_ ? 1 : 0);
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
      FakeObject& subject = Hex(c.key_) == Hex(Uuid(3)) ? o3 : o1;
      if (c.op_ == Op::kLocateDead) subject.Kill();
      const long long freeCount = Inspector::FreeListLength(tos);

      int throws = 0;
      HRESULT status = E_FAIL;
      for (int n = 1;; ++n) {
        SCOPED_TRACE("copy " + std::to_string(n));
        ASSERT_LT(n, 100) << "the operation never succeeded";
        bool threw = false;
        traces_.Clear();
        {
          CopyFault fault(n);
          try {
            QELBaseUnknown* found = nullptr;
            switch (c.op_) {
              case Op::kRemove:
                status = tos.Remove(c.key_);
                break;
              case Op::kUpdateHisto:
                status = tos.UpdateHisto(c.key_, newHisto);
                break;
              case Op::kLocate:
              case Op::kLocateDead:
                status = tos.Locate(c.key_, found);
                if (found) found->Release();
                break;
            }
          } catch (const std::bad_alloc&) {
            threw = true;
          }
        }
        if (!threw) break;
        ++throws;
        EXPECT_EQ(TableFindings(tos), std::vector<std::string>());
        EXPECT_EQ(Inspector::FreeListLength(tos), freeCount);
        EXPECT_EQ(o1.RefCount(), 2);
        EXPECT_EQ(o2.RefCount(), 2);
        EXPECT_EQ(o3.RefCount(), 2);
        _SEQUENCE_octet stored;
        EXPECT_EQ(tos.GetHistoUuid(c.key_, stored), S_OK);
        EXPECT_EQ(Hex(stored), Hex(histo));
      }
      EXPECT_EQ(throws > 0, c.copies_) << throws << " faults thrown";

      // The call that went through did its work.
      const bool gone = c.op_ == Op::kRemove || c.op_ == Op::kLocateDead;
      EXPECT_EQ(status, c.op_ == Op::kLocateDead ? S_FALSE : S_OK);
      EXPECT_EQ(subject.RefCount(), gone ? 1 : 2);
      EXPECT_EQ(Inspector::FreeListLength(tos), freeCount + (gone ? 1 : 0));
      _SEQUENCE_octet stored;
      EXPECT_EQ(tos.GetHistoUuid(c.key_, stored), gone ? E_FAIL : S_OK);
      if (c.op_ == Op::kUpdateHisto) {
        EXPECT_EQ(Hex(stored), Hex(newHisto));
      }
      EXPECT_EQ(TableFindings(tos), std::vector<std::string>());
      if (c.trace_) {
        EXPECT_EQ(traces_.Text(kCustomerTrace),
                  std::string("Removing from TOS : ") + kLongPSName + "\n");
      }
      traces_.Clear();
    }
  }
}

TEST_F(RegistrationFaultTest, QueriesThatThrowLeaveTheEntryRegistered) {
  const struct {
    const char* name_;
    bool remove_;  // else Locate
    bool trace_;
  } kCases[] = {
      {"Locate: the liveness query throws", false, false},
      {"Remove: the name query for the customer line throws", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    TraceOn trace(kCustomerTrace, c.trace_ ? 1 : 0);
    FakeObject& object = Object(c.name_);
    ASSERT_EQ(Tos().Append(Uuid(1), Uuid(50), object.Unknown(), "ArvexReference"), S_OK);
    object.ThrowOnQuery(1);
    QELBaseUnknown* found = nullptr;
    if (c.remove_) {
      EXPECT_THROW(Tos().Remove(Uuid(1)), std::bad_alloc);
    } else {
      EXPECT_THROW(Tos().Locate(Uuid(1), found), std::bad_alloc);
    }
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object.RefCount(), 2);
    EXPECT_TRUE(Registered(Uuid(1)));
    EXPECT_EQ(TableFindings(Tos()), std::vector<std::string>());
    ASSERT_EQ(Tos().Remove(Uuid(1)), S_OK);
    EXPECT_EQ(object.RefCount(), 1);
  }
}

}  // namespace
