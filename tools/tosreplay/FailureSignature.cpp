/*
 * Boils the captured output of one replay down to a short text naming its failure. FailureOf drops
 * runs that timed out or were interrupted, then picks the reader for the kind asked; the readers
 * go through the text line by line looking for fixed markers and return an empty string when they
 * find none. FirstFailure tries the kinds through FailureOf, while VerifyStopLine uses the header
 * parser alone to get the script line as a number. No state is kept between calls.
 */
#include "FailureSignature.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

const struct {
  FailureKind kind_;
  const char* name_;
} kKinds[] = {{FailureKind::kVerify, "verify"},
              {FailureKind::kCheck, "check"},
              {FailureKind::kUnbalanced, "unbalanced"},
              {FailureKind::kCrash, "crash"},
              {FailureKind::kAny, "any"}};

// Splits at line feeds and drops one carriage return before each, so CRLF output gives the same
// lines. Empty lines are kept, but a final line feed adds none.
std::vector<std::string> Lines(const std::string& iText) {
  std::vector<std::string> lines;
  std::istringstream in(iText);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool StartsWith(const std::string& iText, const std::string& iStart) {
  return iText.compare(0, iStart.size(), iStart) == 0;
}

// A line "verify -> FILE:LINE: CALL: ...": the line number, and where the
// call starts (after the first ":LINE: "; the file is the reducer's own).
bool VerifyHeader(const std::string& iLine, int& oLine, std::size_t& oCall) {
  if (!StartsWith(iLine, "verify -> ")) return false;
  for (std::size_t at = iLine.find(':', 10); at != std::string::npos;
       at = iLine.find(':', at + 1)) {
    std::size_t digits = at + 1;
    while (digits < iLine.size() && std::isdigit(static_cast<unsigned char>(iLine[digits])))
      ++digits;
    if (digits == at + 1 || iLine.compare(digits, 2, ": ") != 0) continue;
    oLine = std::atoi(iLine.substr(at + 1, digits - at - 1).c_str());
    oCall = digits + 2;
    return true;
  }
  return false;
}

// The call and the first differing line of --verify's report: a line
// "verify -> FILE:LINE: CALL: the replay differs ...", then the recorded and
// the replayed lines of the call as a unified diff ("--- recorded",
// "+++ replayed", hunks of " ", "-" and "+" lines).
std::string VerifyFailure(const std::string& iText) {
  const std::vector<std::string> lines = Lines(iText);
  const std::string kTail = ": the replay differs from the recorded outcome";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& head = lines[i];
    const std::size_t tail = head.rfind(kTail);
    int line = 0;
    std::size_t callStart = 0;
    // With nothing between the line number and the tail, both share the same ": ", so callStart is
    // tail + 2 and the length computed below would wrap around.
    if (tail == std::string::npos || !VerifyHeader(head, line, callStart) || callStart > tail)
      continue;
    const std::string call = head.substr(callStart, tail - callStart);
    // Both sides as far as the diff shows them: what precedes the first
    // change is context, the same on both.
    std::vector<std::string> recorded, replayed;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::string& l = lines[j];
      if (StartsWith(l, "--- ") || StartsWith(l, "+++ ") || StartsWith(l, "@@")) continue;
      // A diff line starts with one of three marker characters, so an empty line or any other
      // first character ends the report.
      if (l.empty() || (l[0] != ' ' && l[0] != '-' && l[0] != '+')) break;
      if (l[0] != '+') recorded.push_back(l.substr(1));
      if (l[0] != '-') replayed.push_back(l.substr(1));
    }
    // The comparison comes before masking: "count 3" and "count 4" differ here, though both sides
    // then read "count #".
    std::size_t k = 0;
    while (k < recorded.size() && k < replayed.size() && recorded[k] == replayed[k]) ++k;
    const std::string r = k < recorded.size() ? MaskNumbers(recorded[k]) : "(no line)";
    const std::string p = k < replayed.size() ? MaskNumbers(replayed[k]) : "(no line)";
    return "verify: " + call + ": recorded " + r + ", replayed " + p;
  }
  return "";
}

std::string CheckFailure(const std::string& iText) {
  const std::vector<std::string> lines = Lines(iText);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!StartsWith(lines[i], "check -> table unsound after line ")) continue;
    // Only the line directly after the header is taken as the finding; 12 is the length of its
    // prefix.
    if (i + 1 < lines.size() && StartsWith(lines[i + 1], "    [fault] "))
      return "check: " + MaskNumbers(lines[i + 1].substr(12));
    return "check: table unsound";
  }
  return "";
}

// Lines count only from the first "end -> " on and are joined in printed order, so two objects
// give "unbalanced: X; Y".
std::string UnbalancedFailure(const std::string& iText) {
  const std::vector<std::string> lines = Lines(iText);
  std::string objects;
  bool end = false;
  for (const std::string& l : lines) {
    if (StartsWith(l, "end -> ")) end = true;
    if (end && StartsWith(l, "    [unbalanced] "))
      objects += (objects.empty() ? "" : "; ") + MaskNumbers(l.substr(17));
  }
  return objects.empty() ? "" : "unbalanced: " + objects;
}

// A sanitizer's report: "==PID==ERROR: AddressSanitizer: heap-use-after-free
// on address ..." gives the sanitizer and its kind of fault; undefined
// behaviour's "FILE:LINE:COL: runtime error: WHAT" the whole line.
std::string SanitizerReport(const std::string& iErr) {
  for (const std::string& l : Lines(iErr)) {
    const std::size_t error = l.find("ERROR: ");
    const std::size_t sanitizer = l.find("Sanitizer: ");
    if (error != std::string::npos && sanitizer != std::string::npos && error < sanitizer) {
      std::string what = l.substr(error + 7);
      // Each stop cuts what the one before left, so the text ends at the earliest of the three:
      // "AddressSanitizer: SEGV on unknown address" becomes "AddressSanitizer: SEGV".
      for (const char* stop : {" on ", " at ", " ("}) {
        const std::size_t at = what.find(stop);
        if (at != std::string::npos) what.erase(at);
      }
      return MaskNumbers(what);
    }
    if (l.find(": runtime error: ") != std::string::npos) return MaskNumbers(l);
  }
  return "";
}

std::string CrashFailure(const RunOutcome& iRun) {
  // A sanitizer may itself end the process by a signal, so its report, which tells more, goes
  // first. An exit status alone is no crash here.
  const std::string report = SanitizerReport(iRun.err_);
  if (!report.empty()) return "crash: " + report;
  if (iRun.signal_ != 0) return "crash: signal " + std::to_string(iRun.signal_);
  return "";
}

}  // namespace

// On an unknown word oKind keeps its value.
bool ParseFailureKind(const std::string& iWord, FailureKind& oKind) {
  for (const auto& k : kKinds) {
    if (iWord != k.name_) continue;
    oKind = k.kind_;
    return true;
  }
  return false;
}

const char* FailureKindName(FailureKind iKind) {
  for (const auto& k : kKinds)
    if (k.kind_ == iKind) return k.name_;
  return "any";
}

std::string MaskNumbers(const std::string& iText) {
  std::string masked;
  for (std::size_t i = 0; i < iText.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(iText[i]);
    if (c == ' ' || c == '\t') {
      if (masked.empty() || masked.back() != ' ') masked += ' ';
      continue;
    }
    // A digit after a letter, digit, '_' or '$' belongs to a name. In "v23 at 17" the 2 follows v
    // and the 3 follows the 2, so v23 stays and only 17 becomes '#'.
    const bool named = i > 0 && (std::isalnum(static_cast<unsigned char>(iText[i - 1])) ||
                                 iText[i - 1] == '_' || iText[i - 1] == '$');
    if (!std::isdigit(c) || named) {
      masked += iText[i];
      continue;
    }
    while (i + 1 < iText.size() && std::isdigit(static_cast<unsigned char>(iText[i + 1]))) ++i;
    masked += '#';
  }
  // Runs of blanks are single by now, so one removal at each end is enough; a text of blanks alone
  // is empty after the first.
  if (!masked.empty() && masked.front() == ' ') masked.erase(0, 1);
  if (!masked.empty() && masked.back() == ' ') masked.pop_back();
  return masked;
}

std::string FailureOf(FailureKind iKind, const RunOutcome& iRun) {
  if (iRun.timedOut_ || iRun.interrupted_) return "";
  switch (iKind) {
    case FailureKind::kVerify: {
      const std::string out = VerifyFailure(iRun.out_);
      return out.empty() ? VerifyFailure(iRun.err_) : out;
    }
    case FailureKind::kCheck:
      return CheckFailure(iRun.out_);
    case FailureKind::kUnbalanced:
      return UnbalancedFailure(iRun.out_);
    case FailureKind::kCrash:
      return CrashFailure(iRun);
    case FailureKind::kAny:
      break;
  }
  return "";
}

// Asks for less than FailureOf: a header line is enough, and runs that timed out or were
// interrupted are read too.
int VerifyStopLine(const RunOutcome& iRun) {
  for (const std::string* text : {&iRun.out_, &iRun.err_}) {
    for (const std::string& l : Lines(*text)) {
      int line = 0;
      std::size_t call = 0;
      if (VerifyHeader(l, line, call)) return line;
    }
  }
  return 0;
}

// The kinds are tried in this fixed order, whatever the order of their lines in the output.
FailureKind FirstFailure(const RunOutcome& iRun) {
  for (FailureKind k :
       {FailureKind::kVerify, FailureKind::kCheck, FailureKind::kCrash, FailureKind::kUnbalanced})
    if (!FailureOf(k, iRun).empty()) return k;
  return FailureKind::kAny;
}

std::vector<std::string> ReplayOptions(FailureKind iKind, bool iRecorded) {
  switch (iKind) {
    case FailureKind::kVerify:
      return {"--verify"};
    case FailureKind::kCheck:
      return {"--check"};
    case FailureKind::kAny:
      if (iRecorded) return {"--check", "--verify"};
      return {"--check"};
    default:
      return {};
  }
}
