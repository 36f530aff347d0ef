// FailureSignature: which failure a replay shows, told so that a smaller
// script can be found to show the same one.
//
// A replay of a script can fail four ways, its kinds: --verify stops at a
// call whose outcome differs from the one recorded ("verify"), --check stops
// after the first call that leaves the table unsound ("check"), the end line
// lists objects whose reference count is off ("unbalanced"), or the process
// ends by a signal or a sanitizer's report ("crash"). The signature of a
// failure is a text that two runs share exactly when they show the same
// failure:
//   - verify: the call (its words, so its command and the declared names it
//     uses) and the first line in which the recorded and the replayed outcome
//     differ, both sides;
//   - check: the checker's first finding;
//   - unbalanced: the [unbalanced] lines, one per object;
//   - crash: the signal, or the sanitizer and the kind of its report.
// Every number in them is masked (MaskNumbers): places, chain numbers and
// counts change as calls are left out, and the failure is the same.
//
// Invariants:
//   1. A run that shows no failure of a kind has the empty signature for it.
//   2. A run that timed out or was interrupted shows no failure.
#ifndef FailureSignature_h
#define FailureSignature_h

#include <string>
#include <vector>

enum class FailureKind { kVerify, kCheck, kUnbalanced, kCrash, kAny };

// "verify", "check", "unbalanced", "crash", "any"; false for another word.
bool ParseFailureKind(const std::string& iWord, FailureKind& oKind);
const char* FailureKindName(FailureKind iKind);

// How a replay ended and what it printed.
struct RunOutcome {
  bool timedOut_ = false;
  bool interrupted_ = false;
  int exitStatus_ = -1;  // -1 when it ended by a signal
  int signal_ = 0;       // the signal that ended it, 0 for none
  std::string out_, err_;
};

// iText with every decimal number that is not part of a name replaced by
// '#', every run of blanks by one blank, and none at either end.
std::string MaskNumbers(const std::string& iText);

// The signature of the run's failure of kind iKind (not kAny); empty for none.
std::string FailureOf(FailureKind iKind, const RunOutcome& iRun);

// The script line at which --verify stopped the run; 0 when it did not.
int VerifyStopLine(const RunOutcome& iRun);

// The kind of the first failure the run shows (a run with --verify and
// --check stops at the first of the two); kAny when it shows none.
FailureKind FirstFailure(const RunOutcome& iRun);

// The options a replay is run with to show a failure of kind iKind; for
// kAny those that show every kind.
std::vector<std::string> ReplayOptions(FailureKind iKind, bool iRecorded);

#endif
