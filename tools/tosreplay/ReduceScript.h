// ReduceScript: a session script as the reducer sees it, and the candidates
// made from it by leaving lines out.
//
// Each line of the script that holds a call is an entry, with the names it
// uses and declares and, when it carries one, its recorded outcome (the text
// after "->" and the indented lines below it, as written). Entries are of
// four sorts:
//   - declarations (key, object, table): kept in a candidate exactly when a
//     kept line uses what they declare, directly or through another kept
//     declaration (an object's parent=, a key written with another key);
//   - calls (every other command but use, buckets and the switches): what
//     the reducer leaves out;
//   - switches (trace, harness): kept unless a candidate leaves them out by
//     name, which the reducer tries last;
//   - fixed lines (buckets): always kept, since the bucket numbers of the
//     whole session follow from them.
// use lines are not entries: each call on a named table remembers the table
// it ran on, and a candidate writes "use NAME" wherever the table its next
// kept call ran on is not the current one.
//
// A candidate is the original's entries with a keep flag per entry (only
// those of calls and switches count) and, for object and set lines, the
// words it keeps. Render writes it as a script; Reads says whether the
// tool's reader takes it.
//
// Invariants:
//   1. Render of a candidate that keeps everything replays as the original
//      (same calls on the same tables in the same order).
//   2. A rendered candidate holds the declarations its kept lines use and no
//      other.
//   3. Rendering depends on the candidate alone: the same candidate gives the
//      same text.
#ifndef ReduceScript_h
#define ReduceScript_h

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

struct ReduceEntry {
  enum Sort { kDeclaration, kCall, kSwitch, kFixed };
  Sort sort_ = kCall;
  std::vector<std::string> words_;
  // The recorded outcome: the text after "-> ", and the indented lines that
  // follow the call, as written. recorded_ is false for a line without "->".
  bool recorded_ = false;
  std::string result_;
  std::vector<std::string> outcomeLines_;
  // The name a declaration declares (key, object or table name).
  std::string declares_;
  // Declared names the line uses: keys (without '$'), objects, tables.
  std::vector<std::string> keys_, objects_, tables_;
  // For a call on a table: the table current when it ran in the original
  // ("" for the session's unnamed table); tableCall_ is false for the others.
  bool tableCall_ = false;
  std::string table_;
};

class ReduceScript {
 public:
  // Reads a script the tool's reader takes (the caller checks that first).
  explicit ReduceScript(std::istream& iIn);

  const std::vector<ReduceEntry>& Entries() const { return entries_; }
  // Entries that hold a call, in script order.
  std::size_t CallCount() const;

 private:
  std::vector<ReduceEntry> entries_;
};

struct ReduceCandidate {
  // One flag per entry of the script; only calls' and switches' flags are
  // read. words_[i], when not empty, replaces entry i's words.
  std::vector<char> keep_;
  std::vector<std::vector<std::string>> words_;

  // The candidate that keeps every line as written.
  static ReduceCandidate All(const ReduceScript& iScript);
  bool operator==(const ReduceCandidate& iOther) const {
    return keep_ == iOther.keep_ && words_ == iOther.words_;
  }
  bool operator!=(const ReduceCandidate& iOther) const { return !(*this == iOther); }
};

// Which recorded outcomes a rendered candidate carries: none, those of every
// kept line, or only that of one entry (the call whose divergence is
// reduced for: no other call can diverge before it).
struct ReduceOutcomes {
  enum Which { kNone, kAll, kOne };
  Which which_ = kNone;
  std::size_t entry_ = 0;
};

struct RenderedScript {
  std::string text_;
  // Per line of the text, the entry it was written from; SIZE_MAX for a use
  // line the candidate added.
  std::vector<std::size_t> lineEntries_;
};

// The candidate as a script.
RenderedScript Render(const ReduceScript& iScript, const ReduceCandidate& iCandidate,
                      ReduceOutcomes iOutcomes);

// How many calls the candidate keeps.
std::size_t KeptCalls(const ReduceScript& iScript, const ReduceCandidate& iCandidate);

// Whether the tool's reader takes iText.
bool Reads(const std::string& iText);

#endif
