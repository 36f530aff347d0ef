// What a destroyed bucket and a destroyed manager leave in their storage:
// sizes -1 and null pointers, as their destructors write them, in the built
// (optimised) library. Each object lives in a buffer of its own and is
// destroyed by an explicit destructor call; its fields are then read back as
// bytes, so nothing here reads an object after its lifetime.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "Keys.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

using I = QELPDMTOSInspector;

template <class T>
struct Storage {
  alignas(T) unsigned char bytes_[sizeof(T)];

  template <class V>
  V FieldAt(std::size_t iOffset) const {
    V value;
    std::memcpy(&value, bytes_ + iOffset, sizeof value);
    return value;
  }
};

class DestroyedStorageTest : public RefCountFixture {};

TEST_F(DestroyedStorageTest, BucketLeavesSizeMinusOneAndNullPointers) {
  Storage<QELPDMTOSBucket> storage;
  QELPDMTOSBucket* bucket = new (storage.bytes_) QELPDMTOSBucket(3);
  ASSERT_NE(bucket->_Records, nullptr);
  bucket->_Next = bucket;  // any non-null value: the destructor must clear it
  const std::int16_t id = bucket->_Id;
  bucket->~QELPDMTOSBucket();

  EXPECT_EQ(storage.FieldAt<std::int16_t>(offsetof(QELPDMTOSBucket, _Size)), -1);
  EXPECT_EQ(storage.FieldAt<QELPDMTOSRecord*>(offsetof(QELPDMTOSBucket, _Records)), nullptr);
  EXPECT_EQ(storage.FieldAt<QELPDMTOSBucket*>(offsetof(QELPDMTOSBucket, _Next)), nullptr);
  EXPECT_EQ(storage.FieldAt<std::int16_t>(offsetof(QELPDMTOSBucket, _Id)), id) << "left as it was";
}

TEST_F(DestroyedStorageTest, ManagerLeavesHashSizeMinusOneAndNullPointers) {
  FakeObject& object = Object();
  Storage<QELPDMTOSManager> storage;
  QELPDMTOSManager* table = new (storage.bytes_) QELPDMTOSManager();
  // A bucket and a free list, so that every pointer field is set before.
  ASSERT_EQ(table->Append(Uuid(1), Uuid(2), object.Unknown(), "ArvexRoot"), S_OK);
  ASSERT_NE(I::FirstBucket(*table), nullptr);
  ASSERT_NE(I::FirstFreeRecord(*table), nullptr);
  table->~QELPDMTOSManager();

  const I::ManagerOffsets at = I::ManagerFieldOffsets();
  EXPECT_EQ(storage.FieldAt<int>(at._HashSize), -1);
  EXPECT_EQ(storage.FieldAt<QELPDMTOSRecord**>(at._FirstInUuidCell), nullptr);
  EXPECT_EQ(storage.FieldAt<QELPDMTOSRecord**>(at._FirstInHistoUuidCell), nullptr);
  EXPECT_EQ(storage.FieldAt<QELPDMTOSBucket*>(at._FirstBucket), nullptr);
  EXPECT_EQ(storage.FieldAt<QELPDMTOSRecord*>(at._FirstFreeRecord), nullptr);
}

}  // namespace
