#include "Captures.h"

TraceCapture::TraceCapture() : _Previous(QELTrace::SetSink(this)) {}
TraceCapture::~TraceCapture() { QELTrace::SetSink(_Previous); }

void TraceCapture::Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) {
  const std::string name = iTrace.GetName();
  std::string text(iText, iLength);
  _ByName[name] += text;
  _Pieces.emplace_back(name, std::move(text));
}

std::string TraceCapture::Text(const std::string& iTraceName) const {
  auto it = _ByName.find(iTraceName);
  return it == _ByName.end() ? std::string() : it->second;
}

void TraceCapture::Clear() {
  _ByName.clear();
  _Pieces.clear();
}

SysLogCapture::SysLogCapture()
    : _Previous(QELSysLog::SetListener(this)), _WasMuted(QELSysLog::IsMuted()) {
  QELSysLog::SetMuted(true);
}
SysLogCapture::~SysLogCapture() {
  QELSysLog::SetListener(_Previous);
  QELSysLog::SetMuted(_WasMuted);
}

TraceOn::TraceOn(const char* iName, int iActive)
    : _Name(iName), _Previous(QELTraceControl::IsActive(iName)) {
  QELTraceControl::SetActive(iName, iActive);
}
TraceOn::~TraceOn() { QELTraceControl::SetActive(_Name.c_str(), _Previous); }
