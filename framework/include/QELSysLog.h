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

QELFW_API void QELSysLogAbend(const char* iMessage);

class QELFW_API QELSysLogListener {
 public:
  virtual ~QELSysLogListener();
  virtual void OnAbend(const char* iMessage) = 0;
};

class QELFW_API QELSysLog {
 public:
  static const std::vector<std::string>& Journal();
  static void ClearJournal();
  static void SetMuted(bool iMuted);
  static bool IsMuted();
  // Returns the previous listener; null removes it.
  static QELSysLogListener* SetListener(QELSysLogListener* iListener);
};

#endif
