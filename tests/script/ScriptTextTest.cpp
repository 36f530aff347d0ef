// Texts in a script: printable text, quoted words and their escapes.
#include <gtest/gtest.h>

#include <string>

#include "ScriptText.h"

namespace {

using qelpdmtos::script::AppendPrintable;
using qelpdmtos::script::AppendQuoted;
using qelpdmtos::script::AppendWord;
using qelpdmtos::script::QuotedRead;
using qelpdmtos::script::ReadQuoted;

// The writers add to the string they are given, so this helper and the two after it start from an
// empty one and return just what was written.
std::string Quoted(const std::string& iText) {
  std::string word;
  AppendQuoted(word, iText);
  return word;
}

std::string Printable(const std::string& iText) {
  std::string text;
  AppendPrintable(text, iText);
  return text;
}

std::string Word(const std::string& iText) {
  std::string word;
  AppendWord(word, iText);
  return word;
}

// Every octet of the text is printable text: no control octet, no octet of
// an ill-formed sequence (checked by the writer's own rule, and by hand for
// the ASCII part).
void ExpectPrintable(const std::string& iText) {
  // PrintableAt gives the length of the printable sequence at an octet, or 0 if there is none.
  // Stepping by that length keeps the later octets of a UTF-8 sequence from being judged as
  // starts.
  for (std::size_t i = 0; i < iText.size();) {
    const std::size_t n = qelpdmtos::script::PrintableAt(iText, i);
    // Also ends the loop on 0, where i would stand still. It leaves this function only; the
    // calling test goes on.
    ASSERT_NE(n, 0u) << "octet " << i << " of '" << iText << "' is not printable";
    i += n;
  }
}

// Each octet of a broken sequence is escaped by itself. The edge rows show where a second octet
// turns: after e0 below a0 and after f0 below 90 the form is overlong, after ed from a0 on it is a
// surrogate, after f4 from 90 on it is past U+10FFFF. c2 9f is well formed but a C1 control.
TEST(ScriptTextTest, QuotedTextsAreWrittenAsTheReaderExpectsAndReadBackExactly) {
  const struct {
    // A std::string, not a char pointer, so that the text with a nul inside keeps all seven
    // octets.
    std::string text_;
    std::string quoted_;
  } kCases[] = {
      {"", "\"\""},
      {"Hub rev A", "\"Hub rev A\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"tab\there", "\"tab\\x09here\""},
      {"two\nlines\r", "\"two\\x0alines\\x0d\""},
      {std::string("nul\0end", 7), "\"nul\\x00end\""},
      {"del\x7f", "\"del\\x7f\""},
      // UTF-8 stays as it is; C1 controls and broken sequences do not.
      {"Stra\xc3\x9f"
       "e \xe2\x82\xac \xf0\x9f\x94\xa9",
       "\"Stra\xc3\x9f"
       "e \xe2\x82\xac \xf0\x9f\x94\xa9\""},
      {"c1 \xc2\x85", "\"c1 \\xc2\\x85\""},
      {"nbsp \xc2\xa0", "\"nbsp \xc2\xa0\""},
      {"lone \xff \x80 \xc3", "\"lone \\xff \\x80 \\xc3\""},
      {"overlong \xc0\xaf \xe0\x80\xaf", "\"overlong \\xc0\\xaf \\xe0\\x80\\xaf\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\xed\\xa0\\x80\""},
      {"planes 4 and 15 \xf1\x80\x80\x80 \xf3\xbf\xbf\xbf",
       "\"planes 4 and 15 \xf1\x80\x80\x80 \xf3\xbf\xbf\xbf\""},
      {"past U+10FFFF \xf4\x90\x80\x80", "\"past U+10FFFF \\xf4\\x90\\x80\\x80\""},
      {"cut \xe2\x82", "\"cut \\xe2\\x82\""},
      // Each lead with a narrower second octet, at both edges of its range.
      {"c2 \xc2\x9f|\xc2\xa0", "\"c2 \\xc2\\x9f|\xc2\xa0\""},
      {"e0 \xe0\x9f\xbf|\xe0\xa0\x80", "\"e0 \\xe0\\x9f\\xbf|\xe0\xa0\x80\""},
      {"ed \xed\x9f\xbf|\xed\xa0\x80", "\"ed \xed\x9f\xbf|\\xed\\xa0\\x80\""},
      {"f0 \xf0\x8f\xbf\xbf|\xf0\x90\x80\x80", "\"f0 \\xf0\\x8f\\xbf\\xbf|\xf0\x90\x80\x80\""},
      {"f4 \xf4\x8f\xbf\xbf|\xf4\x90\x80\x80", "\"f4 \xf4\x8f\xbf\xbf|\\xf4\\x90\\x80\\x80\""},
      {"looks escaped \\x41", "\"looks escaped \\\\x41\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.quoted_);
    const std::string quoted = Quoted(c.text_);
    EXPECT_EQ(quoted, c.quoted_);
    ExpectPrintable(quoted);
    std::string back;
    ASSERT_EQ(ReadQuoted(quoted, back), QuotedRead::kText);
    // The backslash is doubled on writing, so the last row comes back as the four characters \x41
    // and not as A.
    EXPECT_EQ(back, c.text_);
  }
}

TEST(ScriptTextTest, EveryOctetPairReadsBackFromItsQuotedWord) {
  for (int a = 0; a < 256; ++a) {
    // Steps of 7 give 37 second octets for each first one. Among them is 0xc4, a lead octet that
    // the closing quote of the text cannot complete, so the two must be escaped separately.
    for (int b = 0; b < 256; b += 7) {
      const std::string text{static_cast<char>(a), static_cast<char>(b), '"'};
      const std::string quoted = Quoted(text);
      std::string back;
      ASSERT_EQ(ReadQuoted(quoted, back), QuotedRead::kText) << quoted;
      ASSERT_EQ(back, text) << quoted;
      ASSERT_EQ(quoted.find('\n'), std::string::npos);
      ExpectPrintable(quoted);
    }
  }
}

// An empty text needs quotes because it would otherwise leave no word at all. Octets outside ASCII
// need them too, but stay unescaped inside.
TEST(ScriptTextTest, WordsAreBareOnlyWhenTheyNeedNoQuotes) {
  const struct {
    std::string text_;
    std::string word_;
  } kCases[] = {
      {"ArvexInstance", "ArvexInstance"},
      {"PUBLICATION_", "PUBLICATION_"},
      {"a.b:c/d-e", "a.b:c/d-e"},
      {"", "\"\""},
      {"Arvex Root", "\"Arvex Root\""},
      {"#1", "\"#1\""},
      {"x=1", "\"x=1\""},
      {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text_);
    EXPECT_EQ(Word(c.text_), c.word_);
  }
}

// Only a lowercase x after a backslash opens a hex escape, and it needs two digits of either case:
// \x4A and \x4a both give J, \X41 gives X41, and \x4 before the closing quote is kBadEscape.
TEST(ScriptTextTest, ReadQuotedTellsWhatIsWrong) {
  const struct {
    std::string word_;
    QuotedRead read_;
    std::string text_;  // for kText
  } kCases[] = {
      {"plain", QuotedRead::kNotQuoted, ""},
      {"\"", QuotedRead::kNotQuoted, ""},
      {"\"open", QuotedRead::kNotQuoted, ""},
      {"\"a\"\"b\"", QuotedRead::kQuoteInside, ""},
      {"\"\\x4\"", QuotedRead::kBadEscape, ""},
      {"\"\\xg0\"", QuotedRead::kBadEscape, ""},
      {"\"\\x\"", QuotedRead::kBadEscape, ""},
      // What scripts written before \x held: a backslash makes the next
      // octet plain, and one before the closing quote is plain itself.
      {"\"\\n\\q\"", QuotedRead::kText, "nq"},
      {"\"end\\\"", QuotedRead::kText, "end\\"},
      {"\"raw\ttab\"", QuotedRead::kText, "raw\ttab"},
      {"\"\\X41\"", QuotedRead::kText, "X41"},
      {"\"\\x4A\\x4a\"", QuotedRead::kText, "JJ"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word_);
    std::string text;
    ASSERT_EQ(ReadQuoted(c.word_, text), c.read_);
    if (c.read_ == QuotedRead::kText) {
      EXPECT_EQ(text, c.text_);
    }
  }
}

// Unlike AppendQuoted, AppendPrintable leaves quotes and backslashes alone, so a second pass
// changes nothing: a tab becomes \x09, whose backslash is not escaped again. The original cannot
// be told from the result, as a text that already held \x09 looks the same.
TEST(ScriptTextTest, PrintableEscapesOnlyWhatIsNotPrintableAndIsIdempotent) {
  const struct {
    std::string text_;
    std::string printable_;
  } kCases[] = {
      {"Added in TOS : Hub \"A\" \\ B", "Added in TOS : Hub \"A\" \\ B"},
      {"Invalid input UUid in HashFunction ", "Invalid input UUid in HashFunction "},
      {"a\tb\x01\xff", "a\\x09b\\x01\\xff"},
      {"caf\xc3\xa9\r", "caf\xc3\xa9\\x0d"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.printable_);
    const std::string once = Printable(c.text_);
    EXPECT_EQ(once, c.printable_);
    EXPECT_EQ(Printable(once), once);
    ExpectPrintable(once);
  }
}

}  // namespace
