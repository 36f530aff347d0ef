// ChildRun: one replay in a child process of its own, with a time limit.
//
// The reducer runs every candidate script in a fresh process: the library's
// bucket counter is one for the whole module and advances with every bucket
// any table builds, so a replay run after another in the same process would
// number its buckets differently. The child is the tool itself, given the
// options and the script; its standard output and error go to files, read
// back when it ends.
//
// POSIX only: the Windows build has no child runs (Available() is false).
//
// Thread rules: one thread. RunChild blocks until the child ends; a signal
// that sets *iStop (SIGINT) makes it kill the child and return at once.
#ifndef ChildRun_h
#define ChildRun_h

#include <csignal>
#include <string>
#include <vector>

#include "FailureSignature.h"

namespace ChildRun {

bool Available();

// The path of the program running, to start it again as a child.
std::string SelfProgram(const char* iArgv0);

// Runs iProgram with iArgs; its standard output and error are written to
// iOutFile and iErrFile and read back into the outcome. A child still running
// after iSeconds is ended (timedOut_).
RunOutcome Run(const std::string& iProgram, const std::vector<std::string>& iArgs,
               const std::string& iOutFile, const std::string& iErrFile, unsigned iSeconds,
               const volatile std::sig_atomic_t* iStop);

}  // namespace ChildRun

#endif
