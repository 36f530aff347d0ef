#include "ReduceCommand.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "ChildRun.h"
#include "FailureSignature.h"
#include "ProgressLine.h"
#include "ReduceScript.h"
#include "Reducer.h"
#include "Script.h"
#include "ScriptError.h"
#include "Words.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

typedef std::chrono::steady_clock Clock;

double Since(Clock::time_point iStart) {
  return std::chrono::duration<double>(Clock::now() - iStart).count();
}

std::string Seconds(double iSeconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", iSeconds);
  return text;
}

bool SameFile(const std::string& iA, const std::string& iB) {
  struct stat a, b;
  return stat(iA.c_str(), &a) == 0 && stat(iB.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// A directory of the reducer's own for the candidate and the child's output.
class WorkDirectory {
 public:
  WorkDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tosreplay-reduce-XXXXXX";
    if (mkdtemp(&pattern[0])) path_ = pattern;
  }
  ~WorkDirectory() {
    if (path_.empty()) return;
    for (const char* f : {"/candidate.tos", "/out", "/err"}) std::remove((path_ + f).c_str());
    rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class Interrupts {
 public:
  Interrupts() {
    struct sigaction on = {};
    on.sa_handler = OnInterrupt;  // no SA_RESTART: the wait for a child returns
    sigemptyset(&on.sa_mask);
    sigaction(SIGINT, &on, &old_);
  }
  ~Interrupts() { sigaction(SIGINT, &old_, nullptr); }

 private:
  struct sigaction old_;
};

// Runs replays of scripts in child processes and tells their failure.
class Replays {
 public:
  Replays(std::string iProgram, const WorkDirectory& iDir)
      : program_(std::move(iProgram)), dir_(iDir.Path()) {}

  RunOutcome Run(const std::string& iScript, const std::vector<std::string>& iOptions) {
    std::vector<std::string> args = iOptions;
    args.push_back(iScript);
    return ChildRun::Run(program_, args, dir_ + "/out", dir_ + "/err", seconds_, &gInterrupted);
  }
  RunOutcome RunText(const std::string& iText, const std::vector<std::string>& iOptions) {
    const std::string path = dir_ + "/candidate.tos";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << iText;
    return Run(path, iOptions);
  }
  void Limit(unsigned iSeconds) { seconds_ = iSeconds; }

 private:
  std::string program_, dir_;
  unsigned seconds_ = 600;
};

// The progress line: rewritten in place on a terminal (ProgressLine);
// elsewhere a line as soon as the first call is left out, then one a second
// at most while calls go, and one every five seconds while none does.
class Progress {
 public:
  Progress(std::ostream& ioErr, Clock::time_point iStart)
      : err_(ioErr), start_(iStart), tty_(isatty(STDERR_FILENO) != 0), line_(ioErr, tty_) {}
  void Show(const Reducer& iReducer) {
    const double now = Since(start_);
    const std::size_t calls = iReducer.BestCalls();
    const std::string text = "reduce: " + std::to_string(calls) + " call(s) left, " +
                             std::to_string(iReducer.Tried()) + " candidate(s) tried, " +
                             Seconds(now);
    if (tty_) {
      if (line_.Due()) line_.Show(text);
      return;
    }
    if (shown_ ? now - last_ < (calls != calls_ ? 1.0 : 5.0) : calls == iReducer.StartCalls())
      return;
    err_ << text << '\n' << std::flush;
    last_ = now;
    calls_ = calls;
    shown_ = true;
  }
  void End() { line_.Clear(); }

 private:
  std::ostream& err_;
  Clock::time_point start_;
  bool tty_;
  ProgressLine line_;
  bool shown_ = false;
  double last_ = 0;
  std::size_t calls_ = 0;
};

bool WriteResult(const std::string& iOut, const std::string& iText) {
  const std::string part = iOut + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << iText;
    if (!out.flush()) return false;
  }
  return std::rename(part.c_str(), iOut.c_str()) == 0;
}

int Reduce(FailureKind iKind, const std::string& iOut, const std::string& iScript,
           std::ostream& ioErr) {
  const Clock::time_point start = Clock::now();
  // Names as the messages show them: an octet that is no printable text as \xHH.
  const std::string shownScript = Printable(iScript), shownOut = Printable(iOut);
  std::string text;
  {
    errno = 0;
    std::ifstream in(iScript, std::ios::binary);
    if (!in) {
      ioErr << shownScript
            << ": cannot open: " << (errno ? std::strerror(errno) : "no reason given by the system")
            << '\n';
      return 2;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  {
    std::istringstream in(text);
    ReadScript(in, iScript);  // a malformed script is told as a replay tells it
  }
  if (SameFile(iOut, iScript)) {
    ioErr << "tosreplay: -o " << shownOut << " is the script itself, which --reduce only reads\n";
    return 2;
  }
  std::istringstream in(text);
  const ReduceScript script(in);
  bool recorded = false;
  for (const ReduceEntry& e : script.Entries()) recorded = recorded || e.recorded_;

  WorkDirectory dir;
  if (dir.Path().empty()) throw std::runtime_error("cannot make a directory for the candidates");
  Interrupts interrupts;
  Replays replays(ChildRun::SelfProgram("tosreplay"), dir);

  // The failure the script shows as it stands.
  FailureKind kind = iKind;
  const auto stopped = [&ioErr] {
    if (!gInterrupted) return false;
    ioErr << "tosreplay: interrupted before the failure was shown: nothing written\n";
    return true;
  };
  RunOutcome original = replays.Run(iScript, ReplayOptions(kind, recorded));
  if (stopped()) return 130;
  if (kind == FailureKind::kAny) {
    kind = FirstFailure(original);
    if (kind == FailureKind::kAny) {
      ioErr << shownScript
            << " shows no failure (verify, check, unbalanced or crash): nothing "
               "written\n";
      return 1;
    }
    original = replays.Run(iScript, ReplayOptions(kind, recorded));
  }
  const std::string failure = FailureOf(kind, original);
  if (stopped()) return 130;
  if (failure.empty()) {
    ioErr << shownScript << " shows no " << FailureKindName(kind) << " failure: nothing written\n";
    return 1;
  }
  replays.Limit(10 + static_cast<unsigned>(std::ceil(4 * Since(start))));
  const std::vector<std::string> options = ReplayOptions(kind, recorded);
  const std::function<bool(const RenderedScript&)> fails = [&](const RenderedScript& iText) {
    return FailureOf(kind, replays.RunText(iText.text_, options)) == failure;
  };

  // For verify, the search runs with the recorded outcome of the diverging
  // call alone, so that no other call can diverge first; the calls kept then
  // get theirs back.
  ReduceOutcomes outcomes;
  const ReduceCandidate all = ReduceCandidate::All(script);
  if (kind == FailureKind::kVerify) {
    outcomes.which_ = ReduceOutcomes::kAll;
    const RenderedScript rendered = Render(script, all, outcomes);
    const RunOutcome run = replays.RunText(rendered.text_, options);
    const int line = VerifyStopLine(run);
    if (FailureOf(kind, run) == failure && line > 0 &&
        static_cast<std::size_t>(line) <= rendered.lineEntries_.size()) {
      outcomes.which_ = ReduceOutcomes::kOne;
      outcomes.entry_ = rendered.lineEntries_[static_cast<std::size_t>(line) - 1];
    }
  }
  const bool shown = fails(Render(script, all, outcomes));
  if (stopped()) return 130;
  if (!shown) {
    ioErr << shownScript << ": the " << FailureKindName(kind)
          << " failure does not show once the script is written without its comments"
          << (kind == FailureKind::kVerify ? "" : " and recorded outcomes")
          << ": nothing written\n";
    return 1;
  }

  Progress progress(ioErr, start);
  Reducer::Hooks hooks{fails, [] { return gInterrupted != 0; },
                       [&](const Reducer& r) { progress.Show(r); }};
  Reducer reducer(script, all, outcomes, hooks);
  // For verify, what the switches and the objects' answers are is left for
  // the search with every outcome: the kept calls' recordings depend on them.
  reducer.Run(outcomes.which_ != ReduceOutcomes::kOne);
  ReduceCandidate best = reducer.Best();
  RenderedScript result = reducer.BestText();
  std::size_t tried = reducer.Tried(), calls = reducer.BestCalls();
  if (outcomes.which_ == ReduceOutcomes::kOne && !reducer.Stopped()) {
    outcomes.which_ = ReduceOutcomes::kAll;
    const bool withAll = fails(Render(script, best, outcomes));
    // Rarely, a kept call's own recording differs from its replay once the
    // others are gone: then the search runs again with every outcome.
    Reducer again(script, withAll ? best : all, outcomes, hooks);
    if (withAll)
      again.Polish();
    else
      again.Run();
    if (!gInterrupted || withAll) {
      best = again.Best();
      result = again.BestText();
      calls = again.BestCalls();
    }
    tried += again.Tried() + 1;
  }
  progress.End();
  const bool interrupted = gInterrupted != 0;
  // Shown to fail when it was found; once more, so that a failure that comes
  // and goes is never written as the result.
  if (!interrupted && !fails(result)) {
    ioErr << "tosreplay: the " << FailureKindName(kind)
          << " failure did not show again from the reduced script: nothing written\n";
    return 3;
  }
  if (!WriteResult(iOut, result.text_)) {
    ioErr << "tosreplay: cannot write " << shownOut << '\n';
    return 3;
  }
  ioErr << "reduce: " << failure << "\nreduce: " << script.CallCount() << " call(s) before, "
        << calls << " after; " << tried << " candidate(s) tried; " << Seconds(Since(start))
        << (interrupted ? "; interrupted, the smallest script so far" : "") << "; written to "
        << shownOut << '\n';
  return interrupted ? 130 : 0;
}

#endif

}  // namespace

int RunReduce(const std::string& iKind, const std::string& iOut, const std::string& iScript,
              std::ostream& ioErr) {
  FailureKind kind;
  if (!ParseFailureKind(iKind, kind)) {
    ioErr << "tosreplay: --reduce takes verify, check, unbalanced, crash or any, got '" << iKind
          << "'\n";
    return 2;
  }
#if defined(_WIN32)
  (void)iOut, (void)iScript;
  ioErr << "tosreplay: --reduce is not available in the Windows build: it replays every "
           "candidate in a child process, which this build does not start\n";
  return 2;
#else
  try {
    return Reduce(kind, iOut, iScript, ioErr);
  } catch (const ScriptError& e) {
    ioErr << e.what() << '\n';
    return 2;
  }
#endif
}
