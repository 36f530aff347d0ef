/*
 * Writes trace text to one process-wide sink or to the standard streams, and keeps the activity
 * flags and customer traces that callers look up by name. Constructing a trace ties it to its
 * name's flag, which the control functions switch through the same map. The print methods build a
 * run of octets and hand it to Emit, which picks the destination without consulting the flag. The
 * state is plain static data with no locking.
 */
#include "QELTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QELBaseUnknown_var.h"
#include "QELIPSNamed.h"

namespace {

// Activity flags by trace name; a flag lives as long as the process, so the
// pointer a trace holds never dangles.
std::map<std::string, std::unique_ptr<int>>& Flags() {
  // Created on first use and not deleted, so a global trace can be constructed before main and
  // flags outlast static destruction.
  static auto* flags = new std::map<std::string, std::unique_ptr<int>>();
  return *flags;
}

int* FlagOf(const char* iName) {
  // Indexing inserts an empty slot for an unknown name; the flag then made starts at 0, so new
  // names are inactive.
  std::unique_ptr<int>& slot = Flags()[iName];
  if (!slot) slot.reset(new int(0));
  return slot.get();
}

// Kept in construction order, which Find relies on; holds plain pointers that each trace's
// destructor takes out.
std::vector<QELPDMCustTrace*>& CustTraces() {
  static auto* traces = new std::vector<QELPDMCustTrace*>();
  return *traces;
}

QELTraceSink* gSink = nullptr;
int gRunningXTH = 0;
long gRunningXTHQueries = 0;

}  // namespace

QELTraceSink::~QELTraceSink() = default;

QELTrace::QELTrace(const char* iName, const char* iOutput)
    : _Active(iName ? FlagOf(iName) : nullptr), _Name(iName), _Output(iOutput) {}

QELTrace::~QELTrace() { _Active = nullptr; }

const char* QELTrace::GetName() const { return _Name; }
const char* QELTrace::GetOutput() const { return _Output; }

void QELTrace::Emit(const char* iText, std::size_t iLength) {
  // An installed sink replaces the standard streams; nothing is written to both.
  if (gSink) {
    gSink->Write(*this, iText, iLength);
    return;
  }
  std::FILE* out = _Output == "STDERR" ? stderr : stdout;
  std::fwrite(iText, 1, iLength, out);
}

int QELTrace::TraPrint(const char* iFormat, ...) {
  char small[512];
  va_list args;
  va_start(args, iFormat);
  va_list again;
  // The first vsnprintf consumes args, so a second formatting pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, iFormat, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  // n excludes the terminating zero: 511 characters fit in small, while 512 would be cut and take
  // the second pass with a 513-octet buffer.
  if (static_cast<std::size_t>(n) < sizeof small) {
    Emit(small, static_cast<std::size_t>(n));
  } else {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), iFormat, again);
    Emit(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return n;
}

int QELTrace::TraPut(const char* iText) {
  if (!iText) iText = "";
  const std::size_t n = std::strlen(iText);
  Emit(iText, n);
  return static_cast<int>(n);
}

int QELTrace::TraPutLN(const char* iText) {
  if (!iText) iText = "";
  std::string line(iText);
  line += '\n';
  Emit(line.data(), line.size());
  return static_cast<int>(line.size());
}

QELTraceSink* QELTrace::SetSink(QELTraceSink* iSink) {
  QELTraceSink* old = gSink;
  gSink = iSink;
  return old;
}

void QELTraceControl::SetActive(const char* iName, int iActive) {
  // Creates the flag when no trace has the name yet, so one built later starts with this setting.
  if (iName) *FlagOf(iName) = iActive;
}

int QELTraceControl::IsActive(const char* iName) { return iName ? *FlagOf(iName) : 0; }

QELPDMTrace::QELPDMTrace(const char* iName, const char* iOutput) : QELTrace(iName, iOutput) {}
QELPDMTrace::~QELPDMTrace() = default;

QELUnicodeString QELPDMTrace::GetPSTreeName(QELBaseUnknown* iObject) {
  QELUnicodeString name;
  GetPSTreeName(iObject, name);
  return name;
}

void QELPDMTrace::GetPSTreeName(QELBaseUnknown* iObject, QELUnicodeString& oName) {
  QELTypedVar<QELIPSNamed> named(iObject);
  if (!named) {
    oName = kNoPSName;
    return;
  }
  // Assigned before the release, so oName already holds the name if Release throws.
  oName = named->GetPSName();
  // Given back by call: a Release that throws passes through to the caller,
  // where the handle's destructor could not let it pass.
  named.Release();
}

int QELPDMTrace::IsRunningXTH() {
  ++gRunningXTHQueries;
  return gRunningXTH;
}
void QELPDMTrace::SetRunningXTH(int iRunning) { gRunningXTH = iRunning; }
long QELPDMTrace::RunningXTHQueries() { return gRunningXTHQueries; }

QELPDMCustTrace::QELPDMCustTrace(const char* const iName, char* const iDescription,
                                 QELTraMode iMode, const char* const iOutput, int iSetting)
    : QELTrace(iName, iOutput), _Description(iDescription), _Mode(iMode), _Setting(iSetting) {
  CustTraces().push_back(this);
}

QELPDMCustTrace::~QELPDMCustTrace() {
  auto& all = CustTraces();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (*it == this) {
      // Erasing keeps the others in order; the loop must stop here because the iterator is now
      // invalid.
      all.erase(it);
      break;
    }
  }
}

const char* QELPDMCustTrace::GetDescription() const { return _Description; }

int QELPDMCustTrace::CountAlive(const char* iName) {
  int count = 0;
  // Each match adds 1; a null name matches nothing and gives 0.
  for (QELPDMCustTrace* t : CustTraces()) count += iName && std::strcmp(t->GetName(), iName) == 0;
  return count;
}

QELPDMCustTrace* QELPDMCustTrace::Find(const char* iName) {
  auto& all = CustTraces();
  // Walks backwards so that the latest of several traces sharing a name is found first.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (iName && std::strcmp((*it)->GetName(), iName) == 0) return *it;
  }
  return nullptr;
}

QELPDMTrace QELPDMBaseTrace("PDMBaseTrace");
