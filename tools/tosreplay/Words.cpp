/*
 * Cuts script lines into words, call and recorded result, or comma-separated parts, and converts
 * words to and from their quoted form. The three splitters each scan once from left to right,
 * tracking quotes and parenthesis depth so that separators inside either do not count. They keep
 * quotes and escapes as written; Unquote is the step that decodes them.
 */
#include "Words.h"

#include <utility>

#include "ScriptError.h"
#include "ScriptText.h"

namespace {
namespace script = qelpdmtos::script;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
}  // namespace

std::vector<std::string> SplitWords(const std::string& iLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  int depth = 0;
  for (std::size_t i = 0; i < iLine.size(); ++i) {
    const char c = iLine[i];
    if (c == '"') {
      const std::size_t start = i++;
      for (; i < iLine.size() && iLine[i] != '"'; ++i)
        if (iLine[i] == '\\') ++i;
      if (i >= iLine.size()) throw ScriptError("unclosed quote");
      word.append(iLine, start, i - start + 1);
      inWord = true;
      continue;
    }
    if (depth == 0 && (c == '#' || IsBlank(c))) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      if (c == '#') break;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) throw ScriptError("')' without '('");
    word += c;
    inWord = true;
  }
  if (depth > 0) throw ScriptError("unclosed '('");
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool SplitRecorded(const std::string& iLine, std::string& oCall, std::string& oResult) {
  int depth = 0;
  for (std::size_t i = 0; i < iLine.size(); ++i) {
    const char c = iLine[i];
    if (c == '"') {
      for (++i; i < iLine.size() && iLine[i] != '"'; ++i)
        if (iLine[i] == '\\') ++i;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth != 0) continue;
    if (c == '#') return false;
    // The arrow must stand as a word of its own, with a blank or the line's edge on both sides: "a
    // -> b" splits, "a->b" does not.
    const bool arrow = c == '-' && i + 1 < iLine.size() && iLine[i + 1] == '>' &&
                       (i == 0 || IsBlank(iLine[i - 1])) &&
                       (i + 2 == iLine.size() || IsBlank(iLine[i + 2]));
    if (!arrow) continue;
    oCall = iLine.substr(0, i);
    // For "stats -> ok" the arrow is at 6, so the call is "stats " with its blank kept, and the
    // result starts at 9. A line ending in "->" has no position i + 3, and substr would throw
    // there, so the result is set empty.
    oResult = i + 3 <= iLine.size() ? iLine.substr(i + 3) : std::string();
    if (!oResult.empty() && oResult.back() == '\r') oResult.pop_back();
    return true;
  }
  return false;
}

std::string Unquote(const std::string& iWord) {
  std::string text;
  switch (script::ReadQuoted(iWord, text)) {
    case script::QuotedRead::kText:
      return text;
    case script::QuotedRead::kNotQuoted:
      if (iWord.find('"') != std::string::npos)
        throw ScriptError("quote inside '" + iWord + "': quote the whole text");
      return iWord;
    case script::QuotedRead::kQuoteInside:
      throw ScriptError("quote inside " + iWord);
    case script::QuotedRead::kBadEscape:
      break;
  }
  throw ScriptError("bad escape in " + iWord + ": \\x takes two hexadecimal digits");
}

std::string Quote(const std::string& iText) {
  std::string word;
  script::AppendQuoted(word, iText);
  return word;
}

std::string Printable(const std::string& iText) {
  std::string text;
  script::AppendPrintable(text, iText);
  return text;
}

std::vector<std::string> SplitAtCommas(const std::string& iText) {
  // Starting with one part means that empty text gives one empty string, and "a,,b" gives three
  // parts with the middle one empty.
  std::vector<std::string> parts(1);
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < iText.size(); ++i) {
    const char c = iText[i];
    // The escaped character is copied along with its backslash, so that \" inside a quote does not
    // flip the quoted state.
    if (quoted && c == '\\' && i + 1 < iText.size()) {
      parts.back() += c;
      parts.back() += iText[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')') --depth;
    if (c == ',' && !quoted && depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}
