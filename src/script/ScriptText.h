// Texts in a tosreplay script: which octets are printable text, and how a
// text that holds others is written so that a script stays lines of text.
//
// Names met in a session (product-structure names, type names, trace names)
// may hold any octets. A script writes them as words: bare when they hold
// only [A-Za-z0-9_.:/-], else quoted, "...", where \" is a quote, \\ a
// backslash and \xHH (two hexadecimal digits) the octet HH; every octet that
// is not printable text is written \xHH, every other octet as it is. Text
// that is no word (a trace or log line recorded below a call) is written
// with \xHH for what is not printable and every other octet as it is.
//
// Printable text: the octets 0x20 to 0x7e, and each well-formed UTF-8
// sequence (shortest form, no surrogate, at most U+10FFFF) of a code point
// from U+00A0 on. So control octets (0x00 to 0x1f, 0x7f, and the C1 controls
// U+0080 to U+009F) and octets of no well-formed sequence are escaped, and
// UTF-8 names stay readable.
//
// Invariants:
//   1. ReadQuoted(AppendQuoted(t)) gives t back, octet for octet, for any t.
//   2. What AppendQuoted, AppendWord and AppendPrintable write is printable
//      text, no line end among it.
//   3. AppendPrintable leaves printable text as it is: applied twice it
//      writes what it wrote once.
//
// Thread rules: none (no state). The Append functions may throw
// std::bad_alloc (the string grows); the rest throws nothing.
#ifndef ScriptText_h
#define ScriptText_h

#include <cstddef>
#include <string>
#include <string_view>

namespace qelpdmtos {
namespace script {

// How many octets of printable text start at iText[iAt]: 1 for a printable
// octet below 0x80, 2 to 4 for a UTF-8 sequence, 0 for an octet to escape.
std::size_t PrintableAt(std::string_view iText, std::size_t iAt) noexcept;

// True when iText is written bare: not empty, only [A-Za-z0-9_.:/-].
bool IsBareWord(std::string_view iText) noexcept;

// iText with \xHH for each octet that is not printable text.
void AppendPrintable(std::string& ioOut, std::string_view iText);
// iText as a quoted word.
void AppendQuoted(std::string& ioOut, std::string_view iText);
// iText as one word: bare when IsBareWord, quoted otherwise.
void AppendWord(std::string& ioOut, std::string_view iText);

// What reading a quoted word found.
enum class QuotedRead {
  kText,         // oText holds the text
  kNotQuoted,    // the word does not start and end with a quote
  kQuoteInside,  // an unescaped quote before the last one
  kBadEscape,    // \x not followed by two hexadecimal digits
};
// The text of a quoted word, quotes included in iWord. A backslash before
// any other octet than x makes that octet plain; one just before the closing
// quote is itself plain. oText is unspecified unless kText.
QuotedRead ReadQuoted(std::string_view iWord, std::string& oText);

}  // namespace script
}  // namespace qelpdmtos

#endif
