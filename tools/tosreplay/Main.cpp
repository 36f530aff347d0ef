// tosreplay: runs a scripted session against tables of objects in session.
//
//   tosreplay [--check] [--verify] [--indexes] SCRIPT
//   tosreplay --help | --version
//
// Reads the whole script first; a malformed one is reported on standard
// error, one "SCRIPT:LINE: what is wrong" per malformed line, and nothing runs
// (exit 2). Otherwise each line is run and printed with what came back (see
// Transcript), the table is destroyed, and the exit status is 1 when some
// object's reference count is not back where it started or a call was
// refused, else 0. With --check the whole-table checker runs after every
// line, quietly; the first line after which the table is unsound is followed
// by the checker's report, and the session stops there (exit 1). With
// --verify every line that carries a recorded outcome ("-> ..." and the
// trace and log lines below it, as a capture build writes them) is compared
// with what the replay gave; at the first difference both are printed with
// the line and the session stops (exit 4).
//
// --help prints the usage and every command the reader knows, from its
// command table; --version the version of the table library the tool runs
// with. Both exit 0.
//
// --indexes (a test-only switch) has every table keep its indexes beside the
// chains from its first bucket on, however small the session: the transcript
// must be the one without it, but for the stats command's [indexes] lines.
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>

#include "QELPDMTOSVersion.h"
#include "Script.h"
#include "ScriptError.h"
#include "Session.h"
#include "TableStats.h"
#include "Transcript.h"

namespace {

const char kUsage[] =
    "usage: tosreplay [--check] [--verify] SCRIPT\n"
    "       tosreplay --help | --version\n";

void PrintHelp() {
  std::cout << kUsage
            << "\nReplays a session script against one table of objects in session: one call\n"
               "per line, each printed with what it answered, traced and logged. --check\n"
               "runs the whole-table checker after every line; --verify compares every\n"
               "recorded outcome (a captured session's) with the replay. The reference is\n"
               "tosreplay.md (share/doc/QELPDMTOS).\n"
               "\ncommands:\n";
  for (const std::string& usage : CommandUsages()) std::cout << "  " << usage << '\n';
}

// The checker's faults after a line, none when the table is sound or when
// no table is current (the line dropped it). Its own log messages (keys it
// cannot hash) are not the line's and are dropped.
std::vector<std::string> Check(Session& ioSession, Transcript& ioTranscript) {
  QELPDMTOSManager* table = ioSession.Current();
  if (!table) return {};
  Transcript::Quiet quiet(ioTranscript);
  return TableFaults(*table);
}

// What the replay gave differs from what was recorded: prints both and
// returns true.
bool Diverges(const Step& iStep, const std::string& iResult,
              const std::vector<std::string>& iOutcome, const std::string& iFile) {
  // A call that threw is recorded without its text, which the capture cannot see.
  const bool threw = iStep.result_ == "exception" && iResult.compare(0, 10, "exception:") == 0;
  if ((threw || iResult == iStep.result_) && iOutcome == iStep.outcome_) return false;
  std::cout << "verify -> " << iFile << ":" << iStep.line_ << ": " << iStep.call_
            << ": the replay differs from the recorded outcome; the session stops here\n";
  std::cout << "    recorded: -> " << iStep.result_ << '\n';
  for (const std::string& line : iStep.outcome_) std::cout << "              " << line << '\n';
  std::cout << "    replayed: -> " << iResult << '\n';
  for (const std::string& line : iOutcome) std::cout << "              " << line << '\n';
  return true;
}

int Replay(const std::vector<Step>& iSteps, bool iCheck, bool iVerify, bool iIndexes,
           const std::string& iFile) {
  Transcript transcript(std::cout);
  Session session(transcript);
  if (iIndexes) session.ForceIndexes();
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
    if (iVerify && step.recorded_ && Diverges(step, result, transcript.Outcome(), iFile)) {
      transcript.Call(step.call_, result);
      session.Finish(refused);
      return 4;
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
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "tosreplay " << QELPDMTOSGetVersion(nullptr, nullptr, nullptr) << '\n';
    return 0;
  }
  bool check = false, verify = false, indexes = false;
  int i = 1;
  for (; i < argc - 1; ++i) {
    if (std::strcmp(argv[i], "--check") == 0 && !check) {
      check = true;
    } else if (std::strcmp(argv[i], "--verify") == 0 && !verify) {
      verify = true;
    } else if (std::strcmp(argv[i], "--indexes") == 0 && !indexes) {
      indexes = true;
    } else {
      break;
    }
  }
  if (i != argc - 1 || argv[argc - 1][0] == '-') {
    std::cerr << kUsage;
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
    return Replay(steps, check, verify, indexes, file);
  } catch (const ScriptError& e) {
    std::cerr << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tosreplay: " << e.what() << '\n';
    return 3;
  }
}
