// tosreplay: runs a scripted session against one table of objects in session.
//
//   tosreplay SCRIPT
//
// Reads the whole script first; a malformed one is reported as
// "SCRIPT:LINE: what is wrong" on standard error and nothing runs (exit 2).
// Otherwise each line is run and printed with what came back (see
// Transcript), the table is destroyed, and the exit status is 1 when some
// object's reference count is not back where it started, else 0.
#include <exception>
#include <fstream>
#include <iostream>

#include "Script.h"
#include "ScriptError.h"
#include "Session.h"
#include "Transcript.h"

namespace {

int Replay(const std::vector<Step>& iSteps) {
  Transcript transcript(std::cout);
  Session session(transcript);
  for (const Step& step : iSteps) {
    std::string result;
    try {
      result = step._Run(session);
    } catch (const std::exception& e) {
      // A framework call that throws: the table stays consistent, so the
      // session goes on.
      result = std::string("exception: ") + e.what();
    }
    transcript.Call(step._Call, result);
  }
  return session.Finish() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tosreplay SCRIPT\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) {
      std::cerr << argv[1] << ": cannot open\n";
      return 2;
    }
    const std::vector<Step> steps = ReadScript(in, argv[1]);
    return Replay(steps);
  } catch (const ScriptError& e) {
    std::cerr << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tosreplay: " << e.what() << '\n';
    return 3;
  }
}
