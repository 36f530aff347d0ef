// Framework strings: 8-bit text and UTF-8 text counted in code points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QELString.h"

namespace {

// The mixed text holds 1 + 2 + 1 + 3 = 7 octets but four characters. Its literal is split because
// the b would otherwise be read as another digit of the hexadecimal escape before it.
TEST(StringTest, UnicodeStringKeepsUtf8AndCountsCodePoints) {
  const struct {
    const char* name;
    const char* text;
    int chars;
  } kCases[] = {
      {"empty", "", 0},
      {"ascii", "ArvexReference", 14},
      {"two-octet character", "\xC3\xA9", 1},
      {"three-octet character", "\xE2\x82\xAC", 1},
      {"four-octet character", "\xF0\x9F\x98\x80", 1},
      {"mixed",
       "a\xC3\xA9"
       "b\xE2\x82\xAC",
       4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const QELUnicodeString s(c.text);
    EXPECT_EQ(s.GetLengthInChar(), c.chars);
    EXPECT_STREQ(s.ConvertToChar(), c.text);
    EXPECT_STREQ(static_cast<const char*>(s), c.text);
    EXPECT_TRUE(s == c.text);
    const QELUnicodeString copy(s);
    EXPECT_TRUE(copy == s);
  }
}

// Trailing blanks and case both count, and null behaves as empty text in construction and
// assignment alike.
TEST(StringTest, EqualityIsExactAndNullTextIsEmpty) {
  const QELString s("ArvexRoot");
  EXPECT_TRUE(s == "ArvexRoot");
  EXPECT_FALSE(s == "ArvexRoot ");
  EXPECT_FALSE(s == "arvexroot");
  EXPECT_TRUE(s != "Arvex");
  EXPECT_TRUE(QELString(nullptr) == "");
  EXPECT_TRUE(QELUnicodeString(nullptr) == "");
  // Starts with one character, so a length of 0 shows that assigning null cleared it.
  QELString t("x");
  t = static_cast<const char*>(nullptr);
  EXPECT_EQ(t.GetLengthInByte(), 0);
}

// A hundred characters are too many for the inline room, so a copy that shared its block would
// show the change. The first pair changes the copy, the second the source.
TEST(StringTest, CopiesAreIndependent) {
  const std::string longText(100, 'q');
  QELString a(longText.c_str());
  QELString b(a);
  b = "short";
  EXPECT_STREQ(a.CastToCharPtr(), longText.c_str());
  QELUnicodeString u(longText.c_str());
  QELUnicodeString v;
  v = u;
  u = "changed";
  EXPECT_STREQ(v.ConvertToChar(), longText.c_str());
  EXPECT_EQ(v.GetLengthInChar(), 100);
}

}  // namespace
