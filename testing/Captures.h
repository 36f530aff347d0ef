// Captures of what the framework writes: trace text and system-log entries.
//
// TraceCapture installs itself as the trace sink for its lifetime and keeps
// each trace's text separately, and all of it in order, each piece marked with
// its trace's name. SysLogCapture mutes the abend log's standard-error copy
// and listens for entries; it restores the previous listener and muting when
// it goes (captures nest). It leaves the journal itself alone.
#ifndef Captures_h
#define Captures_h

#include <map>
#include <string>
#include <vector>

#include "QELSysLog.h"
#include "QELTrace.h"

class TraceCapture : public QELTraceSink {
 public:
  TraceCapture();
  ~TraceCapture() override;
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override;

  // Everything written on traces of that name.
  std::string Text(const std::string& iTraceName) const;
  // Every piece written, in order, as (trace name, text).
  const std::vector<std::pair<std::string, std::string>>& Pieces() const { return pieces_; }
  void Clear();

 private:
  QELTraceSink* previous_;
  std::map<std::string, std::string> byName_;
  std::vector<std::pair<std::string, std::string>> pieces_;
};

class SysLogCapture : public QELSysLogListener {
 public:
  SysLogCapture();
  ~SysLogCapture() override;
  SysLogCapture(const SysLogCapture&) = delete;
  SysLogCapture& operator=(const SysLogCapture&) = delete;

  void OnAbend(const char* iMessage) override { entries_.emplace_back(iMessage); }
  const std::vector<std::string>& Entries() const { return entries_; }
  void Clear() { entries_.clear(); }

 private:
  QELSysLogListener* previous_;
  bool wasMuted_;
  std::vector<std::string> entries_;
};

// Switches a trace on by name for its lifetime, restoring the old state.
class TraceOn {
 public:
  explicit TraceOn(const char* iName, int iActive = 1);
  ~TraceOn();
  TraceOn(const TraceOn&) = delete;
  TraceOn& operator=(const TraceOn&) = delete;

 private:
  std::string name_;
  int previous_;
};

#endif
