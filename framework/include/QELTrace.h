// Trace channels: QELTrace and its kinds QELPDMTrace, QELPDMCustTrace.
//
// A trace has a name and holds a pointer to an int activity flag owned by the
// framework; it is active when the pointer is set and the flag non-zero, which
// callers test inline (IsActive) before building any text. Flags are kept per
// name for the life of the process: every trace of one name shares one flag,
// and QELTraceControl switches it.
//
// Text written on a trace goes to the process-wide sink (QELTraceSink) when one
// is installed, else to the trace's output: standard error for "STDERR",
// standard output otherwise. Writers do not test activity themselves.
//
// QELPDMCustTrace registers itself by name for as long as it lives, with the
// five arguments it was built with, so that a test can find a library's
// customer trace and count how many exist.
//
// Thread rules: one thread at a time, like the table.
#ifndef QELTrace_h
#define QELTrace_h

#include <cstddef>

#include "QELBaseUnknown.h"
#include "QELFrameworkExport.h"
#include "QELString.h"

class QELTrace;

// Receives all trace text while installed (tests and tools).
class QELFW_API QELTraceSink {
 public:
  virtual ~QELTraceSink();
  // Receives iLength octets of text written on iTrace (not 0-terminated).
  virtual void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) = 0;
};

class QELFW_API QELTrace {
 public:
  // A trace of that name, sharing the name's activity flag. A null name gives
  // a trace with no flag, never active.
  explicit QELTrace(const char* iName, const char* iOutput = "STDERR");
  QELTrace(const QELTrace&) = delete;
  QELTrace& operator=(const QELTrace&) = delete;
  virtual ~QELTrace();

  // True when the trace has a flag and the flag is non-zero; writers ask it
  // before they build any text.
  bool IsActive() const { return _Active && *_Active; }
  // The activity flag the trace shares with every trace of its name; null
  // for a trace without a name.
  int* ActivityFlag() const { return _Active; }
  // The name the trace was built with.
  const char* GetName() const;
  // Where its text goes without a sink: "STDERR", else standard output.
  const char* GetOutput() const;

  // printf-style formatting; the result is ignored.
  int TraPrint(const char* iFormat, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // Writes iText; the result is ignored.
  int TraPut(const char* iText);
  // Writes iText, then a line end; the result is ignored.
  int TraPutLN(const char* iText);

  // Installs the process-wide sink (null restores the default outputs);
  // returns the previous one.
  static QELTraceSink* SetSink(QELTraceSink* iSink);

 private:
  void Emit(const char* iText, std::size_t iLength);

  int* _Active;
  QELString _Name;
  QELString _Output;
};

// The stand-in's switches of traces, by name.
class QELFW_API QELTraceControl {
 public:
  // Switches every trace of that name (and any built later) on or off.
  static void SetActive(const char* iName, int iActive);
  // The flag of that name: non-zero while its traces are active.
  static int IsActive(const char* iName);
};

// The mode a customer trace is built with.
typedef int QELTraMode;

// A trace of the PDM layer, with the framework's naming and harness queries.
class QELFW_API QELPDMTrace : public QELTrace {
 public:
  // A trace of that name, as QELTrace.
  explicit QELPDMTrace(const char* iName, const char* iOutput = "STDERR");
  ~QELPDMTrace() override;

  // The product-structure name of an object, asked through its QELIPSNamed
  // interface; kNoPSName for a null object or one without that interface.
  static QELUnicodeString GetPSTreeName(QELBaseUnknown* iObject);
  // The same, written into oName.
  static void GetPSTreeName(QELBaseUnknown* iObject, QELUnicodeString& oName);
  // The name of an object that has none.
  static constexpr const char* kNoPSName = "<no PS name>";

  // Non-zero while the process runs under the test harness.
  static int IsRunningXTH();
  // Says whether the process runs under the test harness (the stand-in's).
  static void SetRunningXTH(int iRunning);
  // How many times IsRunningXTH was asked (for tests).
  static long RunningXTHQueries();
};

// A customer trace: a named trace with a description, a mode and a setting,
// registered by name while it lives.
class QELFW_API QELPDMCustTrace : public QELTrace {
 public:
  // A trace named iName writing to iOutput, with the other three arguments
  // kept as given.
  QELPDMCustTrace(const char* const iName, char* const iDescription, QELTraMode iMode,
                  const char* const iOutput, int iSetting);
  ~QELPDMCustTrace() override;

  // The description it was built with.
  const char* GetDescription() const;
  // The mode it was built with.
  QELTraMode GetMode() const { return _Mode; }
  // The setting it was built with.
  int GetSetting() const { return _Setting; }

  // Live customer traces of that name: how many, and the most recent.
  static int CountAlive(const char* iName);
  // The most recent live customer trace of that name, or null.
  static QELPDMCustTrace* Find(const char* iName);

 private:
  QELString _Description;
  QELTraMode _Mode;
  int _Setting;
};

// The framework-wide PDM trace, named "PDMBaseTrace".
extern QELFW_API QELPDMTrace QELPDMBaseTrace;

#endif
