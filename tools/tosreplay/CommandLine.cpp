/*
 * Matches words against one table of options and writes the usage and help texts from the same
 * table. Parse looks each dashed word up through Find and collects arguments and operands, raising
 * UsageError at the first fault. Usage and OptionHelp share Shown, so an option and its argument
 * read the same in both.
 */
#include "CommandLine.h"

#include <algorithm>
#include <utility>

#include "NearMiss.h"

CommandLine::CommandLine(std::string iTool, std::vector<Option> iOptions, std::string iOperands)
    : tool_(std::move(iTool)), options_(std::move(iOptions)), operands_(std::move(iOperands)) {}

const Option* CommandLine::Find(const std::string& iWord) const {
  for (const Option& o : options_)
    if (iWord == o.name_ || (o.alias_ && iWord == o.alias_)) return &o;
  return nullptr;
}

ParsedCommandLine CommandLine::Parse(const std::vector<std::string>& iWords) const {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < iWords.size(); ++i) {
    const std::string& word = iWords[i];
    // An empty word is an operand, while a lone "-" is looked up as an option.
    if (word.empty() || word[0] != '-') {
      parsed.operands_.push_back(word);
      continue;
    }
    const Option* option = Find(word);
    if (!option) {
      std::vector<std::string> names;
      for (const Option& o : options_) names.push_back(o.name_);
      throw UsageError("unknown option '" + word + "'" + DidYouMean(word, names));
    }
    // given_ is keyed by the main name, so an alias followed by its full name also counts as given
    // twice.
    if (parsed.Has(option->name_))
      throw UsageError(std::string("option ") + option->name_ + " given twice");
    std::string argument;
    if (option->argument_) {
      if (i + 1 == iWords.size())
        throw UsageError(std::string("option ") + option->name_ + " needs its " +
                         option->argument_);
      // The next word is taken whatever it starts with, and the loop does not see it again.
      argument = iWords[++i];
    }
    parsed.given_[option->name_] = argument;
  }
  return parsed;
}

namespace {
std::string Shown(const Option& iOption) {
  std::string text = iOption.name_;
  if (iOption.argument_) text += std::string(" ") + iOption.argument_;
  return text;
}
}  // namespace

std::string CommandLine::Usage() const {
  std::string first = "usage: " + tool_, alone;
  for (const Option& o : options_) {
    if (o.alone_) {
      if (o.alias_) alone += std::string(alone.empty() ? "" : " | ") + o.alias_;
      alone += (alone.empty() ? "" : " | ") + Shown(o);
    } else {
      first += " [" + Shown(o) + "]";
    }
  }
  std::string usage = first + " " + operands_ + "\n";
  if (!alone.empty()) usage += "       " + tool_ + " " + alone + "\n";
  return usage;
}

std::string CommandLine::OptionHelp() const {
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const Option& o : options_) {
    // The longest head sets the column: with heads of 6 and 10 characters, the first gets 6 spaces
    // after it and the second 2.
    std::string head = o.alias_ ? std::string(o.alias_) + ", " + Shown(o) : Shown(o);
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  std::string help;
  for (std::size_t i = 0; i < options_.size(); ++i)
    help +=
        "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') + options_[i].help_ + "\n";
  return help;
}
