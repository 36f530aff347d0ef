#include "Session.h"

Session::Session(Transcript& ioTranscript)
    : _Transcript(ioTranscript), _Table(new QELPDMTOSManager()), _DumpTrace(kDumpTraceName) {
  QELTraceControl::SetActive(kDumpTraceName, 1);
}

Session::~Session() { _Table.reset(); }

FakeObject& Session::Declare(const std::string& iName) {
  _Objects.emplace_back(new FakeObject(iName));
  _ByUnknown[_Objects.back()->Unknown()] = _Objects.back().get();
  return *_Objects.back();
}

FakeObject* Session::Find(QELBaseUnknown* iObject) const {
  auto it = _ByUnknown.find(iObject);
  return it == _ByUnknown.end() ? nullptr : it->second;
}

std::string Session::NameOf(QELBaseUnknown* iObject) const {
  if (!iObject) return "null";
  const FakeObject* o = Find(iObject);
  return o ? o->Name() : "unknown";
}

std::string Session::TakeReturned(QELBaseUnknown*& ioObject) {
  const std::string name = NameOf(ioObject);
  if (ioObject) ioObject->Release();
  ioObject = nullptr;
  return name;
}

int Session::Finish(int iRefused) {
  _Table.reset();
  int unbalanced = 0;
  for (const auto& o : _Objects) {
    if (o->RefCount() == o->ExpectedRefCountAtEnd()) continue;
    ++unbalanced;
    _Transcript.Detail("unbalanced", o->Name() + ": reference count " +
                                         std::to_string(o->RefCount()) + ", started at " +
                                         std::to_string(o->ExpectedRefCountAtEnd()));
  }
  std::string result = unbalanced ? "table destroyed; " + std::to_string(unbalanced) +
                                        " reference count(s) not back where they started"
                                  : "table destroyed; every reference count back where it started";
  if (iRefused) result += "; " + std::to_string(iRefused) + " call(s) refused";
  _Transcript.Call("end", result);
  return unbalanced;
}
