// The system abend log: QELSysLogAbend and its in-process journal.
//
// QELSysLogAbend records a text and returns; the caller goes on. The text is
// data, never a format. Every entry is appended to a journal that tests and
// tools read and clear, handed to the listener when one is installed, and
// written to standard error unless muted.
#ifndef QELSysLog_h
#define QELSysLog_h

#include <string>
#include <vector>

#include "QELFrameworkExport.h"

// Records iMessage (a text, never a format) in the system log and returns.
QELFW_API void QELSysLogAbend(const char* iMessage);

// Told of every message while installed (tests and tools).
class QELFW_API QELSysLogListener {
 public:
  virtual ~QELSysLogListener();
  // Called with each message, after it is journaled.
  virtual void OnAbend(const char* iMessage) = 0;
};

// The stand-in's system log: its journal, listener and standard-error copy.
class QELFW_API QELSysLog {
 public:
  // Every message recorded since the last ClearJournal, in order.
  static const std::vector<std::string>& Journal();
  // Forgets the messages recorded so far.
  static void ClearJournal();
  // Muted, messages are journaled but not written to standard error.
  static void SetMuted(bool iMuted);
  // Whether messages are muted.
  static bool IsMuted();
  // Returns the previous listener; null removes it.
  static QELSysLogListener* SetListener(QELSysLogListener* iListener);
};

#endif
