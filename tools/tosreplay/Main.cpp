// tosreplay: runs a scripted session against one table of objects in session.
//
//   tosreplay [--check] [--indexes] SCRIPT
//
// Reads the whole script first; a malformed one is reported on standard
// error, one "SCRIPT:LINE: what is wrong" per malformed line, and nothing runs
// (exit 2). Otherwise each line is run and printed with what came back (see
// Transcript), the table is destroyed, and the exit status is 1 when some
// object's reference count is not back where it started or a call was
// refused, else 0. With --check the whole-table checker runs after every
// line, quietly; the first line after which the table is unsound is followed
// by the checker's report, and the session stops there (exit 1). With
// --indexes (a test-only switch) the table keeps its indexes beside the
// chains from its first bucket on, however small the session: the transcript
// must be the one without it, but for the stats command's [indexes] lines.
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>

#include "QELPDMTOSInspector.h"
#include "Script.h"
#include "ScriptError.h"
#include "Session.h"
#include "Transcript.h"

namespace {

// The checker's faults after a line, none when the table is sound. Its own
// log messages (keys it cannot hash) are not the line's and are dropped.
std::vector<std::string> Check(Session& ioSession, Transcript& ioTranscript) {
  Transcript::Quiet quiet(ioTranscript);
  return QELPDMTOSInspector::CheckTable(ioSession.Tos());
}

int Replay(const std::vector<Step>& iSteps, bool iCheck, bool iIndexes) {
  Transcript transcript(std::cout);
  Session session(transcript);
  if (iIndexes) QELPDMTOSInspector::ForceIndexes(session.Tos(), 1);
  int refused = 0;
  bool unsound = false;
  for (const Step& step : iSteps) {
    std::string result;
    try {
      result = step.run_(session);
    } catch (const RefusedCall& e) {
      ++refused;
      result = std::string("refused: ") + e.what();
    } catch (const std::exception& e) {
      // A framework call that throws: the table stays consistent, so the
      // session goes on.
      result = std::string("exception: ") + e.what();
    }
    transcript.Call(step.call_, result);
    if (!iCheck) continue;
    const std::vector<std::string> faults = Check(session, transcript);
    if (faults.empty()) continue;
    for (const std::string& f : faults) transcript.Detail("fault", f);
    transcript.Call("check", "table unsound after line " + std::to_string(step.line_) + ": " +
                                 std::to_string(faults.size()) +
                                 " fault(s); the session stops here");
    unsound = true;
    break;
  }
  const int unbalanced = session.Finish(refused);
  return unbalanced || refused || unsound ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  bool indexes = false;
  int k = 1;
  for (; k < argc - 1; ++k) {
    if (std::strcmp(argv[k], "--check") == 0 && !check) {
      check = true;
    } else if (std::strcmp(argv[k], "--indexes") == 0 && !indexes) {
      indexes = true;
    } else {
      break;
    }
  }
  if (k != argc - 1 || argv[argc - 1][0] == '-') {
    std::cerr << "usage: tosreplay [--check] [--indexes] SCRIPT\n";
    return 2;
  }
  const char* file = argv[argc - 1];
  try {
    std::ifstream in(file);
    if (!in) {
      std::cerr << file << ": cannot open\n";
      return 2;
    }
    const std::vector<Step> steps = ReadScript(in, file);
    return Replay(steps, check, indexes);
  } catch (const ScriptError& e) {
    std::cerr << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tosreplay: " << e.what() << '\n';
    return 3;
  }
}
