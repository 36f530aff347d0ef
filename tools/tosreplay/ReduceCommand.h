// ReduceCommand: tosreplay --reduce KIND -o OUT SCRIPT.
//
// Finds the failure of kind KIND (verify, check, unbalanced, crash; any: the
// first the script shows) that SCRIPT shows when replayed, then writes to OUT
// a script as small as the Reducer finds that shows the same failure (see
// FailureSignature): every candidate is replayed by the tool itself in a
// child process of its own, with a time limit. SCRIPT is only read. OUT is
// written only with a script that was seen to fail (and for verify, carries
// the recorded outcomes of the lines it kept), first into OUT.part, then
// renamed.
//
// The error stream carries a progress line while it works (calls left,
// candidates tried, time) and a summary line at the end. SIGINT stops the
// search: the smallest script found so far is written.
//
// Exit status: 0 written; 1 SCRIPT shows no such failure, nothing written;
// 2 usage, unreadable script, or no child runs in this build; 3 the tool
// failed (the failure did not show again from the result: nothing written);
// 130 interrupted, the smallest script so far written.
#ifndef ReduceCommand_h
#define ReduceCommand_h

#include <ostream>
#include <string>

// Tells its progress, its summary and what went wrong on ioErr, standard
// error; it writes nothing on standard output.
int RunReduce(const std::string& iKind, const std::string& iOut, const std::string& iScript,
              std::ostream& ioErr);

#endif
