// Reducer: delta debugging of a session script, down to a candidate from
// which no single call can be left out without losing the failure.
//
// The reducer knows nothing of processes or failures: it asks its test
// whether a rendered candidate still fails, and keeps the smallest candidate
// for which the test said so. Passes go from coarse to fine, each leaving out
// groups of lines by halves, then quarters, down to one group at a time:
//   1. whole tables (every call made on one);
//   2. the calls that name no key and no object (dumps, statistics, sweeps);
//   3. objects, with every call that names one;
//   4. keys, with every call that names one;
//   5. runs of calls, then single calls;
// and then simplifications of what is left: trace and harness switches one
// at a time, and the words of object and set lines (kinds, answers) one at a
// time. The passes repeat until a whole round changes nothing, so that the
// last round tried every single call (and switch, and word) in vain.
//
// Invariants:
//   1. Best() is always a candidate the test said fails (the start, at first).
//   2. A candidate the reader does not take is never given to the test.
//   3. The same script, start and test answers give the same candidates in
//      the same order: nothing depends on time or chance.
//   4. Once Stop() answers true no more candidates are tried; Best() stands.
#ifndef Reducer_h
#define Reducer_h

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ReduceScript.h"

class Reducer {
 public:
  struct Hooks {
    // Whether the rendered script shows the failure.
    std::function<bool(const RenderedScript&)> fails_;
    // Whether to stop at once (an interrupt).
    std::function<bool()> stop_;
    // Called after each candidate tried.
    std::function<void(const Reducer&)> progress_;
  };

  // iStart must fail.
  Reducer(const ReduceScript& iScript, const ReduceCandidate& iStart, ReduceOutcomes iOutcomes,
          Hooks iHooks);

  // Runs the passes until a round changes nothing, or until stopped;
  // without iSimplify, only those that leave calls out.
  void Run(bool iSimplify = true);
  // Only the single-call and simplification passes (for a start that is
  // near minimal already).
  void Polish();

  const ReduceCandidate& Best() const { return best_; }
  const RenderedScript& BestText() const { return bestText_; }
  std::size_t BestCalls() const { return KeptCalls(script_, best_); }
  std::size_t StartCalls() const { return startCalls_; }
  std::size_t Tried() const { return tried_; }
  std::size_t Unreadable() const { return unreadable_; }
  bool Stopped() const { return stopped_; }

 private:
  typedef std::vector<std::vector<std::size_t>> Units;

  bool Try(const ReduceCandidate& iCandidate);
  bool Stop();
  bool LeaveOut(Units iUnits);
  bool LeaveOutCalls();
  bool Simplify();

  Units TableUnits() const;
  Units BareCallUnits() const;
  Units NameUnits(bool iObjects) const;
  Units CallUnits(bool iSwitches) const;

  const ReduceScript& script_;
  ReduceOutcomes outcomes_;
  Hooks hooks_;
  ReduceCandidate best_;
  RenderedScript bestText_;
  std::unordered_set<std::size_t> rejected_;  // hashes of texts that did not fail
  std::size_t startCalls_, tried_ = 0, unreadable_ = 0;
  bool stopped_ = false;
};

#endif
