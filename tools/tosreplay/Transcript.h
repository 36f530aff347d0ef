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
// A trace line still open when the call ends is printed as it stands. Lines
// of the tool's own (Detail) carry any other marker: [purge], [clean],
// [stats], [fault], [unbalanced].
//
// While a Quiet guard lives, trace text and log messages are dropped: the
// tool's own probing of the table (hashing a key to explain a purge, the
// checker of --check) must not show as if the call had caused it.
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

  class Quiet {
   public:
    explicit Quiet(Transcript& ioTranscript) : t_(ioTranscript), was_(t_.quiet_) {
      t_.quiet_ = true;
    }
    ~Quiet() { t_.quiet_ = was_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    Transcript& t_;
    bool was_;
  };
  // Ends the trace lines still open, then gives the table's own lines of
  // the call so far, in order, as printed without the indent: "[trace NAME]
  // TEXT" and "[syslog] TEXT", in the form outcomes are compared in
  // (Printable, Words.h).
  std::vector<std::string> Outcome();
  // Prints the call line, then everything that happened during the call.
  void Call(const std::string& iCall, const std::string& iResult);

 private:
  void CloseOpenLines();
  void Pending(const std::string& iMarker, const std::string& iText);

  std::ostream& out_;
  QELTraceSink* previousSink_;
  QELSysLogListener* previousListener_;
  std::map<std::string, std::string> openLines_;  // by trace name
  std::vector<std::string> pending_;
  std::vector<bool> table_;  // of each pending line: the table's own (trace, log)
  bool quiet_ = false;
};

#endif
