// Registration costs no heap memory per record once a bucket exists: keys up
// to 32 octets live inline and every known type name is stored as its code,
// whether the record is fresh from its bucket or reused from the free list.
// Reading the type back writes the full name straight into the caller's
// string.
//
// Counts the calls of the global operator new inside a window; where the
// replacement does not reach the framework library (checked with a sequence
// that must allocate), the test is skipped.
#include <gtest/gtest.h>

#include <string>

#include "Keys.h"
#include "KnownTypes.h"
#include "PlainObject.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "TestAllocator.h"

namespace {

TEST(RegistrationAllocationTest, KnownTypeNamesCostNoHeapMemoryFreshOrReused) {
  if (AllocationsOf([] {
        _SEQUENCE_octet grown;
        grown.length(64);
      }) == 0) {
    GTEST_SKIP() << "the counting operator new does not see the framework's allocations";
  }
  // 1 + (1 + 16) + (1 + 11) + 1 + 1 = 32 octets, reducing to itself.
  const _SEQUENCE_octet kHisto = Composite(Uuid(77), ::Run(11, 0x40));
  ASSERT_EQ(kHisto.length(), 32u);
  // Declared before the table, which holds references on them.
  PlainObject objects[kKnownTypeCount + 1];
  QELPDMTOSManager tos;
  // The bucket is allocated once, before any window opens.
  ASSERT_EQ(tos.Append(Uuid(1000), Uuid(1000), &objects[0], "ArvexRoot"), S_OK);
  std::uint32_t seed = 1;
  // The long names are the ones a plain string copy would put on the heap.
  for (const KnownTypeCode& known : kKnownTypes) {
    const char* type = known.name_;
    SCOPED_TRACE(type);
    PlainObject& object = objects[seed];
    const _SEQUENCE_octet uuid = Uuid(seed++);
    const _SEQUENCE_octet name = Composite(uuid, {}, ::Run(4), ::Run(6));
    // Built outside the windows: the caller's own string may allocate.
    const QELUnicodeString typeName(type);
    EXPECT_EQ(AllocationsOf([&] { EXPECT_EQ(tos.Append(uuid, kHisto, &object, typeName), S_OK); }),
              0)
        << "fresh record";
    QELUnicodeString stored;
    ASSERT_EQ(tos.GetType(name, stored), S_OK);
    EXPECT_EQ(std::string(stored.ConvertToChar()), type);
    // Read again into a string that has held it: the name goes into its room.
    EXPECT_EQ(AllocationsOf([&] { EXPECT_EQ(tos.GetType(uuid, stored), S_OK); }), 0) << "GetType";
    EXPECT_EQ(std::string(stored.ConvertToChar()), type);

    ASSERT_EQ(tos.Remove(name), S_OK);
    EXPECT_EQ(object.Refs(), 1u);
    EXPECT_EQ(AllocationsOf([&] { EXPECT_EQ(tos.Append(name, uuid, &object, typeName), S_OK); }), 0)
        << "reused record";
    EXPECT_EQ(object.Refs(), 2u);
  }
}

}  // namespace
