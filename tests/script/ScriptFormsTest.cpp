// The forms of a script's values: each written form reads back to its value,
// and the reader tells malformed ones apart.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ScriptForms.h"
#include "ScriptText.h"

namespace {

namespace script = qelpdmtos::script;
using script::HexRead;
using script::NameKind;
using script::NumberRead;

// Statuses go out through AppendStatus and must come back the same through ReadStatus. One without
// a name is written as 0x and eight digits, padded with zeros: 2 becomes 0x00000002 and -1 becomes
// 0xffffffff.
TEST(ScriptFormsTest, StatusesAreWrittenByNameOrInLowercaseHexAndReadBack) {
  const struct {
    HRESULT status_;
    const char* word_;
  } kCases[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_FAIL, "E_FAIL"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {static_cast<HRESULT>(0x8000abcdu), "0x8000abcd"},
      {static_cast<HRESULT>(2), "0x00000002"},
      {static_cast<HRESULT>(-1), "0xffffffff"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word_);
    std::string word;
    script::AppendStatus(word, c.status_);
    EXPECT_EQ(word, c.word_);
    // Starts at 8, which no row expects, so a ReadStatus that returns true without storing a
    // status fails the comparison below.
    HRESULT back = S_FALSE + 7;
    ASSERT_TRUE(script::ReadStatus(word, back));
    EXPECT_EQ(back, c.status_);
  }
  HRESULT upper = S_OK;
  ASSERT_TRUE(script::ReadStatus("0x8000ABCD", upper));
  EXPECT_EQ(upper, static_cast<HRESULT>(0x8000abcdu));
  // Near misses of both forms. The whole word has to fit: a name in the wrong case or with a
  // trailing blank is refused, and so are seven or nine digits and a capital X, though capital
  // digits pass above.
  for (const char* word :
       {"s_ok", "0x1234567", "0x123456789", "0X80004005", "0x8000abcg", "-1", "E_FAIL ", ""}) {
    SCOPED_TRACE(word);
    HRESULT untouched = 42;
    EXPECT_FALSE(script::ReadStatus(word, untouched));
    EXPECT_EQ(untouched, 42);
  }
}

// Fitting a long long comes before the range: against 0 to 255, 256 is a number out of range,
// while 99999999999999999999 is malformed because no long long can hold it. Both bounds belong to
// the range, so 255 itself is accepted.
TEST(ScriptFormsTest, NumbersAreDecimalAndReadWithinTheirRange) {
  const struct {
    const char* word_;
    long long min_, max_;
    NumberRead read_;
    long long value_;
  } kCases[] = {
      {"0", 0, 255, NumberRead::kNumber, 0},
      {"255", 0, 255, NumberRead::kNumber, 255},
      {"256", 0, 255, NumberRead::kOutOfRange, 0},
      {"-1", 0, 255, NumberRead::kOutOfRange, 0},
      {"-0", 0, 255, NumberRead::kNumber, 0},
      {"-2147483648", INT32_MIN, INT32_MAX, NumberRead::kNumber, INT32_MIN},
      {"9223372036854775807", LLONG_MIN, LLONG_MAX, NumberRead::kNumber, LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN, LLONG_MAX, NumberRead::kNumber, LLONG_MIN},
      {"9223372036854775808", LLONG_MIN, LLONG_MAX, NumberRead::kMalformed, 0},
      {"-9223372036854775809", LLONG_MIN, LLONG_MAX, NumberRead::kMalformed, 0},
      {"99999999999999999999", 0, 255, NumberRead::kMalformed, 0},
      {"", 0, 255, NumberRead::kMalformed, 0},
      {"-", 0, 255, NumberRead::kMalformed, 0},
      {"+1", 0, 255, NumberRead::kMalformed, 0},
      {" 1", 0, 255, NumberRead::kMalformed, 0},
      {"1x", 0, 255, NumberRead::kMalformed, 0},
      {"0x10", 0, 255, NumberRead::kMalformed, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word_);
    // No row expects 7, so it shows that the reader leaves the value alone on kOutOfRange and
    // kMalformed.
    long long value = 7;
    ASSERT_EQ(script::ReadNumber(c.word_, c.min_, c.max_, value), c.read_);
    EXPECT_EQ(value, c.read_ == NumberRead::kNumber ? c.value_ : 7);
  }
  // LLONG_MIN is the hard one to write: its magnitude is one more than LLONG_MAX, so negating it
  // to get the digits would overflow.
  for (long long n : {0LL, -5LL, 65535LL, LLONG_MIN, LLONG_MAX}) {
    std::string word;
    script::AppendNumber(word, n);
    long long back = 0;
    ASSERT_EQ(script::ReadNumber(word, LLONG_MIN, LLONG_MAX, back), NumberRead::kNumber) << word;
    EXPECT_EQ(back, n);
  }
}

TEST(ScriptFormsTest, KeysAreLowercaseHexOrEmptyAndReadBack) {
  // 0x00 and 0x0a need their leading zero; without it the word could not be split back into
  // octets.
  const std::vector<unsigned char> kOctets = {0x00, 0x0a, 0x7e, 0xc0, 0xff};
  std::string word;
  script::AppendKey(word, kOctets.data(), kOctets.size());
  EXPECT_EQ(word, "000a7ec0ff");
  std::vector<unsigned char> back;
  std::size_t at = 0;
  ASSERT_EQ(script::ReadHexKey(word, back, at), HexRead::kKey);
  EXPECT_EQ(back, kOctets);

  std::string empty;
  script::AppendKey(empty, nullptr, 0);
  EXPECT_EQ(empty, script::kEmptyKey);
}

// The position is a zero-based index into the word. For 00--11 it is 2, the first of the two
// dashes; an odd count of digits shows only at the end, so 001 gives 3, its length.
TEST(ScriptFormsTest, HexKeysTakeDashesBetweenOctetsAndTellWhereTheyAreWrong) {
  const struct {
    const char* word_;
    HexRead read_;
    std::size_t at_;  // for faults
    std::vector<unsigned char> octets_;
  } kCases[] = {
      {"7e57-00AB-ff", HexRead::kKey, 0, {0x7e, 0x57, 0x00, 0xab, 0xff}},
      {"", HexRead::kKey, 0, {}},
      {"-00", HexRead::kMisplacedDash, 0, {}},
      {"00-", HexRead::kMisplacedDash, 2, {}},
      {"00--11", HexRead::kMisplacedDash, 2, {}},
      {"0-0", HexRead::kMisplacedDash, 1, {}},
      {"00g0", HexRead::kNotHexDigit, 2, {}},
      {"001", HexRead::kOddDigits, 3, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word_);
    std::vector<unsigned char> octets;
    // Lies past the end of each word, so a fault reported without its position cannot pass.
    std::size_t at = 99;
    ASSERT_EQ(script::ReadHexKey(c.word_, octets, at), c.read_);
    if (c.read_ == HexRead::kKey)
      EXPECT_EQ(octets, c.octets_);
    else
      EXPECT_EQ(at, c.at_);
  }
}

// The names a writer gives are names of their kind to a reader, and bare.
TEST(ScriptFormsTest, WrittenNamesAreNamesOfTheirKind) {
  for (unsigned long long serial : {1ULL, 9ULL, 10ULL, 123456789ULL}) {
    std::string key, object, cursor, table;
    script::AppendName(key, NameKind::kKey, serial);
    script::AppendName(object, NameKind::kObject, serial);
    script::AppendName(cursor, NameKind::kCursor, serial);
    script::AppendName(table, NameKind::kTable, serial);
    SCOPED_TRACE(object);
    EXPECT_EQ(object, "o" + std::to_string(serial));
    EXPECT_TRUE(script::IsKeyName(key));
    EXPECT_TRUE(script::IsObjectName(object));
    EXPECT_TRUE(script::IsTableName(table));
    for (const std::string& name : {key, object, cursor, table})
      EXPECT_TRUE(script::IsBareWord(name)) << name;
    std::string reference;
    // The $ belongs to the reference and not to the name: IsKeyName refuses $k in the rows below.
    script::AppendKeyReference(reference, key);
    EXPECT_EQ(reference, "$" + key);
  }
}

// In these rows an object name is also a table name, and a table name is also a key name. A
// leading digit rules out only the object name, as in 1st; a blank or an octet outside ASCII
// leaves only the key name.
TEST(ScriptFormsTest, NameRulesOfEachKind) {
  const struct {
    const char* name_;
    bool key_, object_, table_;
  } kCases[] = {
      {"hub.A", true, true, true},  {"_x-1", true, true, true},
      {"1st", true, false, true},   {"a b", true, false, false},
      {"$k", false, false, false},  {"f(x)", false, false, false},
      {"a,b", false, false, false}, {"\"q\"", false, false, false},
      {"", false, false, false},    {"\xc3\xa9", true, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    EXPECT_EQ(script::IsKeyName(c.name_), c.key_);
    EXPECT_EQ(script::IsObjectName(c.name_), c.object_);
    EXPECT_EQ(script::IsTableName(c.name_), c.table_);
  }
}

}  // namespace
