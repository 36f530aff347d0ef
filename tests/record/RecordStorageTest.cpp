// The manager's record storage: buckets and their serial numbers, the free
// list, the enumeration of records, the lookup of a record by its address,
// and what the manager's construction and destruction do to them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

using I = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;
// Also the hash size of a new manager. A bucket takes its record count from the hash size, which
// is why setting that size to 0 further down leaves no bucket to be had.
constexpr int kBucketSize = 10000;

class RecordStorageTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  // Takes n records from the free list, in the order they are handed out.
  std::vector<Record*> Take(QELPDMTOSManager& ioM, int iCount) {
    std::vector<Record*> taken;
    // EXPECT rather than ASSERT, since an ASSERT cannot return from a function with a result. A
    // failed take leaves a null in the vector, so positions still match the order of the calls.
    for (int i = 0; i < iCount; ++i) {
      Record* r = nullptr;
      EXPECT_EQ(I::GetNextFreeRecord(ioM, r), S_OK);
      taken.push_back(r);
    }
    return taken;
  }
  // Makes a taken record live by giving it an object and a reference to it. The two keys are the
  // same for all records filled here, so the tests tell records apart by address. A failed ASSERT
  // leaves this helper but not the test that called it.
  static void Fill(Record* ioRecord, QELBaseUnknown* iObject) {
    ASSERT_EQ(I::Init(*ioRecord, Uuid(7), Uuid(8), iObject, "ArvexRoot"), S_OK);
  }
  // Every record a walk returns, from a fresh cursor to the end.
  static std::vector<Record*> Walk(const QELPDMTOSManager& iM, unsigned char iWithEmpty) {
    std::vector<Record*> seen;
    QELPDMTOSBucket* bucket = nullptr;
    int index = -5;  // ignored when the bucket is null
    while (Record* r = I::GetNextTOSRecord(iM, bucket, index, iWithEmpty)) {
      seen.push_back(r);
      // The cursor stays in the bucket of the record just returned, with the index one past it:
      // after record 9999 the index is 10000 and the bucket has not changed yet.
      EXPECT_EQ(&bucket->_Records[index - 1], r) << "cursor not just after the record";
      // The largest walk here covers two buckets, 20000 records. Past 30000 the walk is going
      // round in circles; leaving it then also fails the two checks below, because the cursor is
      // still set.
      if (seen.size() > 3u * kBucketSize) break;
    }
    // The end of a walk puts the cursor back to null and 0, the state a fresh walk starts from.
    EXPECT_EQ(bucket, nullptr);
    EXPECT_EQ(index, 0);
    return seen;
  }
  static Record* At(QELPDMTOSBucket* iBucket, int iIndex) { return &iBucket->_Records[iIndex]; }
};

TEST_F(RecordStorageTest, NewManagerIsEmpty) {
  EXPECT_EQ(I::HashSize(Tos()), kBucketSize);
  for (int h = 0; h < kBucketSize; ++h) {
    ASSERT_EQ(I::UuidHeads(Tos())[h], nullptr) << h;
    ASSERT_EQ(I::HistoHeads(Tos())[h], nullptr) << h;
  }
  EXPECT_EQ(I::FirstBucket(Tos()), nullptr);
  EXPECT_EQ(I::FirstFreeRecord(Tos()), nullptr);
  // Even a walk that includes empty records finds nothing, as no bucket exists until a record is
  // first asked for.
  EXPECT_TRUE(Walk(Tos(), 1).empty());

  QELPDMTOSManager other;
  // Head arrays belong to one manager, and its two arrays are distinct: sharing either would mix
  // the chains of different tables or of different keys.
  EXPECT_NE(I::UuidHeads(other), I::UuidHeads(Tos()));
  EXPECT_NE(I::UuidHeads(other), I::HistoHeads(other));
}

// A new bucket's records are one run on the UUID links, first to last, the
// first with no previous record and the last with no next.
TEST_F(RecordStorageTest, NewBucketIsOneRunLinkedBothWays) {
  ASSERT_EQ(I::AddBucket(Tos()), S_OK);
  QELPDMTOSBucket* bucket = I::FirstBucket(Tos());
  // The free list uses the same UUID links as the hash cells, so the new bucket's run becomes the
  // list just by pointing its head at record 0.
  ASSERT_EQ(I::FirstFreeRecord(Tos()), At(bucket, 0));
  for (int i = 0; i < kBucketSize; ++i) {
    ASSERT_EQ(At(bucket, i)->GetPrevInUuidCell(), i > 0 ? At(bucket, i - 1) : nullptr) << i;
    ASSERT_EQ(At(bucket, i)->GetNextInUuidCell(), i + 1 < kBucketSize ? At(bucket, i + 1) : nullptr)
        << i;
  }
}

TEST_F(RecordStorageTest, RecordsLeaveABucketInIndexOrderThenANewBucketHeadsTheList) {
  const std::vector<Record*> first = Take(Tos(), 1);
  QELPDMTOSBucket* older = I::FirstBucket(Tos());
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->_Size, kBucketSize);
  EXPECT_EQ(older->_Next, nullptr);
  EXPECT_EQ(first[0], At(older, 0));
  // Record 1 followed it on the free list; taking the record must cut that link, or it would drag
  // the free list into the hash cell it joins next.
  EXPECT_EQ(first[0]->GetNextInUuidCell(), nullptr);
  EXPECT_EQ(first[0]->GetPrevInUuidCell(), nullptr);

  // The rest of the free list is records 1 .. 9999 in order.
  int i = 1;
  for (Record* r = I::FirstFreeRecord(Tos()); r; r = r->GetNextInUuidCell(), ++i) {
    // Stops a list that is too long or circular before the index leaves the bucket.
    ASSERT_LT(i, kBucketSize);
    ASSERT_EQ(r, At(older, i));
    ASSERT_EQ(r->GetObject(), nullptr);
  }
  EXPECT_EQ(i, kBucketSize);

  // Takes the last 9999 records. Emptying the list does not add a bucket by itself; that waits for
  // the next request, as the count of 1 below shows.
  const std::vector<Record*> rest = Take(Tos(), kBucketSize - 1);
  EXPECT_EQ(rest.back(), At(older, kBucketSize - 1));
  // Taken records keep no link of the free list, in either direction.
  for (Record* r : {rest.front(), rest.back()}) {
    EXPECT_EQ(r->GetPrevInUuidCell(), nullptr);
    EXPECT_EQ(r->GetNextInUuidCell(), nullptr);
  }
  EXPECT_EQ(I::FirstFreeRecord(Tos()), nullptr);
  EXPECT_EQ(I::BucketCount(Tos()), 1);

  const std::vector<Record*> next = Take(Tos(), 1);
  QELPDMTOSBucket* newer = I::FirstBucket(Tos());
  EXPECT_NE(newer, older);
  EXPECT_EQ(newer->_Next, older);
  EXPECT_EQ(next[0], At(newer, 0));
  EXPECT_EQ(I::FreeListLength(Tos()), kBucketSize - 1);
}

TEST_F(RecordStorageTest, PushedRecordsComeBackLastInFirstOut) {
  const std::vector<Record*> r = Take(Tos(), 3);
  Record* head = I::FirstFreeRecord(Tos());  // record 3
  // A copy, because the push sets the caller's pointer to null and r[1] is still needed for the
  // comparisons.
  Record* p = r[1];
  ASSERT_EQ(I::AddRecordToFreeList(Tos(), p), S_OK);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(I::FirstFreeRecord(Tos()), r[1]);
  EXPECT_EQ(r[1]->GetNextInUuidCell(), head);
  EXPECT_EQ(head->GetPrevInUuidCell(), r[1]);
  p = r[0];
  ASSERT_EQ(I::AddRecordToFreeList(Tos(), p), S_OK);

  // Records 0, 1 and 2 were taken, then 1 and 0 pushed, so the list now runs 0, 1, 3, 4 and so on.
  // Record 2 is still out and does not come back.
  const std::vector<Record*> again = Take(Tos(), 3);
  EXPECT_EQ(again, (std::vector<Record*>{r[0], r[1], head}));
  EXPECT_EQ(I::BucketCount(Tos()), 1);
}

TEST_F(RecordStorageTest, PushingNullIsRefusedAndChangesNothing) {
  Take(Tos(), 1);
  Record* head = I::FirstFreeRecord(Tos());
  Record* none = nullptr;
  EXPECT_EQ(I::AddRecordToFreeList(Tos(), none), E_INVALIDARG);
  EXPECT_EQ(I::FirstFreeRecord(Tos()), head);
  EXPECT_EQ(I::FreeListLength(Tos()), kBucketSize - 1);
}

TEST_F(RecordStorageTest, BucketOfNoRecordsIsReportedAndGivesOutOfMemory) {
  for (int size : {0, -1}) {
    SCOPED_TRACE(size);
    QELPDMTOSManager m;
    I::SetHashSize(m, size);
    // A copy of the value, compared at the end: a bucket that could not be made must not use up a
    // serial number.
    const std::uint16_t counter = I::BucketCounterRef();
    log_.Clear();
    // A non-null value that is compared but not dereferenced. It shows that a failed request
    // leaves the caller's pointer untouched, which a null could not prove.
    Record* sentinel = reinterpret_cast<Record*>(std::uintptr_t{8});
    Record* r = sentinel;
    EXPECT_EQ(I::GetNextFreeRecord(m, r), E_OUTOFMEMORY);
    EXPECT_EQ(r, sentinel);
    EXPECT_EQ(I::AddBucket(m), E_OUTOFMEMORY);
    // One entry for each of the two calls: the request for a record reports the failure through
    // its own attempt to add a bucket.
    EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"Null Length  Alloc in Bucket",
                                                        "Null Length  Alloc in Bucket"}));
    EXPECT_EQ(I::FirstBucket(m), nullptr);
    EXPECT_EQ(I::FirstFreeRecord(m), nullptr);
    EXPECT_EQ(I::BucketCounterRef(), counter);
  }
}

// The counter is unsigned and 16 bits wide, while the id is its signed reading, taken before the
// increment. From 32766 the third bucket gets 32768, read as -32768; from 65534 the ids are -2 and
// -1, then the counter wraps to 0.
TEST_F(RecordStorageTest, BucketIdsFollowOneCounterAcrossManagersAndWrap) {
  const struct {
    std::uint16_t start;
    std::int16_t ids[4];  // m1, m2, m1, m2
  } kCases[] = {
      {32766, {32766, 32767, -32768, -32767}},
      {65534, {-2, -1, 0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.start);
    I::BucketCounterRef() = c.start;
    QELPDMTOSManager m1, m2;
    QELPDMTOSManager* order[4] = {&m1, &m2, &m1, &m2};
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(I::AddBucket(*order[i]), S_OK);
      EXPECT_EQ(I::FirstBucket(*order[i])->_Id, c.ids[i]) << i;
    }
    // The cast wraps as the counter does: 65534 + 4 is 65538, which leaves 2.
    EXPECT_EQ(I::BucketCounterRef(), static_cast<std::uint16_t>(c.start + 4));
    EXPECT_EQ(I::BucketCount(m1), 2);
    EXPECT_EQ(I::BucketCount(m2), 2);
  }
}

TEST_F(RecordStorageTest, WalkOverOneBucketWithAndWithoutEmptyRecords) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  // Record 1 is taken but not filled. Having no object, it counts as empty for the walk, just like
  // the records still on the free list.
  const std::vector<Record*> r = Take(Tos(), 3);
  QELPDMTOSBucket* bucket = I::FirstBucket(Tos());
  Fill(r[0], a.Unknown());
  Fill(r[2], b.Unknown());

  const std::vector<Record*> all = Walk(Tos(), 1);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kBucketSize));
  for (int i = 0; i < kBucketSize; ++i) ASSERT_EQ(all[i], At(bucket, i)) << i;
  EXPECT_EQ(Walk(Tos(), 0), (std::vector<Record*>{r[0], r[2]}));

  // A walk that has ended starts over at the first bucket.
  QELPDMTOSBucket* cursor = nullptr;
  int index = 0;
  int returned = 0;
  while (I::GetNextTOSRecord(Tos(), cursor, index, 0)) ++returned;
  EXPECT_EQ(returned, 2);
  // The null that ended the loop also reset the cursor, so one more call begins again at record 0.
  // A caller must stop at the first null.
  EXPECT_EQ(I::GetNextTOSRecord(Tos(), cursor, index, 0), r[0]);
  EXPECT_EQ(cursor, bucket);
  EXPECT_EQ(index, 1);
}

TEST_F(RecordStorageTest, WalkOverTwoBucketsGoesNewestFirst) {
  FakeObject& a = Object("a");
  // Takes 0 to 9999 come from the older bucket and 10000 and 10001 are records 0 and 1 of the
  // newer one, so the two buckets are walked in the opposite order to that in which they were
  // filled.
  const std::vector<Record*> r = Take(Tos(), kBucketSize + 2);
  QELPDMTOSBucket* newer = I::FirstBucket(Tos());
  QELPDMTOSBucket* older = newer->_Next;
  for (Record* live : {r[0], r[kBucketSize - 1], r[kBucketSize], r[kBucketSize + 1]})
    Fill(live, a.Unknown());

  EXPECT_EQ(Walk(Tos(), 0), (std::vector<Record*>{At(newer, 0), At(newer, 1), At(older, 0),
                                                  At(older, kBucketSize - 1)}));
  const std::vector<Record*> all = Walk(Tos(), 1);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(2 * kBucketSize));
  EXPECT_EQ(all[0], At(newer, 0));
  EXPECT_EQ(all[kBucketSize - 1], At(newer, kBucketSize - 1));
  EXPECT_EQ(all[kBucketSize], At(older, 0));
  EXPECT_EQ(all.back(), At(older, kBucketSize - 1));
}

TEST_F(RecordStorageTest, FreeingEachRecordAsItIsReturnedVisitsEveryLiveRecordOnce) {
  std::vector<FakeObject*> objects;
  const std::vector<Record*> r = Take(Tos(), kBucketSize + 5);
  // Both ends of the older bucket, neighbours, and gaps. Indices from 10000 on fall in the newer
  // bucket: 10003 is its record 3.
  const std::vector<int> liveAt = {
      0, 1, 2, 500, kBucketSize - 1, kBucketSize, kBucketSize + 3, kBucketSize + 4};
  for (int i : liveAt) {
    objects.push_back(&Object("o" + std::to_string(i)));
    Fill(r[i], objects.back()->Unknown());
  }

  std::vector<Record*> visited;
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  while (Record* live = I::GetNextTOSRecord(Tos(), bucket, index, 0)) {
    // Ends the test if a freed record is returned again, instead of looping on it.
    ASSERT_LT(visited.size(), liveAt.size());
    // Noted before the push, which sets the pointer to null. The push also rewrites the record's
    // UUID links; the walk is not disturbed because it advances by bucket and index, not by those
    // links.
    visited.push_back(live);
    I::Clear(*live);
    ASSERT_EQ(I::AddRecordToFreeList(Tos(), live), S_OK);
  }
  EXPECT_EQ(visited, (std::vector<Record*>{r[kBucketSize], r[kBucketSize + 3], r[kBucketSize + 4],
                                           r[0], r[1], r[2], r[500], r[kBucketSize - 1]}));
  for (FakeObject* o : objects) EXPECT_EQ(o->RefCount(), 1) << o->Name();
  EXPECT_TRUE(Walk(Tos(), 0).empty());
}

// The bucket index counts from the head of the bucket list. An address inside a record still
// yields both indices, but with E_FAIL; an address in no bucket yields the number of buckets
// searched, here 2, and leaves the record index unwritten.
TEST_F(RecordStorageTest, ComputeIndexPlacesRecordStartsAndRefusesEverythingElse) {
  Take(Tos(), kBucketSize + 1);
  QELPDMTOSBucket* newer = I::FirstBucket(Tos());
  QELPDMTOSBucket* older = newer->_Next;
  // Works on integers, so that addresses outside the array can be formed without pointer
  // arithmetic that C++ leaves undefined. Record 0 with octet -1 wraps in the unsigned sum and
  // lands one octet before the array.
  const auto address = [](QELPDMTOSBucket* iBucket, long long iRecord, long long iOctet) {
    return reinterpret_cast<std::uintptr_t>(iBucket->_Records) +
           static_cast<std::uintptr_t>(iRecord * static_cast<long long>(sizeof(Record)) + iOctet);
  };
  const auto inBucket = [](QELPDMTOSBucket* iBucket, std::uintptr_t iAddress) {
    const auto first = reinterpret_cast<std::uintptr_t>(iBucket->_Records);
    return iAddress >= first && iAddress < first + kBucketSize * sizeof(Record);
  };
  QELPDMTOSRecord outsider;
  constexpr long long kUnwritten = -99;
  const struct {
    const char* name;
    std::uintptr_t address;
    HRESULT status;
    int bucketIndex;
    long long recordIndex;
  } kCases[] = {
      {"record 5 of the first bucket", address(newer, 5, 0), S_OK, 0, 5},
      {"record 0 of the next bucket", address(older, 0, 0), S_OK, 1, 0},
      {"last record", address(older, kBucketSize - 1, 0), S_OK, 1, kBucketSize - 1},
      {"inside record 7", address(newer, 7, 1), E_FAIL, 0, 7},
      {"last octet of record 7", address(older, 7, sizeof(Record) - 1), E_FAIL, 1, 7},
      {"just past the first bucket", address(newer, kBucketSize, 0), E_FAIL, 2, kUnwritten},
      {"just past the next bucket", address(older, kBucketSize, 0), E_FAIL, 2, kUnwritten},
      {"just before the first bucket", address(newer, 0, -1), E_FAIL, 2, kUnwritten},
      {"a record of no bucket", reinterpret_cast<std::uintptr_t>(&outsider), E_FAIL, 2, kUnwritten},
      {"null", 0, E_FAIL, 2, kUnwritten},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases meant to miss rely on where the allocator put the arrays. If the two are adjacent,
    // the address just past one is record 0 of the other and would rightly be found.
    if (c.recordIndex == kUnwritten && (inBucket(newer, c.address) || inBucket(older, c.address)))
      continue;  // the allocator put the other bucket right there
    int bucketIndex = -1;
    long long recordIndex = kUnwritten;
    EXPECT_EQ(I::ComputeIndex(Tos(), reinterpret_cast<const Record*>(c.address), bucketIndex,
                              recordIndex),
              c.status);
    EXPECT_EQ(bucketIndex, c.bucketIndex);
    EXPECT_EQ(recordIndex, c.recordIndex);
  }

  QELPDMTOSManager empty;
  int bucketIndex = -1;
  long long recordIndex = kUnwritten;
  // No bucket to search, so the bucket index is 0; the address, though valid in another manager,
  // means nothing to this one.
  EXPECT_EQ(I::ComputeIndex(empty, At(newer, 0), bucketIndex, recordIndex), E_FAIL);
  EXPECT_EQ(bucketIndex, 0);
  EXPECT_EQ(recordIndex, kUnwritten);

  // A bucket whose record array is gone (set so by hand) holds no address,
  // not even those its size would reach from address 0.
  Record* const records = newer->_Records;
  newer->_Records = nullptr;
  bucketIndex = -1;
  // Measured from a base of 0 this address would be exactly record 3, within the 10000 records the
  // bucket still claims, so checking the range alone would accept it.
  EXPECT_EQ(I::ComputeIndex(Tos(), reinterpret_cast<const Record*>(3 * sizeof(Record)), bucketIndex,
                            recordIndex),
            E_FAIL);
  // Put back so that the fixture's manager is destroyed with the bucket whole.
  newer->_Records = records;
  EXPECT_EQ(bucketIndex, 2);
  EXPECT_EQ(recordIndex, kUnwritten);
}

// Logs its name each time it is released, into a log shared by several.
class ReleaseSpy final : public QELBaseUnknown {
 public:
  ReleaseSpy(std::string iName, std::vector<std::string>& ioLog)
      : name_(std::move(iName)), log_(ioLog) {}
  // Refuses all interfaces, yet Fill succeeds with a spy, so a record takes its reference through
  // AddRef alone.
  HRESULT QueryInterface(const IID&, void** oPPV) override {
    *oPPV = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  // Counts down without deleting: the spies are local variables of the test, and their count is
  // read after the manager is gone.
  ULONG Release() override {
    log_.push_back(name_);
    return static_cast<ULONG>(--refs_);
  }
  long refs_ = 1;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST_F(RecordStorageTest, DestructorReleasesEveryLiveObjectOnceNewestBucketFirst) {
  // Declared before the spies, which keep a reference to it, and outside the block below, at whose
  // end the manager's destructor writes to it.
  std::vector<std::string> log;
  ReleaseSpy old0("old0", log), old5("old5", log), new0("new0", log), new3("new3", log),
      cleared("cleared", log);
  {
    QELPDMTOSManager m;
    const std::vector<Record*> r = Take(m, kBucketSize + 4);
    Fill(r[0], &old0);
    Fill(r[5], &old5);
    Fill(r[kBucketSize], &new0);
    Fill(r[kBucketSize + 3], &new3);
    Fill(r[9], &cleared);
    // Clearing gives the reference back at once. The record then goes to the free list, where the
    // destructor must not release the object a second time.
    I::Clear(*r[9]);
    Record* back = r[9];
    I::AddRecordToFreeList(m, back);
    // Drops the entry that the clearing of record 9 has just made, leaving the log to the
    // destructor.
    log.clear();
  }
  // Within a bucket the order runs from the highest index down, as C++ destroys the elements of an
  // array, and so opposite to a walk: record 3 before 0, then 5 before 0.
  EXPECT_EQ(log, (std::vector<std::string>{"new3", "new0", "old5", "old0"}));
  for (ReleaseSpy* s : {&old0, &old5, &new0, &new3, &cleared}) EXPECT_EQ(s->refs_, 1);
}

}  // namespace
