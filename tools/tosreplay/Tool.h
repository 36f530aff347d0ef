// Tool: the whole of tosreplay but the process: its command line, the
// script file, and the messages of the run around the transcript.
//
//   tosreplay [--check] [--verify] [--chains] SCRIPT
//   tosreplay --reduce KIND -o OUT SCRIPT
//   tosreplay -h | --help | --version
//
// Reads the whole script first; a malformed one is reported on the error
// stream, one "SCRIPT:LINE: what is wrong" per malformed line, and nothing
// runs (exit 2). Otherwise it is replayed (see Replay) on the output stream
// and the exit status is the replay's. The output stream holds the
// transcript alone; the error stream what the tool tells of the run: a
// script with no call before it runs, and after the end line the verdict
// of --verify, or a note that the script's recorded outcomes went
// unchecked. --reduce writes a smaller script that shows SCRIPT's failure
// (see ReduceCommand).
//
// The options are one table (kOptions in Tool.cpp) that drives parsing,
// --help and the usage message.
#ifndef Tool_h
#define Tool_h

#include <ostream>
#include <string>
#include <vector>

class CommandLine;

// tosreplay's options.
const CommandLine& TosreplayCommandLine();

// Runs tosreplay with iArgs (the words after its name); returns its exit
// status. iProgressShown: whether the progress line is shown on ioErr (a
// terminal that is not where the transcript goes).
int RunTosreplay(const std::vector<std::string>& iArgs, std::ostream& ioOut, std::ostream& ioErr,
                 bool iProgressShown);

#endif
