/*
 * Passes each abend text to the journal, then the listener, then standard error, using
 * process-wide state without a lock.
 */
#include "QELSysLog.h"

#include <cstdio>

namespace {
std::vector<std::string>& JournalStore() {
  static auto* journal = new std::vector<std::string>();
  return *journal;
}
bool gMuted = false;
QELSysLogListener* gListener = nullptr;
}  // namespace

QELSysLogListener::~QELSysLogListener() = default;

void QELSysLogAbend(const char* iMessage) {
  const char* text = iMessage ? iMessage : "";
  JournalStore().emplace_back(text);
  // The listener gets the caller's text, not the journal's copy, so it may clear the journal
  // meanwhile.
  if (gListener) gListener->OnAbend(text);
  if (!gMuted) std::fprintf(stderr, "QELSysLogAbend: %s\n", text);
}

// A live view: later messages and ClearJournal change it.
const std::vector<std::string>& QELSysLog::Journal() { return JournalStore(); }
void QELSysLog::ClearJournal() { JournalStore().clear(); }
void QELSysLog::SetMuted(bool iMuted) { gMuted = iMuted; }
bool QELSysLog::IsMuted() { return gMuted; }
QELSysLogListener* QELSysLog::SetListener(QELSysLogListener* iListener) {
  QELSysLogListener* old = gListener;
  gListener = iListener;
  return old;
}
