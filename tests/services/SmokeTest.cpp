// A first pass through the table's main path: register, find, walk, purge.
#include <gtest/gtest.h>

#include "Keys.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"

using SmokeTest = BasicTableFixture<QELPDMTOSManager>;

TEST_F(SmokeTest, RegisterFindWalkPurge) {
  FakeObject& a = Object("a");
  FakeObject& b = Object("b");
  const _SEQUENCE_octet histo = Uuid(100);
  ASSERT_EQ(Tos().Append(Uuid(1), histo, a.Unknown(), "ArvexReference"), S_OK);
  // The key is registered as a composite with an empty second component and looked up below as a
  // bare UUID, since both reduce to the same key.
  ASSERT_EQ(Tos().Append(Composite(Uuid(2)), histo, b.Unknown(), "ArvexInstance"), S_OK);
  EXPECT_EQ(a.RefCount(), 2);

  QELBaseUnknown* found = nullptr;
  EXPECT_EQ(Tos().Locate(Uuid(2), found), S_OK);
  EXPECT_EQ(found, b.Unknown());
  found->Release();

  void* cursor = nullptr;
  EXPECT_EQ(Tos().LocateFirstForHisto(histo, cursor, found), S_OK);
  // The walk runs from the newest registration to the oldest, so b comes before a.
  EXPECT_EQ(found, b.Unknown());
  found->Release();
  EXPECT_EQ(Tos().LocateNextForHisto(cursor, found), S_OK);
  EXPECT_EQ(found, a.Unknown());
  found->Release();
  EXPECT_EQ(Tos().LocateNextForHisto(cursor, found), S_FALSE);
  // The end of the walk answers S_FALSE and resets the cursor to null.
  EXPECT_EQ(cursor, nullptr);

  a.Kill();
  Tos().CleanDico();
  // CleanDico drops the entry of the dead object and its reference, 2 to 1, without a Locate on
  // it. The living b keeps its entry.
  EXPECT_EQ(a.RefCount(), 1);
  QELUnicodeString type;
  EXPECT_EQ(Tos().GetType(Uuid(1), type), E_FAIL);
  EXPECT_EQ(Tos().GetType(Uuid(2), type), S_OK);
  EXPECT_STREQ(type.ConvertToChar(), "ArvexInstance");
  EXPECT_TRUE(TableFindings(Tos()).empty());
}
