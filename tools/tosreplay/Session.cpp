#include "Session.h"

Session::Session(Transcript& ioTranscript)
    : _Transcript(ioTranscript), _Table(new QELPDMTOSManager()), _DumpTrace(kDumpTraceName) {
  QELTraceControl::SetActive(kDumpTraceName, 1);
}

Session::~Session() { _Table.reset(); }

FakeObject& Session::Declare(const std::string& iName) {
  _Objects.emplace_back(new FakeObject(iName));
  return *_Objects.back();
}

std::string Session::NameOf(QELBaseUnknown* iObject) const {
  if (!iObject) return "null";
  for (const auto& o : _Objects)
    if (o->Unknown() == iObject) return o->Name();
  return "unknown";
}

std::string Session::TakeReturned(QELBaseUnknown*& ioObject) {
  const std::string name = NameOf(ioObject);
  if (ioObject) ioObject->Release();
  ioObject = nullptr;
  return name;
}

int Session::Finish() {
  _Table.reset();
  int unbalanced = 0;
  for (const auto& o : _Objects) {
    if (o->RefCount() == o->ExpectedRefCountAtEnd()) continue;
    ++unbalanced;
    _Transcript.Detail("unbalanced", o->Name() + ": reference count " +
                                         std::to_string(o->RefCount()) + ", started at " +
                                         std::to_string(o->ExpectedRefCountAtEnd()));
  }
  _Transcript.Call("end", unbalanced ? "table destroyed; " + std::to_string(unbalanced) +
                                           " reference count(s) not back where they started"
                                     : "table destroyed; every reference count back where it "
                                       "started");
  return unbalanced;
}
