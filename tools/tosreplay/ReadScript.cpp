#include <string>
#include <utility>

#include "ProgressLine.h"
#include "Script.h"
#include "ScriptError.h"
#include "Words.h"

namespace {
// Past this many, the rest of a badly broken script is only counted: the
// first faults are the ones to mend, and the later ones often follow from
// them.
constexpr std::size_t kMaxToldErrors = 20;

// A line of a recorded outcome below its call, as the tool prints it: four
// blanks and a marker. Trace and log lines are kept for --verify; the tool's
// own lines ([purge], [clean], ...) are passed over, so that a transcript
// reads back as a script.
bool RecordedLine(const std::string& iLine, std::vector<Step>& ioSteps) {
  const std::size_t start = iLine.find_first_not_of(" \t");
  if (start == std::string::npos || start == 0 || iLine[start] != '[') return false;
  if (ioSteps.empty() || !ioSteps.back().recorded_)
    throw ScriptError("an outcome line ('[...]') below a line with no recorded outcome ('->')");
  std::string text = iLine.substr(start);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.compare(0, 7, "[trace ") == 0 || text.compare(0, 9, "[syslog] ") == 0)
    ioSteps.back().outcome_.push_back(Printable(text));
  return true;
}
}  // namespace

std::vector<Step> ReadScript(std::istream& iIn, const std::string& iFileName,
                             ProgressLine* ioProgress) {
  // Messages echo the name and the lines' words with every octet that is not
  // printable text escaped, as a script writes it: no raw control octet
  // reaches a terminal.
  const std::string file = Printable(iFileName);
  std::vector<Step> steps;
  std::string errors;
  std::size_t told = 0, untold = 0;
  ScriptNames names;
  std::string line;
  for (int number = 1; std::getline(iIn, line); ++number) {
    if (line.find('\0') != std::string::npos)
      throw ScriptError(file + ": not a script: line " + std::to_string(number) +
                        " holds a NUL octet (a binary file?)");
    if (ioProgress && ioProgress->Due())
      ioProgress->Show(file + ": reading line " + std::to_string(number));
    try {
      if (RecordedLine(line, steps)) continue;
      std::string callText = line, result;
      const bool recorded = SplitRecorded(line, callText, result);
      const std::vector<std::string> words = SplitWords(callText);
      if (words.empty()) {
        if (recorded) throw ScriptError("a recorded outcome ('->') with no call before it");
        continue;
      }
      std::string call = words[0];
      for (std::size_t i = 1; i < words.size(); ++i) {
        call += ' ';
        call += words[i];
      }
      steps.push_back(
          Step{number, std::move(call), MakeStep(words, names), recorded, Printable(result), {}});
    } catch (const ScriptError& e) {
      if (told == kMaxToldErrors) {
        ++untold;
        continue;
      }
      if (told++) errors += '\n';
      errors += file + ":" + std::to_string(number) + ": " + Printable(e.what());
    }
  }
  if (iIn.bad()) {
    if (told) errors += '\n';
    throw ScriptError(errors + file + ": read error");
  }
  if (untold) errors += "\n" + file + ": and " + std::to_string(untold) + " more malformed line(s)";
  if (told) throw ScriptError(errors);
  return steps;
}
