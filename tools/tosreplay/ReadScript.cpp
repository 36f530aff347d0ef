#include <string>

#include "Script.h"
#include "ScriptError.h"
#include "Words.h"

std::vector<Step> ReadScript(std::istream& iIn, const std::string& iFileName) {
  std::vector<Step> steps;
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
      throw ScriptError(iFileName + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  if (iIn.bad()) throw ScriptError(iFileName + ": read error");
  return steps;
}
