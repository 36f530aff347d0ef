#include <string>

#include "Script.h"
#include "ScriptError.h"
#include "Words.h"

namespace {
// Past this many, the rest of a badly broken script is only counted: the
// first faults are the ones to mend, and the later ones often follow from
// them.
constexpr std::size_t kMaxToldErrors = 20;
}  // namespace

std::vector<Step> ReadScript(std::istream& iIn, const std::string& iFileName) {
  std::vector<Step> steps;
  std::string errors;
  std::size_t told = 0, untold = 0;
  ScriptNames names;
  std::string line;
  for (int number = 1; std::getline(iIn, line); ++number) {
    try {
      const std::vector<std::string> words = SplitWords(line);
      if (words.empty()) continue;
      std::string call = words[0];
      for (std::size_t i = 1; i < words.size(); ++i) call += ' ' + words[i];
      steps.push_back(Step{number, call, MakeStep(words, names)});
    } catch (const ScriptError& e) {
      if (told == kMaxToldErrors) {
        ++untold;
        continue;
      }
      if (told++) errors += '\n';
      errors += iFileName + ":" + std::to_string(number) + ": " + e.what();
    }
  }
  if (iIn.bad()) {
    if (told) errors += '\n';
    throw ScriptError(errors + iFileName + ": read error");
  }
  if (untold)
    errors += "\n" + iFileName + ": and " + std::to_string(untold) + " more malformed line(s)";
  if (told) throw ScriptError(errors);
  return steps;
}
