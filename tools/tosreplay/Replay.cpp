#include "Replay.h"

#include <exception>

#include "LineDiff.h"
#include "ScriptError.h"
#include "Session.h"
#include "TableStats.h"
#include "Transcript.h"
#include "Words.h"

namespace {

// The checker's faults after a line, none when the table is sound or when
// no table is current (the line dropped it). Its own log messages (keys it
// cannot hash) are not the line's and are dropped.
std::vector<std::string> Check(Session& ioSession, Transcript& ioTranscript) {
  QELPDMTOSManager* table = ioSession.Current();
  if (!table) return {};
  Transcript::Quiet quiet(ioTranscript);
  return TableFaults(*table);
}

// A call's lines as the transcript prints them.
std::vector<std::string> CallLines(const std::string& iCall, const std::string& iResult,
                                   const std::vector<std::string>& iOutcome) {
  std::vector<std::string> lines{iCall + " -> " + iResult};
  for (const std::string& line : iOutcome) lines.push_back("    " + line);
  return lines;
}

// A call that threw is recorded without its text, which the capture cannot
// see: its result is compared as "exception".
std::string Comparable(const Step& iStep, const std::string& iResult) {
  const bool threw = iStep.result_ == "exception" && iResult.compare(0, 10, "exception:") == 0;
  return threw ? iStep.result_ : iResult;
}

// Tells the lines where what the replay gave differs from what was recorded,
// with every octet that is not printable text escaped (the outcomes are
// compared so already; the call's words may hold such octets raw).
void TellDivergence(const Step& iStep, const std::string& iResult,
                    const std::vector<std::string>& iOutcome, const std::string& iFile,
                    std::ostream& ioErr) {
  const std::string call = Printable(iStep.call_);
  ioErr << "verify -> " << iFile << ":" << iStep.line_ << ": " << call
        << ": the replay differs from the recorded outcome; the session stops here\n";
  for (const std::string& line :
       UnifiedDiff(CallLines(call, iStep.result_, iStep.outcome_),
                   CallLines(call, iResult, iOutcome), "recorded", "replayed"))
    ioErr << line << '\n';
  ioErr.flush();
}

std::string Percent(std::size_t iDone, std::size_t iAll) {
  return std::to_string(iAll ? iDone * 100 / iAll : 100) + "%";
}

}  // namespace

ReplayEnd Replay(const std::vector<Step>& iSteps, const ReplaySettings& iSettings,
                 const std::string& iFile, std::ostream& ioOut, std::ostream& ioErr,
                 ProgressLine& ioProgress) {
  const std::string file = Printable(iFile);
  Transcript transcript(ioOut);
  Session session(transcript);
  if (iSettings.chains_) session.ChainsAlone();
  int refused = 0;
  ReplayEnd end{0, 0};
  for (std::size_t i = 0; i < iSteps.size(); ++i) {
    const Step& step = iSteps[i];
    if (ioProgress.Due())
      ioProgress.Show(file + ": line " + std::to_string(step.line_) + ", call " +
                      std::to_string(i + 1) + " of " + std::to_string(iSteps.size()) + " (" +
                      Percent(i, iSteps.size()) + ")");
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
    if (iSettings.verify_ && step.recorded_) {
      ++end.compared_;
      const std::string compared = Comparable(step, result);
      const std::vector<std::string> outcome = transcript.Outcome();
      if (compared != step.result_ || outcome != step.outcome_) {
        ioProgress.Clear();
        TellDivergence(step, compared, outcome, file, ioErr);
        transcript.Call(step.call_, result);
        session.Finish(refused);
        return ReplayEnd{4, end.compared_, true};
      }
    }
    transcript.Call(step.call_, result);
    if (!iSettings.check_) continue;
    const std::vector<std::string> faults = Check(session, transcript);
    if (faults.empty()) continue;
    for (const std::string& f : faults) transcript.Detail("fault", f);
    transcript.Call("check", "table unsound after line " + std::to_string(step.line_) + ": " +
                                 std::to_string(faults.size()) +
                                 " fault(s); the session stops here");
    end.stopped_ = true;
    break;
  }
  ioProgress.Clear();
  const int unbalanced = session.Finish(refused);
  end.status_ = unbalanced || refused || end.stopped_ ? 1 : 0;
  return end;
}
