// The switches of a captured session that the replay sets by lines of its
// own: each trace's activity (trace NAME on|off) and whether the process
// runs under the test harness (harness on|off). A switch gets a line when
// an answer shows it differs from what the script last set.
//
// Not thread-safe: the recorder's lock guards it.
#ifndef SessionSwitches_h
#define SessionSwitches_h

#include <map>
#include <string>
#include <vector>

#include "capture/ScriptLines.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

class SessionSwitches {
 public:
  void Trace(const std::string& iName, bool iActive) {
    Switch(Line(script::word::kTrace, {capture::Word(iName)}), traces_[iName], iActive);
  }
  void TestHarness(bool iOn) { Switch(script::word::kHarness, testHarness_, iOn); }

  // The lines of the switches changed since the last call.
  const std::vector<std::string>& NewLines() const { return newLines_; }
  void ClearNewLines() { newLines_.clear(); }

 private:
  // ioWritten: what the script last set (1 on, 0 off), -1 when it set
  // nothing and the replay's start is not known.
  void Switch(const std::string& iLine, int& ioWritten, bool iNow) {
    if (ioWritten == (iNow ? 1 : 0)) return;
    ioWritten = iNow ? 1 : 0;
    newLines_.push_back(iLine + ' ' + (iNow ? script::word::kOn : script::word::kOff));
  }

  std::map<std::string, int> traces_;  // by name; one not met yet counts as off
  int testHarness_ = -1;
  std::vector<std::string> newLines_;
};

}  // namespace capture
}  // namespace qelpdmtos

#endif
