/*
 * Each capture here takes over a framework-wide setting when constructed, keeps what was there
 * before and puts it back when destroyed, so nested ones must end in the reverse order of their
 * start.
 */
#include "Captures.h"

TraceCapture::TraceCapture() : previous_(QELTrace::SetSink(this)) {}
TraceCapture::~TraceCapture() { QELTrace::SetSink(previous_); }

void TraceCapture::Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) {
  const std::string name = iTrace.GetName();
  std::string text(iText, iLength);
  // Appended before the move into pieces_, after which text's contents can no longer be relied on.
  byName_[name] += text;
  pieces_.emplace_back(name, std::move(text));
}

std::string TraceCapture::Text(const std::string& iTraceName) const {
  auto it = byName_.find(iTraceName);
  return it == byName_.end() ? std::string() : it->second;
}

void TraceCapture::Clear() {
  byName_.clear();
  pieces_.clear();
}

SysLogCapture::SysLogCapture()
    : previous_(QELSysLog::SetListener(this)), wasMuted_(QELSysLog::IsMuted()) {
  // wasMuted_ was read in the initialiser list, before this overwrites the setting.
  QELSysLog::SetMuted(true);
}
SysLogCapture::~SysLogCapture() {
  QELSysLog::SetListener(previous_);
  QELSysLog::SetMuted(wasMuted_);
}

TraceOn::TraceOn(const char* iName, int iActive)
    : name_(iName), previous_(QELTraceControl::IsActive(iName)) {
  QELTraceControl::SetActive(iName, iActive);
}
TraceOn::~TraceOn() { QELTraceControl::SetActive(name_.c_str(), previous_); }
