#include "Transcript.h"

Transcript::Transcript(std::ostream& ioOut)
    : out_(ioOut),
      previousSink_(QELTrace::SetSink(this)),
      previousListener_(QELSysLog::SetListener(this)) {
  QELSysLog::SetMuted(true);
}

Transcript::~Transcript() {
  QELSysLog::SetMuted(false);
  QELSysLog::SetListener(previousListener_);
  QELTrace::SetSink(previousSink_);
}

void Transcript::Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) {
  if (quiet_) return;
  const std::string name = iTrace.GetName();
  std::string& open = openLines_[name];
  for (std::size_t i = 0; i < iLength; ++i) {
    if (iText[i] != '\n') {
      open += iText[i];
      continue;
    }
    Pending("trace " + name, open);
    open.clear();
  }
}

void Transcript::OnAbend(const char* iMessage) {
  if (!quiet_) Pending("syslog", iMessage);
}

void Transcript::Detail(const std::string& iMarker, const std::string& iText) {
  Pending(iMarker, iText);
}

void Transcript::Pending(const std::string& iMarker, const std::string& iText) {
  pending_.push_back("    [" + iMarker + "] " + iText);
}

void Transcript::Call(const std::string& iCall, const std::string& iResult) {
  for (auto& open : openLines_) {
    if (open.second.empty()) continue;
    Pending("trace " + open.first, open.second);
    open.second.clear();
  }
  out_ << iCall << " -> " << iResult << '\n';
  for (const std::string& line : pending_) out_ << line << '\n';
  pending_.clear();
  out_.flush();
}
