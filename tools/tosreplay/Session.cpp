#include "Session.h"

Session::Session(Transcript& ioTranscript)
    : transcript_(ioTranscript), table_(new QELPDMTOSManager()), dumpTrace_(kDumpTraceName) {
  QELTraceControl::SetActive(kDumpTraceName, 1);
}

Session::~Session() { table_.reset(); }

FakeObject& Session::Declare(const std::string& iName) {
  objects_.emplace_back(new FakeObject(iName));
  byUnknown_[objects_.back()->Unknown()] = objects_.back().get();
  return *objects_.back();
}

FakeObject* Session::Find(QELBaseUnknown* iObject) const {
  auto it = byUnknown_.find(iObject);
  return it == byUnknown_.end() ? nullptr : it->second;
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
  table_.reset();
  int unbalanced = 0;
  for (const auto& o : objects_) {
    if (o->RefCount() == o->ExpectedRefCountAtEnd()) continue;
    ++unbalanced;
    transcript_.Detail("unbalanced", o->Name() + ": reference count " +
                                         std::to_string(o->RefCount()) + ", started at " +
                                         std::to_string(o->ExpectedRefCountAtEnd()));
  }
  std::string result = unbalanced ? "table destroyed; " + std::to_string(unbalanced) +
                                        " reference count(s) not back where they started"
                                  : "table destroyed; every reference count back where it started";
  if (iRefused) result += "; " + std::to_string(iRefused) + " call(s) refused";
  transcript_.Call("end", result);
  return unbalanced;
}
