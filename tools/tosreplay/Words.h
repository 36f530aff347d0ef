// Words: how one script line splits into words.
//
// Words are separated by blanks. A double-quoted text is part of its word and
// may hold blanks, with \" \\ and \xHH as escapes (ScriptText.h);
// parentheses keep everything up to their matching close in one word, so
// that a composite name written with blanks stays whole. An unquoted # ends
// the line.
//
// Failure: an unclosed quote or parenthesis, or a stray close, raises
// ScriptError.
#ifndef Words_h
#define Words_h

#include <string>
#include <vector>

// The words of iLine, as written (quotes kept).
std::vector<std::string> SplitWords(const std::string& iLine);

// A line that ends with a recorded outcome, "<call> -> <result>": the word
// "->" outside quotes, parentheses and comments splits it. The result is the
// rest of the line after "-> " as it stands (no comment, no quoting: it is
// compared as printed). False, and nothing written, for a line without one.
bool SplitRecorded(const std::string& iLine, std::string& oCall, std::string& oResult);

// A word's text: a quoted word without its quotes and escapes, any other word
// as it is. A quote elsewhere than around the whole word, or a \x without
// two hexadecimal digits, raises ScriptError.
std::string Unquote(const std::string& iWord);

// iText as a quoted word (the inverse of Unquote).
std::string Quote(const std::string& iText);

// iText as a script writes text that is no word (a recorded trace or log
// line, a result): \xHH for each octet that is not printable text. Recorded
// and replayed outcomes are compared in this form, so that a script that
// holds such octets raw compares as one that holds their escapes.
std::string Printable(const std::string& iText);

// Splits iText at commas outside quotes and parentheses.
std::vector<std::string> SplitAtCommas(const std::string& iText);

#endif
