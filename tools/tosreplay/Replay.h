// Replay: runs a script that has been read, line by line, against a
// session, and prints each call with what came back (see Transcript).
//
// With --check the whole-table checker runs after every line, quietly; the
// first line after which the table is unsound is followed by the checker's
// report, and the session stops there. With --verify every line that
// carries a recorded outcome is compared with what the replay gave; at the
// first difference the lines that differ are told on the error stream, as a
// unified diff of the call's recorded and replayed lines, the call line is
// printed as usual and the session stops.
//
// The progress line, when it is shown, tells the line under way.
#ifndef Replay_h
#define Replay_h

#include <ostream>
#include <string>
#include <vector>

#include "ProgressLine.h"
#include "Script.h"

struct ReplaySettings {
  bool check_ = false;
  bool verify_ = false;
  bool chains_ = false;  // every table answers from its chains alone (test only)
};

struct ReplayEnd {
  int status_;            // the exit status: 0, 1, or 4 for a divergence
  std::size_t compared_;  // calls whose recorded outcome was compared (--verify)
  bool stopped_ = false;  // --check or --verify stopped the session early
};

ReplayEnd Replay(const std::vector<Step>& iSteps, const ReplaySettings& iSettings,
                 const std::string& iFile, std::ostream& ioOut, std::ostream& ioErr,
                 ProgressLine& ioProgress);

#endif
