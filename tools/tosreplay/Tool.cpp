/*
 * Takes one tosreplay command line from its words to an exit status. RunTosreplay parses against
 * the option table, answers help and version, refuses options that do not go together, then hands
 * the script to RunReduce or ReplayFile. ReplayFile reads the whole script before the first call
 * is replayed, then has TellRecorded sum up the recorded outcomes on the error stream. Usage and
 * script errors return 2, other exceptions from a replay 3, and a replay that finishes returns its
 * own status.
 */
#include "Tool.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

#include "CommandLine.h"
#include "ProgressLine.h"
#include "QELPDMTOSVersion.h"
#include "ReduceCommand.h"
#include "Replay.h"
#include "Script.h"
#include "ScriptError.h"
#include "Words.h"

namespace {

const char kHelp[] =
    "Replays a session script against tables of objects in session: one call per\n"
    "line, each printed with what it answered, traced and logged. The reference is\n"
    "tosreplay.md (share/doc/QELPDMTOS).\n";

void PrintHelp(std::ostream& ioOut) {
  const CommandLine& line = TosreplayCommandLine();
  ioOut << line.Usage() << '\n' << kHelp << "\noptions:\n" << line.OptionHelp() << "\ncommands:\n";
  for (const std::string& usage : CommandUsages()) ioOut << "  " << usage << '\n';
}

// The reason the system gives for the last failure, or a plain one when it
// gives none.
std::string SystemReason(int iError) {
  return iError ? std::strerror(iError) : "no reason given by the system";
}

// What --verify, or a replay without it, tells once the session is over.
void TellRecorded(const std::vector<Step>& iSteps, const ReplaySettings& iSettings,
                  const ReplayEnd& iEnd, const std::string& iFile, std::ostream& ioErr) {
  std::size_t recorded = 0;
  for (const Step& step : iSteps) recorded += step.recorded_ ? 1 : 0;
  if (!iSettings.verify_) {
    if (recorded)
      ioErr << iFile << ": note: " << recorded
            << " call(s) carry a recorded outcome ('->'), which only --verify compares\n";
    return;
  }
  if (iEnd.status_ == 4) return;  // the divergence was told
  if (!recorded) {
    ioErr << "verify -> " << iFile << ": no recorded outcome ('->') to compare\n";
  } else if (iEnd.compared_ < recorded) {
    // No difference was found, but the session ended early: with 5 outcomes recorded and 3
    // compared this prints "3 of 5 recorded call(s) compared", so that a partial run does not read
    // as a full match.
    ioErr << "verify -> " << iFile << ": " << iEnd.compared_ << " of " << recorded
          << " recorded call(s) compared, all matched; --check stopped the session\n";
  } else {
    ioErr << "verify -> " << iFile << ": " << recorded
          << " recorded call(s) compared, all matched\n";
  }
}

// The messages name the file as a script writes text, every octet that is
// not printable text escaped.
int ReplayFile(const std::string& iPath, const ReplaySettings& iSettings, std::ostream& ioOut,
               std::ostream& ioErr, bool iProgressShown) {
  const std::string file = Printable(iPath);
  std::error_code ignored;
  // Cleared before the open, so that a value left by an earlier call is not given as this file's
  // reason. If it stays 0, SystemReason falls back to its plain text.
  errno = 0;
  std::ifstream in(iPath);
  // On some platforms a directory opens as a stream without error and fails only when read, so it
  // is told apart here and reported as EISDIR. The error_code overload does not throw, and a query
  // that fails counts as no directory.
  const int error = std::filesystem::is_directory(iPath, ignored) ? EISDIR : errno;
  if (!in || error == EISDIR) {
    ioErr << file << ": cannot open: " << SystemReason(error) << '\n';
    return 2;
  }
  ProgressLine progress(ioErr, iProgressShown);
  const std::vector<Step> steps = ReadScript(in, iPath, &progress);
  // The progress line shares ioErr with the messages, so it is cleared before the warning below
  // can be written.
  progress.Clear();
  if (steps.empty())
    ioErr << file
          << ": warning: no call to run (the script is empty, or holds only blank "
             "lines and comments)\n";
  const ReplayEnd end = Replay(steps, iSettings, iPath, ioOut, ioErr, progress);
  if (!steps.empty()) TellRecorded(steps, iSettings, end, file, ioErr);
  return end.status_;
}

}  // namespace

const CommandLine& TosreplayCommandLine() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid for PrintHelp and RunTosreplay alike.
  static const CommandLine kLine(
      "tosreplay",
      {
          {"--check", nullptr, nullptr,
           "runs the whole-table checker after every line; stops after the first line that "
           "leaves the table unsound",
           false},
          {"--verify", nullptr, nullptr,
           "compares every recorded outcome (a captured session's '->' lines) with the replay; "
           "stops at the first difference",
           false},
          {"--chains", nullptr, nullptr,
           "every table answers from its chains alone, the slot tables beside them never "
           "built; the transcript is the same but for the [indexes] lines of stats",
           false},
          {"--reduce", nullptr, "KIND",
           "writes to -o OUT a script of the fewest calls that still show the same failure as "
           "SCRIPT; KIND is verify, check, unbalanced, crash or any",
           false},
          {"-o", nullptr, "OUT", "the file --reduce writes", false},
          {"--help", "-h", nullptr, "prints this help: the usage, the options and the commands",
           true},
          {"--version", nullptr, nullptr, "prints the version of the table library it runs with",
           true},
      },
      "SCRIPT");
  return kLine;
}

int RunTosreplay(const std::vector<std::string>& iArgs, std::ostream& ioOut, std::ostream& ioErr,
                 bool iProgressShown) {
  const CommandLine& commandLine = TosreplayCommandLine();
  ParsedCommandLine parsed;
  try {
    parsed = commandLine.Parse(iArgs);
    // Help and version are answered before the operand and combination checks, so that --help
    // without a script returns 0 instead of raising "no script named".
    if (parsed.Has("--help")) {
      PrintHelp(ioOut);
      return 0;
    }
    if (parsed.Has("--version")) {
      ioOut << "tosreplay " << QELPDMTOSGetVersion(nullptr, nullptr, nullptr) << '\n';
      return 0;
    }
    if (parsed.operands_.empty()) throw UsageError("no script named");
    if (parsed.Has("--reduce") && !parsed.Has("-o"))
      throw UsageError("--reduce needs -o OUT, the file it writes");
    if (parsed.Has("-o") && !parsed.Has("--reduce")) throw UsageError("-o is only for --reduce");
    for (const char* option : {"--check", "--verify", "--chains"})
      if (parsed.Has("--reduce") && parsed.Has(option))
        throw UsageError(std::string("--reduce takes no ") + option +
                         ": each kind runs with the options it needs");
    if (parsed.operands_.size() > 1)
      throw UsageError("one script at a time, got " + std::to_string(parsed.operands_.size()));
  } catch (const UsageError& e) {
    ioErr << "tosreplay: " << Printable(e.what()) << '\n' << commandLine.Usage();
    return 2;
  }
  // The checks above guarantee that -o accompanies --reduce and that there is exactly one operand,
  // which the lookups and the index here rely on.
  if (parsed.Has("--reduce"))
    return RunReduce(parsed.given_.at("--reduce"), parsed.given_.at("-o"), parsed.operands_[0],
                     ioErr);
  ReplaySettings settings;
  settings.check_ = parsed.Has("--check");
  settings.verify_ = parsed.Has("--verify");
  settings.chains_ = parsed.Has("--chains");
  try {
    return ReplayFile(parsed.operands_[0], settings, ioOut, ioErr, iProgressShown);
  } catch (const ScriptError& e) {
    ioErr << e.what() << '\n';  // printable already, line by line
    return 2;
  } catch (const std::exception& e) {
    ioErr << "tosreplay: " << Printable(e.what()) << '\n';
    return 3;
  }
}
