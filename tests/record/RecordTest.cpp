// The table record on its own: fresh, live and cleared states, the type codes,
// and the reference each state holds through copies and destruction.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Keys.h"
#include "KnownTypes.h"
#include "QELFrameworkFaults.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "RefCountFixture.h"

namespace {

using I = QELPDMTOSInspector;

class RecordTest : public RefCountFixture {
 protected:
  // Every observable field of a free record.
  static void ExpectFree(const QELPDMTOSRecord& iRecord, const char* iType) {
    EXPECT_EQ(iRecord.GetObject(), nullptr);
    EXPECT_EQ(iRecord.GetNextInUuidCell(), nullptr);
    EXPECT_EQ(iRecord.GetPrevInUuidCell(), nullptr);
    EXPECT_EQ(iRecord.GetNextInHistoUuidCell(), nullptr);
    EXPECT_EQ(iRecord.GetPrevInHistoUuidCell(), nullptr);
    EXPECT_EQ(I::Uuid(iRecord).length(), 0u);
    EXPECT_EQ(I::HistoUuid(iRecord).length(), 0u);
    EXPECT_STREQ(I::StoredType(iRecord).CastToCharPtr(), iType);
    EXPECT_STREQ(iRecord.GetType().ConvertToChar(), iType);
  }
};

TEST_F(RecordTest, FreshRecordIsFreeAndUndefined) {
  QELPDMTOSRecord r;
  ExpectFree(r, "UNDEF");
  r.Dump();
  ExpectFree(r, "UNDEF");
}

TEST_F(RecordTest, InitWithNullObjectChangesNothing) {
  FakeObject& a = Object("a");
  QELPDMTOSRecord fresh;
  EXPECT_EQ(I::Init(fresh, Uuid(1), Uuid(2), nullptr, "ArvexRoot"), E_INVALIDARG);
  ExpectFree(fresh, "UNDEF");

  QELPDMTOSRecord cleared;
  ASSERT_EQ(I::Init(cleared, Uuid(1), Uuid(2), a.Unknown(), "ArvexRoot"), S_OK);
  I::Clear(cleared);
  EXPECT_EQ(I::Init(cleared, Uuid(3), Uuid(4), nullptr, "ArvexRoot"), E_INVALIDARG);
  ExpectFree(cleared, "DELETED");
}

TEST_F(RecordTest, InitFillsTheRecordAndLeavesItsLinks) {
  FakeObject& a = Object("a");
  QELPDMTOSRecord neighbour;
  QELPDMTOSRecord r;
  I::SetPrevInHistoUuidCell(r, &neighbour);
  const _SEQUENCE_octet histo = Composite(Uuid(9), Text("doc"));
  ASSERT_EQ(I::Init(r, Uuid(1), histo, a.Unknown(), "ArvexInstance"), S_OK);
  EXPECT_EQ(r.GetObject(), a.Unknown());
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(a.Calls(), std::vector<std::string>{"AddRef"});
  EXPECT_TRUE(I::Uuid(r) == Uuid(1));
  EXPECT_TRUE(I::HistoUuid(r) == histo);
  EXPECT_STREQ(I::StoredType(r).CastToCharPtr(), "3");
  EXPECT_STREQ(r.GetType().ConvertToChar(), "ArvexInstance");
  EXPECT_EQ(r.GetPrevInHistoUuidCell(), &neighbour);
  EXPECT_EQ(r.GetNextInUuidCell(), nullptr);
  // 16-octet keys and a coded type cost no heap memory.
  EXPECT_FALSE(I::Uuid(r).IsOnHeap());
}

TEST_F(RecordTest, ClearReleasesOnceAndASecondClearReleasesNothing) {
  FakeObject& a = Object("a");
  QELPDMTOSRecord other;
  QELPDMTOSRecord r;
  ASSERT_EQ(I::Init(r, Uuid(1), Uuid(2), a.Unknown(), "ArvexRoot"), S_OK);
  I::SetNextInUuidCell(r, &other);
  I::SetPrevInUuidCell(r, &other);
  I::SetNextInHistoUuidCell(r, &other);
  I::SetPrevInHistoUuidCell(r, &other);
  I::Clear(r);
  ExpectFree(r, "DELETED");
  EXPECT_EQ(a.RefCount(), 1);
  I::Clear(r);
  ExpectFree(r, "DELETED");
  EXPECT_EQ(a.Calls(), (std::vector<std::string>{"AddRef", "Release"}));
}

// The class is exported with its layout: code built against it finds the
// fields where the data model puts them, in its order.
TEST_F(RecordTest, FieldsLieInTheDataModelsOrder) {
  const char* const kOrder[] = {"_Object",
                                "_PrevInUuidCell",
                                "_NextInUuidCell",
                                "_PrevInHistoUuidCell",
                                "_NextInHistoUuidCell",
                                "_Type",
                                "_Uuid",
                                "_HistoUuid"};
  std::size_t previous = 0;
  for (const char* field : kOrder) {
    SCOPED_TRACE(field);
    const std::size_t at = I::RecordFieldOffset(field);
    ASSERT_NE(at, std::string::npos);
    if (field == kOrder[0]) {
      EXPECT_EQ(at, 0u);
    } else {
      EXPECT_GT(at, previous);
    }
    previous = at;
  }
  EXPECT_LT(previous, sizeof(QELPDMTOSRecord));
}

// The manager is exported with its layout too: code built against the
// headers of 1.0 allocates managers (on the stack, as members) of the data
// model's size, an int and four pointers, and the library must write no
// further. The indexes beside the chains live elsewhere.
TEST(ManagerLayoutTest, FiveFieldsOfTheDataModelAndNothingMore) {
  struct DataModel {
    int hashSize;
    void* firstInUuidCell;
    void* firstInHistoUuidCell;
    void* firstBucket;
    void* firstFreeRecord;
  };
  const I::ManagerOffsets at = I::ManagerFieldOffsets();
  EXPECT_EQ(sizeof(QELPDMTOSManager), sizeof(DataModel));
  EXPECT_EQ(alignof(QELPDMTOSManager), alignof(DataModel));
  EXPECT_EQ(at._HashSize, offsetof(DataModel, hashSize));
  EXPECT_EQ(at._FirstInUuidCell, offsetof(DataModel, firstInUuidCell));
  EXPECT_EQ(at._FirstInHistoUuidCell, offsetof(DataModel, firstInHistoUuidCell));
  EXPECT_EQ(at._FirstBucket, offsetof(DataModel, firstBucket));
  EXPECT_EQ(at._FirstFreeRecord, offsetof(DataModel, firstFreeRecord));
}

TEST_F(RecordTest, EachSetterWritesOnlyItsOwnLink) {
  typedef void (*Setter)(QELPDMTOSRecord&, QELPDMTOSRecord*);
  const struct {
    const char* name;
    Setter set;
    int link;  // 0 next UUID, 1 prev UUID, 2 next history, 3 prev history
  } kCases[] = {
      {"next in UUID chain", &I::SetNextInUuidCell, 0},
      {"previous in UUID chain", &I::SetPrevInUuidCell, 1},
      {"next in history chain", &I::SetNextInHistoUuidCell, 2},
      {"previous in history chain", &I::SetPrevInHistoUuidCell, 3},
  };
  QELPDMTOSRecord target;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QELPDMTOSRecord r;
    c.set(r, &target);
    const QELPDMTOSRecord* links[4] = {r.GetNextInUuidCell(), r.GetPrevInUuidCell(),
                                       r.GetNextInHistoUuidCell(), r.GetPrevInHistoUuidCell()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(links[i], i == c.link ? &target : nullptr) << i;
  }
}

// The record's codes are the test-only list's, both ways; CompressType, which
// no operation calls (Init codes the name before storing it), agrees with Init.
TEST_F(RecordTest, TypeCodesBothWays) {
  struct Case {
    std::string given;
    std::string stored;
    std::string read;
  };
  std::vector<Case> cases;
  for (const KnownTypeCode& t : kKnownTypes) {
    cases.push_back({t.name_, t.code_, t.name_});
    // A code given as the type is stored as is and read back expanded.
    cases.push_back({t.code_, t.code_, t.name_});
  }
  // Near misses: kept and read back unchanged.
  for (const char* kept :
       {"arvexreference", "ARVEXROOT", "ArvexRoot ", " ArvexRoot", "ArvexReferenceX", "ArvexR",
        "PUBLICATION", "a", "1 ", "E", "0", "", "UNDEF",
        "Pi\xC3\xA8"
        "ce"}) {
    cases.push_back({kept, kept, kept});
  }
  FakeObject& a = Object("a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    QELPDMTOSRecord r;
    ASSERT_EQ(I::Init(r, Uuid(1), Uuid(2), a.Unknown(), c.given.c_str()), S_OK);
    EXPECT_EQ(I::StoredType(r).CastToCharPtr(), c.stored);
    EXPECT_EQ(r.GetType().ConvertToChar(), c.read);
    I::SetStoredType(r, c.given.c_str());
    I::CompressType(r);
    EXPECT_EQ(I::StoredType(r).CastToCharPtr(), c.stored) << "CompressType";
    I::CompressType(r);
    EXPECT_EQ(I::StoredType(r).CastToCharPtr(), c.stored) << "CompressType twice";
  }
}

TEST_F(RecordTest, CopyHoldsAReferenceOfItsOwn) {
  FakeObject& a = Object("a");
  QELPDMTOSRecord neighbour;
  QELPDMTOSRecord r;
  ASSERT_EQ(I::Init(r, Uuid(1), ::Run(40), a.Unknown(), "ArvexGCO"), S_OK);
  I::SetNextInHistoUuidCell(r, &neighbour);
  {
    QELPDMTOSRecord copy(r);
    EXPECT_EQ(a.RefCount(), 3);
    EXPECT_EQ(copy.GetObject(), a.Unknown());
    EXPECT_EQ(copy.GetNextInHistoUuidCell(), &neighbour);
    EXPECT_TRUE(I::Uuid(copy) == Uuid(1));
    EXPECT_TRUE(I::HistoUuid(copy) == ::Run(40));
    EXPECT_STREQ(I::StoredType(copy).CastToCharPtr(), "5");
  }
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(r.GetObject(), a.Unknown());

  QELPDMTOSRecord freeRecord;
  QELPDMTOSRecord freeCopy(freeRecord);
  ExpectFree(freeCopy, "UNDEF");
}

TEST_F(RecordTest, AssignmentTakesTheNewReferenceBeforeReleasingTheOld) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  QELPDMTOSRecord ra, rb, ra2;
  ASSERT_EQ(I::Init(ra, Uuid(1), Uuid(11), a.Unknown(), "ArvexAR"), S_OK);
  ASSERT_EQ(I::Init(rb, Uuid(2), Uuid(12), b.Unknown(), "custom type"), S_OK);
  ASSERT_EQ(I::Init(ra2, Uuid(3), Uuid(13), a.Unknown(), "ArvexAR"), S_OK);

  ra = rb;
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(b.RefCount(), 3);
  EXPECT_TRUE(I::Uuid(ra) == Uuid(2));
  EXPECT_STREQ(ra.GetType().ConvertToChar(), "custom type");

  const QELPDMTOSRecord& self = rb;
  b.ClearCalls();
  rb = self;
  EXPECT_EQ(b.RefCount(), 3);
  EXPECT_TRUE(I::Uuid(rb) == Uuid(2));
  EXPECT_TRUE(b.Calls().empty());

  // Two records of one object: the reference is taken before one is given back.
  a.ClearCalls();
  QELPDMTOSRecord rc;
  ASSERT_EQ(I::Init(rc, Uuid(4), Uuid(14), a.Unknown(), "ArvexAR"), S_OK);
  a.ClearCalls();
  ra2 = rc;
  EXPECT_EQ(a.Calls(), (std::vector<std::string>{"AddRef", "Release"}));
  EXPECT_EQ(a.RefCount(), 3);

  QELPDMTOSRecord freeRecord;
  ra2 = freeRecord;
  ExpectFree(ra2, "UNDEF");
  EXPECT_EQ(a.RefCount(), 2);

  // Into a record that holds none: a reference is taken, none released.
  b.ClearCalls();
  ra2 = rb;
  EXPECT_EQ(ra2.GetObject(), b.Unknown());
  EXPECT_EQ(b.Calls(), std::vector<std::string>{"AddRef"});
  EXPECT_EQ(b.RefCount(), 4);
  EXPECT_TRUE(I::Uuid(ra2) == Uuid(2));
}

TEST_F(RecordTest, FailedCopyLeavesReferencesAndTargetAsTheyWere) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  QELPDMTOSRecord source, target;
  ASSERT_EQ(I::Init(source, Uuid(1), ::Run(40), a.Unknown(), "ArvexRoot"), S_OK);
  ASSERT_EQ(I::Init(target, Uuid(2), Uuid(3), b.Unknown(), "ArvexRoot"), S_OK);
  for (int nth : {1, 2}) {  // the UUID key copy, then the history key copy
    SCOPED_TRACE(nth);
    QELFrameworkFaults::ArmCopyFault(nth);
    EXPECT_THROW(target = source, std::bad_alloc);
    QELFrameworkFaults::ArmCopyFault(nth);
    EXPECT_THROW(QELPDMTOSRecord copy(source), std::bad_alloc);
    QELFrameworkFaults::ArmCopyFault(0);
    EXPECT_EQ(target.GetObject(), b.Unknown());
    EXPECT_TRUE(I::Uuid(target) == Uuid(2));
    EXPECT_EQ(a.RefCount(), 2);
    EXPECT_EQ(b.RefCount(), 2);
  }
}

// Every copy an assignment makes may throw, whichever it is: each is armed in
// turn until one assignment goes through, and after each throw both objects
// keep their counts and the target its object and key.
TEST_F(RecordTest, AssignmentThatThrowsAtAnyCopyMovesNoReference) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  QELPDMTOSRecord source, target;
  ASSERT_EQ(I::Init(source, Uuid(1), ::Run(40), a.Unknown(), "ArvexRoot"), S_OK);
  ASSERT_EQ(I::Init(target, Uuid(2), Uuid(3), b.Unknown(), "ArvexRoot"), S_OK);
  bool assigned = false;
  for (int nth = 1; !assigned && nth < 16; ++nth) {
    SCOPED_TRACE(nth);
    QELFrameworkFaults::ArmCopyFault(nth);
    try {
      target = source;
      assigned = true;
    } catch (const std::bad_alloc&) {
      QELFrameworkFaults::ArmCopyFault(0);
      EXPECT_EQ(target.GetObject(), b.Unknown());
      EXPECT_EQ(a.RefCount(), 2);
      EXPECT_EQ(b.RefCount(), 2);
    }
    QELFrameworkFaults::ArmCopyFault(0);
  }
  ASSERT_TRUE(assigned);
  EXPECT_EQ(target.GetObject(), a.Unknown());
  EXPECT_EQ(a.RefCount(), 3);
  EXPECT_EQ(b.RefCount(), 1);
}

TEST_F(RecordTest, DestroyingReleasesOnlyALiveRecordsObject) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  {
    QELPDMTOSRecord live;
    ASSERT_EQ(I::Init(live, Uuid(1), Uuid(2), a.Unknown(), "ArvexRoot"), S_OK);
    QELPDMTOSRecord cleared;
    ASSERT_EQ(I::Init(cleared, Uuid(3), Uuid(4), b.Unknown(), "ArvexRoot"), S_OK);
    I::Clear(cleared);
    a.ClearCalls();
    b.ClearCalls();
  }
  EXPECT_EQ(a.Calls(), std::vector<std::string>{"Release"});
  EXPECT_TRUE(b.Calls().empty());
}

}  // namespace
