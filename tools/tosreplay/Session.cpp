/*
 * Holds the tables, objects and traces of a replayed script and settles the reference counts at
 * its end. NewTable, UseTable and DropTable move current_, a plain pointer into tables owned by
 * table_ or tables_, and Tos() hands it out. Finish comes last, since it destroys the tables
 * before it reads the counts.
 */
#include "Session.h"

#include "QELPDMTOSInspector.h"
#include "ScriptError.h"

Session::Session(Transcript& ioTranscript)
    : transcript_(ioTranscript),
      table_(new QELPDMTOSManager()),
      current_(table_.get()),
      dumpTrace_(kDumpTraceName) {
  QELTraceControl::SetActive(kDumpTraceName, 1);
}

Session::~Session() {
  tables_.clear();
  table_.reset();
}

QELPDMTOSManager& Session::Tos() {
  // Replay catches this, prints it as "refused: ..." and goes on with the next step.
  if (!current_) throw RefusedCall("no table is current: the last one used was dropped (use NAME)");
  return *current_;
}

void Session::NewTable(const std::string& iName) {
  std::unique_ptr<QELPDMTOSManager>& table = tables_[iName];
  // A name used again destroys the table it held, so current_ is set afresh below.
  table.reset(new QELPDMTOSManager());
  current_ = table.get();
  if (chainsAlone_) QELPDMTOSInspector::ChainsAlone(*current_);
}

void Session::ChainsAlone() {
  // The flag makes NewTable treat later tables alike.
  chainsAlone_ = true;
  if (current_) QELPDMTOSInspector::ChainsAlone(*current_);
}

void Session::UseTable(const std::string& iName) { current_ = tables_.at(iName).get(); }

void Session::DropTable(const std::string& iName) {
  auto it = tables_.find(iName);
  // Compared before the erase frees the table; iName must be in tables_.
  if (current_ == it->second.get()) current_ = nullptr;
  tables_.erase(it);
}

QELPDMTrace& Session::DumpTrace(const std::string& iName) {
  if (iName == kDumpTraceName) return dumpTrace_;
  std::unique_ptr<QELPDMTrace>& trace = dumpTraces_[iName];
  if (!trace) trace.reset(new QELPDMTrace(iName.c_str()));
  return *trace;
}

FakeObject& Session::Declare(const std::string& iName) {
  objects_.emplace_back(new FakeObject(iName));
  // Keyed by Unknown(), the pointer Find is given to look up.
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
  // The name is read first, as the pointer may not outlive its reference.
  if (ioObject) ioObject->Release();
  ioObject = nullptr;
  return name;
}

int Session::Finish(int iRefused) {
  tables_.clear();
  table_.reset();
  int unbalanced = 0;
  for (const auto& o : objects_) {
    // An object left at 2 that started at 1 adds one to unbalanced, whatever the size of the gap.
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
  // Refused calls are not in this number; Replay weighs them separately for the exit status.
  return unbalanced;
}
