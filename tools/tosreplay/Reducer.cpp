#include "Reducer.h"

#include <map>
#include <set>

#include "ScriptWords.h"

namespace word = qelpdmtos::script::word;

Reducer::Reducer(const ReduceScript& iScript, const ReduceCandidate& iStart,
                 ReduceOutcomes iOutcomes, Hooks iHooks)
    : script_(iScript),
      outcomes_(iOutcomes),
      hooks_(std::move(iHooks)),
      best_(iStart),
      bestText_(Render(iScript, iStart, iOutcomes)),
      startCalls_(KeptCalls(iScript, iStart)) {}

bool Reducer::Stop() {
  if (!stopped_ && hooks_.stop_ && hooks_.stop_()) stopped_ = true;
  return stopped_;
}

bool Reducer::Try(const ReduceCandidate& iCandidate) {
  if (Stop() || iCandidate == best_) return false;
  RenderedScript text = Render(script_, iCandidate, outcomes_);
  if (text.text_ == bestText_.text_) return false;
  const std::size_t hash = std::hash<std::string>()(text.text_);
  if (rejected_.count(hash)) return false;
  if (!Reads(text.text_)) {
    ++unreadable_;
    rejected_.insert(hash);
    return false;
  }
  ++tried_;
  const bool fails = hooks_.fails_(text);
  // An interrupted run says nothing about the candidate.
  if (Stop()) return false;
  if (fails) {
    best_ = iCandidate;
    bestText_ = std::move(text);
  } else {
    rejected_.insert(hash);
  }
  if (hooks_.progress_) hooks_.progress_(*this);
  return fails;
}

// Leaves out groups of units, largest first: halves, then quarters, ...,
// down to single units, from the end of the script towards its start (the
// lines after a failure are never needed to show it).
bool Reducer::LeaveOut(Units iUnits) {
  Units live;
  for (std::vector<std::size_t>& u : iUnits) {
    bool kept = false;
    for (std::size_t e : u) kept = kept || best_.keep_[e];
    if (kept) live.push_back(std::move(u));
  }
  bool changed = false;
  std::size_t size = (live.size() + 1) / 2;
  while (!live.empty() && !Stop()) {
    for (std::size_t end = live.size(); end > 0 && !Stop();) {
      const std::size_t start = end >= size ? end - size : 0;
      ReduceCandidate c = best_;
      for (std::size_t u = start; u < end; ++u)
        for (std::size_t e : live[u]) c.keep_[e] = 0;
      if (Try(c)) {
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(start),
                   live.begin() + static_cast<std::ptrdiff_t>(end));
        changed = true;
      }
      end = start;
    }
    if (size == 1) break;
    size = (size + 1) / 2;
  }
  return changed;
}

Reducer::Units Reducer::TableUnits() const {
  std::map<std::string, std::vector<std::size_t>> byTable;
  const std::vector<ReduceEntry>& entries = script_.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ReduceEntry& e = entries[i];
    if (e.sort_ != ReduceEntry::kCall) continue;
    if (e.tableCall_) byTable[e.table_].push_back(i);
    if (e.words_[0] == word::kDrop) byTable[e.words_[1]].push_back(i);
  }
  // In the order the tables were made, the unnamed one first.
  Units units;
  if (byTable.count("")) units.push_back(byTable[""]);
  for (const ReduceEntry& e : entries)
    if (e.words_[0] == word::kTable && byTable.count(e.declares_))
      units.push_back(byTable[e.declares_]);
  return units;
}

Reducer::Units Reducer::BareCallUnits() const {
  Units units;
  const std::vector<ReduceEntry>& entries = script_.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ReduceEntry& e = entries[i];
    if (e.sort_ == ReduceEntry::kCall && e.keys_.empty() && e.objects_.empty())
      units.push_back({i});
  }
  return units;
}

// Per object (or key), in the order of their declarations, the calls that
// name it.
Reducer::Units Reducer::NameUnits(bool iObjects) const {
  const std::vector<ReduceEntry>& entries = script_.Entries();
  std::map<std::string, std::size_t> unitOf;
  Units units;
  const char* declaration = iObjects ? word::kObject : word::kKey;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ReduceEntry& e = entries[i];
    if (e.sort_ == ReduceEntry::kDeclaration && e.words_[0] == declaration) {
      unitOf[e.declares_] = units.size();
      units.emplace_back();
    }
    if (e.sort_ != ReduceEntry::kCall) continue;
    for (const std::string& name : iObjects ? e.objects_ : e.keys_) {
      const auto u = unitOf.find(name);
      if (u != unitOf.end() && (units[u->second].empty() || units[u->second].back() != i))
        units[u->second].push_back(i);
    }
  }
  return units;
}

Reducer::Units Reducer::CallUnits(bool iSwitches) const {
  Units units;
  const ReduceEntry::Sort sort = iSwitches ? ReduceEntry::kSwitch : ReduceEntry::kCall;
  for (std::size_t i = 0; i < script_.Entries().size(); ++i)
    if (script_.Entries()[i].sort_ == sort) units.push_back({i});
  return units;
}

// Runs of calls, then single calls, until a sweep of single calls leaves
// none out.
bool Reducer::LeaveOutCalls() {
  bool changed = false;
  while (LeaveOut(CallUnits(false)) && !Stop()) changed = true;
  return changed;
}

// Switches one at a time, then the words of object and set lines past the
// name, one at a time.
bool Reducer::Simplify() {
  bool changed = LeaveOut(CallUnits(true));
  const std::vector<ReduceEntry>& entries = script_.Entries();
  // Only the lines written now: leaving words out never brings a line in.
  std::set<std::size_t> written(bestText_.lineEntries_.begin(), bestText_.lineEntries_.end());
  for (std::size_t i : written) {
    if (i >= entries.size() || Stop()) break;
    const std::string& command = entries[i].words_[0];
    if (command != word::kObject && command != word::kSet) continue;
    for (std::size_t w = 2;;) {
      const std::vector<std::string>& words =
          best_.words_[i].empty() ? entries[i].words_ : best_.words_[i];
      if (w >= words.size() || Stop()) break;
      ReduceCandidate c = best_;
      c.words_[i] = words;
      c.words_[i].erase(c.words_[i].begin() + static_cast<std::ptrdiff_t>(w));
      if (Try(c)) {
        changed = true;
      } else {
        ++w;
      }
    }
  }
  return changed;
}

void Reducer::Run(bool iSimplify) {
  bool changed = true;
  while (changed && !Stop()) {
    changed = LeaveOut(TableUnits());
    changed = LeaveOut(BareCallUnits()) || changed;
    changed = LeaveOut(NameUnits(true)) || changed;
    changed = LeaveOut(NameUnits(false)) || changed;
    changed = LeaveOutCalls() || changed;
    if (!changed && iSimplify) changed = Simplify();
  }
}

void Reducer::Polish() {
  bool changed = true;
  while (changed && !Stop()) {
    changed = LeaveOutCalls();
    if (!changed) changed = Simplify();
  }
}
