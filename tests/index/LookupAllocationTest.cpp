// The lookup path allocates nothing for keys that fit a sequence's inline
// room (32 octets): key reduction, both hash functions and both retrievals.
//
// Comparing keys copies none either: hashing a reduced key and walking a chain
// make no sequence copy at all, whatever the key's length.
//
// This program counts the calls of the global operator new inside a window;
// where the replacement does not reach the framework library (it is
// checked with a key that must allocate), the test is skipped.
#include <gtest/gtest.h>

#include "Keys.h"
#include "QELFrameworkFaults.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TestAllocator.h"

namespace {

using Inspector = QELPDMTOSInspector;

using LookupAllocationTest = BasicTableFixture<QELPDMTOSManager>;

TEST_F(LookupAllocationTest, KeysUpToThirtyTwoOctetsAllocateNothing) {
  const _SEQUENCE_octet uuid = Uuid(1);
  // 1 + (1 + 16) + (1 + 11) + 1 + 1 = 32 octets.
  const _SEQUENCE_octet name32 = Composite(uuid, ::Run(11, 0x40));
  ASSERT_EQ(name32.length(), 32u);
  const _SEQUENCE_octet name40 = Composite(Uuid(2), ::Run(19, 0x40));
  ASSERT_FALSE(name32.IsOnHeap());

  if (AllocationsOf([&] { Inspector::FullHashFunction(Tos(), name40); }) == 0) {
    GTEST_SKIP() << "the counting operator new does not see the framework's allocations";
  }

  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  QELPDMTOSRecord* ra = nullptr;
  QELPDMTOSRecord* rb = nullptr;
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), ra), S_OK);
  ASSERT_EQ(Inspector::Init(*ra, uuid, Composite(uuid), a.Unknown(), "ArvexReference"), S_OK);
  Inspector::Append(Tos(), ra);
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), rb), S_OK);
  ASSERT_EQ(Inspector::Init(*rb, name32, name32, b.Unknown(), "ArvexInstance"), S_OK);
  Inspector::Append(Tos(), rb);

  const struct {
    const char* name;
    _SEQUENCE_octet key;
  } kCases[] = {{"bare uuid", uuid}, {"32-octet name", name32}, {"name reducing", Composite(uuid)}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllocationsOf([&] {
                _SEQUENCE_octet reduced;
                QELPDMTOSManager::ExtractUuidInLS(c.key, reduced);
                Inspector::HashFunction(Tos(), reduced);
                Inspector::FullHashFunction(Tos(), c.key);
                Inspector::RetrieveRecordByUuid(Tos(), reduced);
                Inspector::RetrieveRecordByHistoUuid(Tos(), c.key, nullptr);
                Inspector::RetrieveRecordByHistoUuid(Tos(), c.key, ra);
              }),
              0);
  }
  EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), name32), rb);
  EXPECT_EQ(Inspector::RetrieveRecordByHistoUuid(Tos(), Composite(uuid), nullptr), ra);
}

TEST_F(LookupAllocationTest, HashingAndWalkingCopyNoKey) {
  FakeObject& a = Object("a");
  const _SEQUENCE_octet longName = Composite(Uuid(2), ::Run(60));
  QELPDMTOSRecord* r = nullptr;
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), r), S_OK);
  ASSERT_EQ(Inspector::Init(*r, longName, longName, a.Unknown(), "ArvexReference"), S_OK);
  Inspector::Append(Tos(), r);
  for (const _SEQUENCE_octet& key : {Uuid(1), longName}) {
    SCOPED_TRACE(Hex(key));
    QELFrameworkFaults::ArmCopyFault(0);
    Inspector::HashFunction(Tos(), key);
    Inspector::RetrieveRecordByUuid(Tos(), key);
    Inspector::RetrieveRecordByHistoUuid(Tos(), key, r);
    EXPECT_EQ(QELFrameworkFaults::CopiesSeen(), 0);
  }
  EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), longName), r);
}

}  // namespace
