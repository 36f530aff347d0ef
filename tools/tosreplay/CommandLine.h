// CommandLine: the tool's options, one table that drives their parsing,
// --help's list of them and the synopsis.
//
// Each option is a row: its name, an alias, the word its argument is shown
// as (none for a switch), its help text, and whether it stands alone (a
// form of its own, as --help). The synopsis gives one line for the options
// that go with the operands, each in brackets, then one for those that stand
// alone; the reference's synopsis is checked against it, so that a row added
// here shows in both.
//
// Parsing takes the words after the tool's name. A word that starts with
// "-" is an option, anywhere among the operands (a file named so is written
// ./-name); an
// option's argument is the word after it. Failure: an unknown option, one
// given twice or an argument missing raises UsageError, whose text names the
// word and which the caller prints before the synopsis.
#ifndef CommandLine_h
#define CommandLine_h

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& iWhat) : std::runtime_error(iWhat) {}
};

struct Option {
  const char* name_;      // "--check"
  const char* alias_;     // "-h", or nullptr
  const char* argument_;  // "KIND" for an option that takes one, or nullptr
  const char* help_;
  bool alone_;  // a form of its own (--help, --version), not among the operands' options
};

struct ParsedCommandLine {
  std::map<std::string, std::string> given_;  // option name -> its argument ("" for a switch)
  std::vector<std::string> operands_;
  bool Has(const std::string& iName) const { return given_.count(iName) != 0; }
};

class CommandLine {
 public:
  // iOperands: how the operands are shown ("SCRIPT").
  CommandLine(std::string iTool, std::vector<Option> iOptions, std::string iOperands);

  ParsedCommandLine Parse(const std::vector<std::string>& iWords) const;

  // "usage: TOOL [--a] [--b ARG] OPERANDS" and, below, "       TOOL --c | --d"
  // for the options that stand alone, each line ended.
  std::string Usage() const;
  // One line per option, "  --name ARG, -a   help", in the table's order.
  std::string OptionHelp() const;

 private:
  const Option* Find(const std::string& iWord) const;

  std::string tool_;
  std::vector<Option> options_;
  std::string operands_;
};

#endif
