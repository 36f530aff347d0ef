// Keyed operations and history walks allocate nothing for keys of any length
// a composite name can have in practice (up to 255 octets): a reduction views
// the caller's octets, hashing and comparing read keys in place, and the only
// sequence a lookup fills is a 16-octet UUID, which fits inline.
//
// Storing a key is another matter: a record keeps a key longer than a
// sequence's inline room on the heap, so registering one (or re-keying to
// one) allocates for the record, not for the lookup.
//
// This program counts the calls of the global operator new inside a window;
// where the replacement does not reach the framework library (it is checked
// with a copy that must allocate), the test is skipped.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Keys.h"
#include "PlainObject.h"
#include "QELFrameworkFaults.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TestAllocator.h"

namespace {

using Inspector = QELPDMTOSInspector;

// A composite name of exactly iLength octets (at least 21): its second
// component empty (it reduces to iUuid) or not (it is its own reduced key).
_SEQUENCE_octet NameOfLength(const _SEQUENCE_octet& iUuid, std::uint32_t iLength, bool iWhole) {
  // 1 tag octet, then four components of one length octet each.
  std::uint32_t rest = iLength - 21;
  const std::uint32_t second = iWhole ? (rest < 100 ? 1 : 100) : 0;
  rest -= second;
  const std::uint32_t third = rest / 2;
  return Composite(iUuid, ::Run(second, 0xA0), ::Run(third, 0xB0), ::Run(rest - third, 0xC0));
}

using LookupAllocationTest = BasicTableFixture<QELPDMTOSManager>;

TEST_F(LookupAllocationTest, KeyedOperationsAndWalksAllocateNothingUpTo255Octets) {
  const _SEQUENCE_octet forty = ::Run(40);
  if (AllocationsOf([&] { _SEQUENCE_octet copy(forty); }) == 0) {
    GTEST_SKIP() << "the counting operator new does not see the framework's allocations";
  }
  const struct {
    std::uint32_t length_;
    bool whole_;
  } kCases[] = {{31, false}, {31, true}, {35, false},  {35, true},
                {65, false}, {65, true}, {255, false}, {255, true}};
  std::uint32_t seed = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.length_) + (c.whole_ ? " octets, whole-name key" : " octets"));
    const _SEQUENCE_octet key = NameOfLength(Uuid(seed++), c.length_, c.whole_);
    const _SEQUENCE_octet miss = NameOfLength(Uuid(seed++), c.length_, c.whole_);
    // The history keys as stored are long names too; two records share one.
    const _SEQUENCE_octet histo = NameOfLength(Uuid(seed++), c.length_, true);
    const _SEQUENCE_octet older = NameOfLength(Uuid(seed++), c.length_, c.whole_);
    ASSERT_EQ(key.length(), c.length_);
    PlainObject object, other;
    ASSERT_EQ(Tos().Append(older, histo, &other, "ArvexInstance"), S_OK);
    ASSERT_EQ(Tos().Append(key, histo, &object, "ArvexReference"), S_OK);

    // Outputs with room already, as a caller that reuses them has.
    _SEQUENCE_octet histoOut, reduced;
    histoOut.max(255);
    reduced.max(255);
    QELUnicodeString type("NotFoundInMOVRASession");
    const struct {
      const char* name_;
      std::function<void()> op_;
    } kOperations[] = {
        {"Locate, hit",
         [&] {
           QELBaseUnknown* found = nullptr;
           EXPECT_EQ(Tos().Locate(key, found), S_OK);
           if (found) found->Release();
         }},
        {"Locate, miss",
         [&] {
           QELBaseUnknown* found = nullptr;
           EXPECT_EQ(Tos().Locate(miss, found), S_FALSE);
         }},
        {"GetType", [&] { EXPECT_EQ(Tos().GetType(key, type), S_OK); }},
        {"GetHistoUuid", [&] { EXPECT_EQ(Tos().GetHistoUuid(key, histoOut), S_OK); }},
        {"UpdateHisto, same key", [&] { EXPECT_EQ(Tos().UpdateHisto(key, histo), S_OK); }},
        {"Append, key registered already",
         [&] { EXPECT_EQ(Tos().Append(key, histo, &other, "ArvexReference"), S_OK); }},
        {"Remove, miss", [&] { EXPECT_EQ(Tos().Remove(miss), S_FALSE); }},
        {"ExtractUuidInLS", [&] { EXPECT_GE(QELPDMTOSManager::ExtractUuidInLS(key, reduced), 0); }},
        {"history walk",
         [&] {
           void* cursor = nullptr;
           QELBaseUnknown* found = nullptr;
           int seen = 0;
           for (HRESULT hr = Tos().LocateFirstForHisto(histo, cursor, found); hr == S_OK;
                hr = Tos().LocateNextForHisto(cursor, found)) {
             found->Release();
             ++seen;
           }
           EXPECT_EQ(seen, 2);
         }},
        {"GetObjectFromHistoUUid",
         [&] {
           QELBaseUnknown* found = nullptr;
           EXPECT_EQ(Tos().GetObjectFromHistoUUid(histo, nullptr, found, 0), S_OK);
           if (found) found->Release();
         }},
        {"Remove, hit", [&] { EXPECT_EQ(Tos().Remove(key), S_OK); }},
    };
    for (const auto& op : kOperations) {
      SCOPED_TRACE(op.name_);
      EXPECT_EQ(AllocationsOf(op.op_), 0);
    }
    EXPECT_EQ(Hex(histoOut), Hex(histo));
    EXPECT_EQ(object.Refs(), 1u) << "every reference handed out came back";
    // A walk that meets a dead record purges it without allocating either.
    ASSERT_EQ(Tos().Remove(older), S_OK);
    EXPECT_EQ(other.Refs(), 1u);
  }
}

TEST_F(LookupAllocationTest, HashingAndWalkingCopyNoKey) {
  FakeObject& a = Object("a");
  const _SEQUENCE_octet longName = Composite(Uuid(2), ::Run(60));
  QELPDMTOSRecord* r = nullptr;
  ASSERT_EQ(Inspector::GetNextFreeRecord(Tos(), r), S_OK);
  ASSERT_EQ(Inspector::Init(*r, longName, longName, a.Unknown(), "ArvexReference"), S_OK);
  Inspector::Append(Tos(), r);
  for (const _SEQUENCE_octet& key : {Uuid(1), longName, Composite(Uuid(3), {}, ::Run(100))}) {
    SCOPED_TRACE(Hex(key));
    QELFrameworkFaults::ArmCopyFault(0);
    Inspector::HashFunction(Tos(), key);
    Inspector::FullHashFunction(Tos(), key);
    Inspector::RetrieveRecordByUuid(Tos(), key);
    Inspector::RetrieveRecordByHistoUuid(Tos(), key, nullptr);
    Inspector::RetrieveRecordByHistoUuid(Tos(), key, r);
    EXPECT_EQ(QELFrameworkFaults::CopiesSeen(), 0);
  }
  EXPECT_EQ(Inspector::RetrieveRecordByUuid(Tos(), longName), r);
}

}  // namespace
