// The reference's catalogue of the messages a script gets when it is read
// and run (docs/tosreplay.md, "Messages") against the reader and the tool:
//   - every message of a table of malformed lines, one or more per way a
//     line can be wrong, matches an entry of the catalogue, and every entry
//     is met by one of them;
//   - every text the reader's sources build a message from (the string
//     literals of each ScriptError, of the other messages told on standard
//     error, and of the hints) appears in the catalogue, so that a message
//     added to the reader without its entry fails here even before a bad
//     line for it is added to the table.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Script.h"
#include "ScriptError.h"

#ifndef QELREPLAY_REFERENCE
#error "QELREPLAY_REFERENCE: the path of docs/tosreplay.md"
#endif
#ifndef QELREPLAY_SOURCE_DIR
#error "QELREPLAY_SOURCE_DIR: the folder of the reader's sources"
#endif

namespace {

std::string ReadFile(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << iPath;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Between(const std::string& iText, const std::string& iBegin, const std::string& iEnd) {
  const std::size_t b = iText.find(iBegin);
  const std::size_t e = iText.find(iEnd);
  if (b == std::string::npos || e == std::string::npos || e < b) return "";
  return iText.substr(b + iBegin.size(), e - b - iBegin.size());
}

struct Catalogue {
  std::string text_;                  // the whole section, as a reader sees it
  std::vector<std::string> entries_;  // the line messages, placeholders and all
};

// iText with each "\|" as the "|" it stands for: a table cell writes a
// "|" of a message that way, code spans included.
std::string WithoutCellEscapes(std::string iText) {
  for (std::size_t at = iText.find("\\|"); at != std::string::npos; at = iText.find("\\|", at))
    iText.erase(at, 1);
  return iText;
}

// A table's first column holds each message as a code span (double
// backticks when it holds a quote).
Catalogue LoadCatalogue() {
  const std::string page = ReadFile(QELREPLAY_REFERENCE);
  Catalogue c;
  c.text_ = WithoutCellEscapes(Between(page, "<!-- messages:begin -->", "<!-- messages:end -->"));
  const std::string lines = WithoutCellEscapes(
      Between(page, "<!-- line-messages:begin -->", "<!-- line-messages:end -->"));
  std::istringstream rows(lines);
  for (std::string row; std::getline(rows, row);) {
    const std::string ticks = row.compare(0, 4, "| ``") == 0 ? "``" : "`";
    if (row.compare(0, 2 + ticks.size(), "| " + ticks) != 0) continue;
    const std::size_t from = 2 + ticks.size();
    const std::size_t to = row.find(ticks + " |", from);
    if (to != std::string::npos) c.entries_.push_back(row.substr(from, to - from));
  }
  return c;
}

// Whether iText is iEntry with each <...> standing for any text (none too).
bool Matches(const std::string& iText, const std::string& iEntry, std::size_t iAt = 0,
             std::size_t iFrom = 0) {
  if (iFrom == iEntry.size()) return iAt == iText.size();
  const std::size_t close = iEntry[iFrom] == '<' ? iEntry.find('>', iFrom) : std::string::npos;
  if (close != std::string::npos) {
    for (std::size_t at = iAt; at <= iText.size(); ++at)
      if (Matches(iText, iEntry, at, close + 1)) return true;
    return false;
  }
  return iAt < iText.size() && iText[iAt] == iEntry[iFrom] &&
         Matches(iText, iEntry, iAt + 1, iFrom + 1);
}

// A message without the "s.tos:LINE: " the reader puts before it.
std::string WithoutPlace(const std::string& iMessage) {
  const std::string file = "s.tos:";
  if (iMessage.compare(0, file.size(), file) != 0) return iMessage;
  std::size_t at = file.size();
  while (at < iMessage.size() && std::isdigit(static_cast<unsigned char>(iMessage[at]))) ++at;
  if (at == file.size() || iMessage.compare(at, 2, ": ") != 0) return iMessage;
  return iMessage.substr(at + 2);
}

// What the reader tells of a script, one message per line.
std::vector<std::string> Messages(const std::string& iScript) {
  std::istringstream in(iScript);
  std::string told;
  try {
    ReadScript(in, "s.tos");
  } catch (const ScriptError& e) {
    told = e.what();
  }
  std::vector<std::string> messages;
  std::istringstream lines(told);
  for (std::string line; std::getline(lines, line);) messages.push_back(line);
  return messages;
}

std::string Repeat(char iChar, std::size_t iCount) { return std::string(iCount, iChar); }

TEST(ScriptMessageCatalogueTest, EveryMessageOfAMalformedLineIsInTheCatalogue) {
  const Catalogue catalogue = LoadCatalogue();
  ASSERT_GT(catalogue.entries_.size(), 20u) << "no catalogue in " << QELREPLAY_REFERENCE;
  std::vector<bool> met(catalogue.entries_.size(), false);

  std::string tooMany;
  for (int i = 0; i < 21; ++i) tooMany += "clean x\n";
  const std::string kScripts[] = {
      // Words.
      "append 00 00 null \"Arvex\n",
      "locate a)\n",
      "locate name(00\n",
      "object a\nappend 00 00 a Arvex\"Root\"\n",
      "object a\nappend 00 00 a \"a\"\"b\"\n",
      "object a\nappend 00 00 a \"a\\x4\"\n",
      // Commands.
      "frobnicate\n",
      "loacte 00\n",
      "append 00 00 null\n",
      "dump trace=t detail=1 mode=1 x\n",
      "set\n",
      "trace customer maybe\n",
      "harness perhaps\n",
      // Recorded outcomes.
      "-> S_OK\n",
      "    [trace PDMBaseTrace] text\n",
      "clean\n    [syslog] text\n",
      // Keys.
      "key $k 00\n",
      "key k 00\nkey k 01\n",
      "locate $nokey\n",
      "key bolt1 00\nlocate $bolt2\n",
      "locate 0a-g1\n",
      "key bolt.id 00\nlocate bolt.id\n",
      "locate 0-a1\n",
      "locate 0a1\n",
      "locate nam(00)\n",
      "locate name(00)x\n",
      "locate name(00,01,02,03,04)\n",
      "locate name(\"" + Repeat('x', 256) + "\")\n",
      // Objects.
      "object 2nd\n",
      "object null\n",
      "object a\nobject a\n",
      "kill null\n",
      "append 00 00 ghost T\n",
      "object nut\nkill nutt\n",
      "object a wheel\n",
      "object a psname=\n",
      "object a colour=red\n",
      "object a unset=psname\n",
      "object a product=null\n",
      "object a product=hbu\n",
      "object a product matches=a,,a\n",
      "object a product\nobject b product parent=a\nset a parent=b\n",
      // Walks and cursors.
      "next walk\n",
      "first 00 walk\nnext wlak\n",
      "cursor c somewhere\n",
      "cursor c @0\n",
      "cursor c @b.0\n",
      "cursor c @0.32767\n",
      // Tables.
      "table t/1\n",
      "table axle\ntable axle\n",
      "table axle\ndrop axle\ntable axle\n",
      "table axle\nuse axel\n",
      "table axle\ndrop axle\nuse axle\n",
      "locate 00\nbuckets 2\n",
      "buckets some\n",
      "buckets 65536\n",
      // Numbers and statuses.
      "pick 00 null fast\n",
      "object a querystate=E_WHAT\n",
      "object a tos=+1\n",
      "dump detail=256\n",
      "dump mode=99999999999\n",
      "dump colour=red\n",
      "dump trace=\n",
      "dump trace=\"\"\n",
      // More than twenty.
      tooMany,
  };
  for (const std::string& script : kScripts) {
    const std::vector<std::string> messages = Messages(script);
    EXPECT_FALSE(messages.empty()) << "read without a message:\n" << script;
    for (const std::string& told : messages) {
      const std::string message = WithoutPlace(told);
      bool known = false;
      for (std::size_t i = 0; i < catalogue.entries_.size(); ++i) {
        if (!Matches(message, catalogue.entries_[i])) continue;
        known = true;
        met[i] = true;
      }
      EXPECT_TRUE(known) << "not in the catalogue: '" << message << "'";
    }
  }
  for (std::size_t i = 0; i < met.size(); ++i)
    EXPECT_TRUE(met[i]) << "no malformed line of this test gets '" << catalogue.entries_[i] << "'";
}

// ---- The texts the sources build messages from ---------------------------

struct Token {
  enum Kind { kWord, kText, kMark } kind_;
  std::string text_;  // a literal's value, escapes undone
};

// The tokens of a C++ source: words, string literals, punctuation; comments,
// character literals and preprocessor lines dropped. Enough for the reader's
// sources, which hold no raw strings.
std::vector<Token> Tokens(const std::string& iSource) {
  std::vector<Token> tokens;
  const std::size_t n = iSource.size();
  for (std::size_t i = 0; i < n;) {
    const char c = iSource[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (iSource.compare(i, 2, "//") == 0 ||
               (c == '#' && (i == 0 || iSource[i - 1] == '\n'))) {
      i = iSource.find('\n', i);
      if (i == std::string::npos) i = n;
    } else if (iSource.compare(i, 2, "/*") == 0) {
      i = iSource.find("*/", i + 2);
      i = i == std::string::npos ? n : i + 2;
    } else if (c == '"' || c == '\'') {
      std::string value;
      for (++i; i < n && iSource[i] != c; ++i) {
        if (iSource[i] == '\\' && i + 1 < n) {
          const char e = iSource[++i];
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          value += iSource[i];
        }
      }
      ++i;
      if (c == '\'') continue;
      // Adjacent literals are one.
      if (!tokens.empty() && tokens.back().kind_ == Token::kText)
        tokens.back().text_ += value;
      else
        tokens.push_back({Token::kText, value});
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t e = i;
      while (e < n && (std::isalnum(static_cast<unsigned char>(iSource[e])) || iSource[e] == '_'))
        ++e;
      tokens.push_back({Token::kWord, iSource.substr(i, e - i)});
      i = e;
    } else {
      tokens.push_back({Token::kMark, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

bool IsMark(const Token& iToken, const char* iMark) {
  return iToken.kind_ == Token::kMark && iToken.text_ == iMark;
}

// The literals of every message the source builds: the arguments of each
// ScriptError(...) and UsageError(...), the statements that add to the
// reader's error text (errors +=) or write to standard error (std::cerr, or
// the tool's error stream ioErr, and the usage text kUsage where it is
// defined), and
// the statement of each hint ("did you mean").
std::vector<std::string> MessageTexts(const std::vector<Token>& iTokens) {
  std::vector<std::string> texts;
  auto collect = [&](std::size_t iFrom, std::size_t iTo) {
    for (std::size_t k = iFrom; k < iTo; ++k)
      if (iTokens[k].kind_ == Token::kText) texts.push_back(iTokens[k].text_);
  };
  auto statementEnd = [&](std::size_t iFrom) {
    std::size_t k = iFrom;
    while (k < iTokens.size() && !IsMark(iTokens[k], ";")) ++k;
    return k;
  };
  for (std::size_t i = 0; i < iTokens.size(); ++i) {
    const Token& t = iTokens[i];
    if (t.kind_ == Token::kWord && (t.text_ == "ScriptError" || t.text_ == "UsageError") &&
        i + 1 < iTokens.size() && IsMark(iTokens[i + 1], "(")) {
      std::size_t k = i + 2;
      for (int depth = 1; k < iTokens.size() && depth > 0; ++k) {
        if (IsMark(iTokens[k], "(")) ++depth;
        if (IsMark(iTokens[k], ")")) --depth;
      }
      collect(i + 2, k);
    } else if (t.kind_ == Token::kWord && i + 2 < iTokens.size() &&
               (t.text_ == "cerr" || (t.text_ == "ioErr" && IsMark(iTokens[i + 1], "<")) ||
                (t.text_ == "kUsage" && IsMark(iTokens[i + 1], "[")) ||
                (t.text_ == "errors" && IsMark(iTokens[i + 1], "+") &&
                 IsMark(iTokens[i + 2], "=")))) {
      collect(i, statementEnd(i));
    } else if (t.kind_ == Token::kText && t.text_.find("did you mean") != std::string::npos) {
      std::size_t from = i;
      while (from > 0 && !IsMark(iTokens[from - 1], ";") && !IsMark(iTokens[from - 1], "{") &&
             !IsMark(iTokens[from - 1], "}"))
        --from;
      collect(from, statementEnd(i));
    }
  }
  return texts;
}

std::string Trimmed(const std::string& iText) {
  const std::size_t b = iText.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  return iText.substr(b, iText.find_last_not_of(" \t\n") - b + 1);
}

TEST(ScriptMessageCatalogueTest, EveryTextOfTheReadersMessagesIsInTheCatalogue) {
  const Catalogue catalogue = LoadCatalogue();
  ASSERT_FALSE(catalogue.text_.empty()) << "no catalogue in " << QELREPLAY_REFERENCE;
  std::size_t checked = 0, sources = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QELREPLAY_SOURCE_DIR)) {
    if (entry.path().extension() != ".cpp") continue;
    ++sources;
    for (const std::string& text : MessageTexts(Tokens(ReadFile(entry.path().string())))) {
      // A literal of several lines (the usage) is looked for line by line.
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        const std::string piece = Trimmed(line);
        if (piece.empty()) continue;
        ++checked;
        EXPECT_NE(catalogue.text_.find(piece), std::string::npos)
            << entry.path().filename().string() << " builds a message with '" << piece
            << "', which the catalogue lacks";
      }
    }
  }
  EXPECT_GE(sources, 5u) << "no sources in " << QELREPLAY_SOURCE_DIR;
  EXPECT_GT(checked, 40u) << "too few message texts found: is the scan still right?";
}

}  // namespace
