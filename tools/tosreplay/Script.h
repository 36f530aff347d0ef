// Script: a session script as read, ready to run.
//
// Reading checks the whole script first (commands, argument counts, keys,
// names declared before use), so that a malformed script runs nothing. Each
// step then only acts: it fixes every key and object index when it is read,
// and when run calls the table and says what came back.
#ifndef Script_h
#define Script_h

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KeySyntax.h"
#include "QELString.h"

class ProgressLine;
class Session;

struct Step {
  int line_;
  std::string call_;  // the line's words, one blank apart
  // Runs the call; returns its status and outputs as printed after "->".
  std::function<std::string(Session&)> run_;
  // The outcome written in the script after the call, if any: the text
  // after "->", and the trace and log lines on the lines below it, each as
  // printed ("[trace NAME] TEXT", "[syslog] TEXT"). --verify compares them.
  bool recorded_ = false;
  std::string result_;
  std::vector<std::string> outcome_;
};

// What a script has declared so far, while it is read.
struct ScriptNames {
  KeyNames keys_;
  std::map<std::string, std::size_t> objects_;  // name -> declaration index
  std::set<std::string> cursors_;
  std::map<std::size_t, std::size_t> parents_;  // object -> its parent, as set so far
  std::set<std::string> tables_;                // created and not dropped
  std::set<std::string> droppedTables_;
  bool called_ = false;  // a table call was read
  // The history key and the type name of the last append read, parsed once
  // and shared with the steps that follow while the same text repeats (a
  // long session registers line after line under one history key and type).
  std::string lastHistoText_, lastTypeText_;
  std::shared_ptr<const _SEQUENCE_octet> lastHisto_;
  std::shared_ptr<const QELUnicodeString> lastType_;
};

// The step of one line's words (at least one); raises ScriptError.
std::function<std::string(Session&)> MakeStep(const std::vector<std::string>& iWords,
                                              ScriptNames& ioNames);

// Every command the reader knows, with its arguments as its usage shows them
// ("append UUID HISTO OBJECT|null TYPE"), in the command table's order.
std::vector<std::string> CommandUsages();

// Every step of the script. Malformed lines raise one ScriptError that tells
// each of them, one per text line, as "<iFileName>:<line>: <what is wrong>";
// past twenty, a last line counts the rest ("<iFileName>: and N more
// malformed line(s)"). A line that holds a NUL octet raises one ScriptError
// alone, "<iFileName>: not a script: ...": a binary file is no script to
// tell line by line. The progress line, if any, tells the line being read.
std::vector<Step> ReadScript(std::istream& iIn, const std::string& iFileName,
                             ProgressLine* ioProgress = nullptr);

#endif
