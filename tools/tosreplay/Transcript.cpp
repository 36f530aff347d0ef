#include "Transcript.h"

Transcript::Transcript(std::ostream& ioOut)
    : _Out(ioOut),
      _PreviousSink(QELTrace::SetSink(this)),
      _PreviousListener(QELSysLog::SetListener(this)) {
  QELSysLog::SetMuted(true);
}

Transcript::~Transcript() {
  QELSysLog::SetMuted(false);
  QELSysLog::SetListener(_PreviousListener);
  QELTrace::SetSink(_PreviousSink);
}

void Transcript::Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) {
  if (_Quiet) return;
  const std::string name = iTrace.GetName();
  std::string& open = _OpenLines[name];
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
  if (!_Quiet) Pending("syslog", iMessage);
}

void Transcript::Detail(const std::string& iMarker, const std::string& iText) {
  Pending(iMarker, iText);
}

void Transcript::Pending(const std::string& iMarker, const std::string& iText) {
  _Pending.push_back("    [" + iMarker + "] " + iText);
}

void Transcript::Call(const std::string& iCall, const std::string& iResult) {
  for (auto& open : _OpenLines) {
    if (open.second.empty()) continue;
    Pending("trace " + open.first, open.second);
    open.second.clear();
  }
  _Out << iCall << " -> " << iResult << '\n';
  for (const std::string& line : _Pending) _Out << line << '\n';
  _Pending.clear();
  _Out.flush();
}
