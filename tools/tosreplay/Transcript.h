// Transcript: what the tool prints, one line per script call.
//
// While it lives, the transcript is the process's trace sink and system-log
// listener, and the journal's own standard-error copy is muted. Trace text is
// assembled into lines per trace; system-log messages are taken as they come.
// Both are kept, in the order they happened, until the call that caused them
// is printed:
//
//   <call as written> -> <status and outputs>
//       [trace ARVEXDMTraces] Added in TOS : wheel
//       [syslog] Empty record count discrepency
//
// A trace line still open when the call ends is printed as it stands.
//
// Thread rules: one thread, like the table.
#ifndef Transcript_h
#define Transcript_h

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "QELSysLog.h"
#include "QELTrace.h"

class Transcript : public QELTraceSink, public QELSysLogListener {
 public:
  explicit Transcript(std::ostream& ioOut);
  ~Transcript() override;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override;
  void OnAbend(const char* iMessage) override;

  // A line of the call's own, printed with the marker after what came so far.
  void Detail(const std::string& iMarker, const std::string& iText);
  // Prints the call line, then everything that happened during the call.
  void Call(const std::string& iCall, const std::string& iResult);

 private:
  void Pending(const std::string& iMarker, const std::string& iText);

  std::ostream& _Out;
  QELTraceSink* _PreviousSink;
  QELSysLogListener* _PreviousListener;
  std::map<std::string, std::string> _OpenLines;  // by trace name
  std::vector<std::string> _Pending;
};

#endif
