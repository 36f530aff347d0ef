// The recorder: turns each captured call's record into script lines and
// writes them to the capture file.
//
// For each call, first what the script must know before the call (keys,
// objects, changed answers, liveness, trace and test-harness switches, the
// table it runs on), then the call with its outcome, then the trace and log
// lines it wrote. Tables are named t1, t2, ... in order of construction;
// calls on a manager constructed before capture began are not written.
//
// Ownership: capture/Capture.cpp opens the file and makes the one recorder,
// which writes to it until the process ends. Thread rules: Write only under
// mutex_.
#ifndef Recorder_h
#define Recorder_h

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "QELStatus.h"
#include "capture/CallRecord.h"
#include "capture/ReplayObjects.h"
#include "capture/ScriptKeys.h"
#include "capture/SessionSwitches.h"

namespace qelpdmtos {
namespace capture {

class Recorder {
 public:
  explicit Recorder(std::FILE* iFile) : file_(iFile), objects_(keys_) {}

  std::mutex mutex_;

  // Writes the call's lines and flushes them; false when the file would not
  // take them. Throws std::bad_alloc when memory runs out.
  bool Write(Record& ioCall, HRESULT iStatus, bool iThrown);

 private:
  // A caller's cursor variable, by its address. exact_: the replay's cursor
  // designates what the caller's value does (the table wrote both, or a
  // cursor line set the same record); false after a cursor line that could
  // only give the replay some address that is no record.
  struct CursorState {
    std::string name_;
    void* value_;
    bool exact_;
  };

  // The call's table name in oTable; false when the call is not written.
  bool TableOf(const Record& iCall, bool iThrown, std::string& oTable);
  void Learn(const Observation& iFact);
  // The lines before the call, the call and its outcome.
  std::string Text(Record& ioCall, const std::vector<std::string>& iBefore,
                   const std::string& iCall, const std::string& iResult);

  std::string CallText(const Record& iCall, const std::string& iTable,
                       std::vector<std::string>& ioBefore);
  std::string NextText(const Record& iCall, std::vector<std::string>& ioBefore);
  std::string DumpText(const Record& iCall);
  std::string CursorName(void** iVariable);

  std::string Result(const Record& iCall, HRESULT iStatus);
  std::string ObjectOut(const Record& iCall);
  std::string CursorOut(const Record& iCall, HRESULT iStatus);

  std::FILE* file_;
  bool started_ = false;
  ScriptKeys keys_;
  ReplayObjects objects_;
  SessionSwitches switches_;
  std::unordered_map<const void*, std::string> tables_;
  const void* currentTable_ = nullptr;
  unsigned tableCount_ = 0;
  std::unordered_map<void**, CursorState> cursors_;
};

}  // namespace capture
}  // namespace qelpdmtos

#endif
