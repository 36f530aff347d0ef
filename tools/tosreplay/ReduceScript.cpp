/*
 * Splits a script into entries and writes a chosen subset back as a script that still declares
 * what it uses. The constructor drops the use lines and notes each table call's current table
 * instead; Render() writes use lines again where the kept calls need them and derives the
 * declarations from the names those calls carry. MakeEntry() collects these names, both on reading
 * and for a line a candidate has rewritten. Words are indexed without length checks, so
 * ReadScript() must have accepted the text first.
 */
#include "ReduceScript.h"

#include <cstdint>
#include <set>
#include <sstream>

#include "Script.h"
#include "ScriptError.h"
#include "ScriptWords.h"
#include "Words.h"

namespace {

namespace word = qelpdmtos::script::word;

// The table of a call made after the current table was dropped.
const char kNoTable[] = "\n";

bool IsTableCall(const std::vector<std::string>& iWords) {
  static const std::set<std::string> kCalls = {
      word::kAppend,   word::kRemove,      word::kLocate,     word::kGetType,
      word::kGetHisto, word::kUpdateHisto, word::kFirst,      word::kNext,
      word::kPick,     word::kClean,       word::kPurge,      word::kDump,
      word::kStats,    word::kIntegrity,   word::kCheckTable, "corrupt"};
  // A cursor line depends on the current table only if its third word starts with the place
  // prefix.
  if (iWords[0] == word::kCursor)
    return iWords.size() > 2 && !iWords[2].empty() && iWords[2][0] == word::kPlacePrefix;
  return kCalls.count(iWords[0]) != 0;
}

// Every "$NAME" outside quotes: the keys a word uses.
void AddKeys(const std::string& iWord, std::vector<std::string>& ioKeys) {
  bool quoted = false;
  for (std::size_t i = 0; i < iWord.size(); ++i) {
    const char c = iWord[i];
    // Inside quotes a backslash hides the next character, so an escaped quote does not end the
    // quoted part.
    if (quoted && c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (quoted || c != '$') continue;
    std::size_t end = i + 1;
    while (end < iWord.size() && std::string("(),\"$ \t").find(iWord[end]) == std::string::npos)
      ++end;
    ioKeys.push_back(iWord.substr(i + 1, end - i - 1));
    // Steps back so that the loop looks at the stopping character itself, which may open a quote
    // or start another key: in ($A,$B) the first scan stops at the comma, gives A, and the loop
    // goes on from there to find B.
    i = end - 1;
  }
}

// The null pointer has no declaration, so it must not be asked for as an object.
void AddObject(const std::string& iName, std::vector<std::string>& ioObjects) {
  if (iName != word::kNull) ioObjects.push_back(iName);
}

// The objects an object's settings name: parent=, alternate=, lookup=,
// product= one each, matches= and members= a list.
void AddSettingObjects(const std::vector<std::string>& iWords, std::size_t iFrom,
                       std::vector<std::string>& ioObjects) {
  for (std::size_t i = iFrom; i < iWords.size(); ++i) {
    const std::string& w = iWords[i];
    const std::size_t eq = w.find(word::kOptionValue);
    if (eq == std::string::npos) continue;
    const std::string option = w.substr(0, eq), value = w.substr(eq + 1);
    if (option == word::kParent || option == word::kAlternate || option == word::kLookUp ||
        option == word::kProduct)
      AddObject(value, ioObjects);
    if (option == word::kMatches || option == word::kMembers)
      for (const std::string& name : SplitAtCommas(value)) AddObject(name, ioObjects);
  }
}

ReduceEntry MakeEntry(std::vector<std::string> iWords) {
  ReduceEntry e;
  const std::string& c = iWords[0];
  for (std::size_t i = 1; i < iWords.size(); ++i) AddKeys(iWords[i], e.keys_);
  if (c == word::kKey || c == word::kObject || c == word::kTable) {
    e.sort_ = ReduceEntry::kDeclaration;
    e.declares_ = iWords[1];
    if (c == word::kObject) AddSettingObjects(iWords, 2, e.objects_);
  } else if (c == word::kTrace || c == word::kHarness) {
    e.sort_ = ReduceEntry::kSwitch;
  } else if (c == word::kBuckets) {
    // Kept in every candidate, whatever its keep_ mark says.
    e.sort_ = ReduceEntry::kFixed;
  } else if (c == word::kSet) {
    AddObject(iWords[1], e.objects_);
    AddSettingObjects(iWords, 2, e.objects_);
  } else if (c == word::kKill || c == word::kRevive || c == word::kRefCount || c == word::kAddRef ||
             c == word::kRelease || c == word::kPurge) {
    AddObject(iWords[1], e.objects_);
  } else if (c == word::kAppend) {
    AddObject(iWords[3], e.objects_);
  } else if (c == word::kPick) {
    AddObject(iWords[2], e.objects_);
  } else if (c == word::kDrop) {
    e.tables_.push_back(iWords[1]);
  }
  // c refers to the first of these words, so they are moved out only after the last test on it.
  e.words_ = std::move(iWords);
  return e;
}

std::string Joined(const std::vector<std::string>& iWords) {
  std::string text;
  for (const std::string& w : iWords) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace

ReduceScript::ReduceScript(std::istream& iIn) {
  std::string line, current;
  ReduceEntry* last = nullptr;
  while (std::getline(iIn, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && start > 0 && line[start] == '[') {
      // Outcome lines count only below a call with a recorded result; after a use line last is
      // null and they are dropped.
      if (last && last->recorded_) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        last->outcomeLines_.push_back(line);
      }
      continue;
    }
    std::string call = line, result;
    const bool recorded = SplitRecorded(line, call, result);
    std::vector<std::string> words = SplitWords(call);
    if (words.empty()) continue;
    if (words[0] == word::kUse) {
      current = words[1];
      last = nullptr;
      continue;
    }
    ReduceEntry e = MakeEntry(std::move(words));
    e.recorded_ = recorded;
    e.result_ = std::move(result);
    if (IsTableCall(e.words_)) {
      e.tableCall_ = true;
      // Empty before the first table is declared and kNoTable after the current one is dropped. A
      // line read by getline holds no newline, so kNoTable cannot match a real name.
      e.table_ = current;
      if (!current.empty() && current != kNoTable) e.tables_.push_back(current);
    }
    // Declaring a table makes it current: after T1 and T2 are declared, calls belong to T2 until a
    // use line, another declaration or a drop of T2.
    if (e.words_[0] == word::kTable) current = e.declares_;
    if (e.words_[0] == word::kDrop && e.words_[1] == current) current = kNoTable;
    entries_.push_back(std::move(e));
    // push_back may move the entries, so the pointer is taken anew after each one.
    last = &entries_.back();
  }
}

std::size_t ReduceScript::CallCount() const {
  std::size_t n = 0;
  for (const ReduceEntry& e : entries_) n += e.sort_ == ReduceEntry::kCall;
  return n;
}

ReduceCandidate ReduceCandidate::All(const ReduceScript& iScript) {
  ReduceCandidate c;
  c.keep_.assign(iScript.Entries().size(), 1);
  // An empty word list stands for the script's own words; WordsOf() relies on this.
  c.words_.resize(iScript.Entries().size());
  return c;
}

namespace {

// The keep_ mark of a declaration is ignored, since Render() decides from use whether it stays.
bool Kept(const ReduceEntry& iEntry, const ReduceCandidate& iCandidate, std::size_t i) {
  return iEntry.sort_ == ReduceEntry::kFixed ||
         (iEntry.sort_ != ReduceEntry::kDeclaration && iCandidate.keep_[i]);
}

struct Needed {
  std::set<std::string> keys_, objects_, tables_;
  // Comparing addresses is enough because WordsOf() returns the entry's own words by reference
  // when the line is not rewritten.
  void Add(const ReduceEntry& iEntry, const std::vector<std::string>& iWords) {
    // A rewritten line names fewer objects and keys: read them again.
    if (&iWords != &iEntry.words_) {
      const ReduceEntry again = MakeEntry(iWords);
      keys_.insert(again.keys_.begin(), again.keys_.end());
      objects_.insert(again.objects_.begin(), again.objects_.end());
      // The current table is not among the line's words, so reading them again would miss it; it
      // comes from the original entry.
      tables_.insert(iEntry.tables_.begin(), iEntry.tables_.end());
      return;
    }
    keys_.insert(iEntry.keys_.begin(), iEntry.keys_.end());
    objects_.insert(iEntry.objects_.begin(), iEntry.objects_.end());
    tables_.insert(iEntry.tables_.begin(), iEntry.tables_.end());
  }
  bool Has(const ReduceEntry& iDeclaration) const {
    const std::string& c = iDeclaration.words_[0];
    const std::set<std::string>& names = c == word::kKey      ? keys_
                                         : c == word::kObject ? objects_
                                                              : tables_;
    return names.count(iDeclaration.declares_) != 0;
  }
};

const std::vector<std::string>& WordsOf(const ReduceScript& iScript,
                                        const ReduceCandidate& iCandidate, std::size_t i) {
  return iCandidate.words_[i].empty() ? iScript.Entries()[i].words_ : iCandidate.words_[i];
}

}  // namespace

RenderedScript Render(const ReduceScript& iScript, const ReduceCandidate& iCandidate,
                      ReduceOutcomes iOutcomes) {
  const std::vector<ReduceEntry>& entries = iScript.Entries();
  Needed needed;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (Kept(entries[i], iCandidate, i)) needed.Add(entries[i], WordsOf(iScript, iCandidate, i));
  // A declaration names only what earlier lines declared: one pass backwards
  // takes in what the needed ones need.
  std::vector<char> declared(entries.size(), 0);
  // If a kept call uses B and B names A as its parent, the walk meets B first, adds A, and then
  // finds A needed at its earlier line.
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (entries[i].sort_ != ReduceEntry::kDeclaration || !needed.Has(entries[i])) continue;
    declared[i] = 1;
    needed.Add(entries[i], WordsOf(iScript, iCandidate, i));
  }
  RenderedScript r;
  std::string current;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ReduceEntry& e = entries[i];
    if (!declared[i] && !Kept(e, iCandidate, i)) continue;
    // Here current follows the script being written, not the original. With T1 and T2 both
    // declared, a kept call on T1 gets a use line; if T2's declaration is left out, T1 is still
    // current and none is written.
    if (e.tableCall_ && e.table_ != current && !e.table_.empty() && e.table_ != kNoTable) {
      r.text_ += std::string(word::kUse) + " " + e.table_ + "\n";
      // Keeps one element per line of text, so that text line n is lineEntries_[n - 1]; a use line
      // belongs to no entry.
      r.lineEntries_.push_back(SIZE_MAX);
      current = e.table_;
    }
    if (e.words_[0] == word::kTable) current = e.declares_;
    if (e.words_[0] == word::kDrop && e.words_[1] == current) current = kNoTable;
    r.text_ += Joined(WordsOf(iScript, iCandidate, i));
    r.lineEntries_.push_back(i);
    const bool outcome =
        e.recorded_ && (iOutcomes.which_ == ReduceOutcomes::kAll ||
                        (iOutcomes.which_ == ReduceOutcomes::kOne && iOutcomes.entry_ == i));
    if (outcome) r.text_ += word::kArrow + e.result_;
    r.text_ += '\n';
    if (!outcome) continue;
    for (const std::string& line : e.outcomeLines_) {
      r.text_ += line + '\n';
      // Outcome lines map to their call, so a replay that stops on one still leads back to that
      // entry.
      r.lineEntries_.push_back(i);
    }
  }
  return r;
}

// Switches, declarations and fixed lines do not count towards a candidate's size.
std::size_t KeptCalls(const ReduceScript& iScript, const ReduceCandidate& iCandidate) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < iScript.Entries().size(); ++i)
    n += iScript.Entries()[i].sort_ == ReduceEntry::kCall && iCandidate.keep_[i];
  return n;
}

// Only whether ReadScript() accepts the text matters here: the steps and the message are
// discarded, and exceptions other than ScriptError pass on to the caller.
bool Reads(const std::string& iText) {
  std::istringstream in(iText);
  try {
    ReadScript(in, "candidate");
  } catch (const ScriptError&) {
    return false;
  }
  return true;
}
