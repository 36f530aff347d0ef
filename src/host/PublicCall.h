// The boundary of a public operation: where a call into the library is
// entered and its outcome observed, once per operation.
//
// An operation that returns a status runs its algorithm through PublicCall
// with a description of the call (what the operation was given), and the
// algorithm returns its status plainly:
//
//   HRESULT QELPDMTOSManager::Remove(const _SEQUENCE_octet& iUuid) {
//     return host::PublicCall(host::RemoveCall{this, iUuid}, [&] { ... });
//   }
//
// One that returns nothing, or whose outcome no build records, opens a
// CallScope as its first statement. What watches the call depends on the
// build:
//   - the normal build: nothing; both are the body itself, inline, and the
//     description is never built;
//   - the checked build (QELPDMTOS_CHECKED): ThreadInside, which notes the
//     calling thread as inside the library for the call and reports a call
//     from a second thread (defined in checked/), for every call whose
//     description names the operation (kOperation);
//   - the capture build (QELPDMTOS_CAPTURE): CallRecording, which records
//     the call with its arguments and the status it returned (defined in
//     capture/), for every call whose description is kRecorded;
//   - both options at once: both, the thread check outside the recording.
// This header includes neither capture/ nor checked/: in the builds that
// watch calls it declares the watchers, and those folders define them.
//
// A description holds references to the arguments: it lives only for the
// call. Thread rules: a watcher runs on the calling thread, in the call.
#ifndef PublicCall_h
#define PublicCall_h

#include <type_traits>

#include "QELBaseUnknown.h"
#include "QELIContainer.h"
#include "QELIProduct.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"
#include "QELTrace.h"

class QELPDMTOSManager;
class QELPDMTOSBucket;

namespace qelpdmtos {
namespace host {

// ---- What each public operation was given ----------------------------------
//
// kOperation: the name the checked build gives the operation in its
// messages; null where it does not watch the call. kRecorded: whether the
// capture build writes the call into the script.

struct ConstructCall {
  static constexpr const char* kOperation = "QELPDMTOSManager";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
};
struct DestroyCall {
  static constexpr const char* kOperation = "~QELPDMTOSManager";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
};
struct AppendCall {
  static constexpr const char* kOperation = "Append";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& uuid_;
  const _SEQUENCE_octet& histo_;
  QELBaseUnknown* object_;
  const QELUnicodeString& type_;
};
struct RemoveCall {
  static constexpr const char* kOperation = "Remove";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& uuid_;
};
struct LocateCall {
  static constexpr const char* kOperation = "Locate";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& uuid_;
  QELBaseUnknown*& object_;
};
struct UpdateHistoCall {
  static constexpr const char* kOperation = "UpdateHisto";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& uuid_;
  const _SEQUENCE_octet& histo_;
};
struct GetTypeCall {
  static constexpr const char* kOperation = "GetType";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& uuid_;
  QELUnicodeString& type_;
};
struct GetHistoCall {
  static constexpr const char* kOperation = "GetHistoUuid";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& uuid_;
  _SEQUENCE_octet& histo_;
};
struct ExtractCall {
  static constexpr const char* kOperation = "ExtractUuidInLS";
  static constexpr bool kRecorded = true;
  const _SEQUENCE_octet& key_;
  _SEQUENCE_octet& reduced_;
};
struct FirstCall {
  static constexpr const char* kOperation = "LocateFirstForHisto";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& histo_;
  void*& cursor_;
  QELBaseUnknown*& object_;
};
struct NextCall {
  static constexpr const char* kOperation = "LocateNextForHisto";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const QELPDMTOSBucket* buckets_;  // to say where the cursor points
  void*& cursor_;
  QELBaseUnknown*& object_;
};
struct PickCall {
  static constexpr const char* kOperation = "GetObjectFromHistoUUid";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const _SEQUENCE_octet& histo_;
  QELIProduct* product_;
  QELBaseUnknown*& object_;
  int mode_;
};
struct CleanCall {
  static constexpr const char* kOperation = "CleanDico";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
};
struct PurgeCall {
  static constexpr const char* kOperation = "RemoveAllContainedObjects";
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  const QELIContainer_var& container_;
};
// The dump on a trace: the checked build watches the diagnostics entry
// points that reach it (DumpTableCall), not the member itself.
struct DumpCall {
  static constexpr const char* kOperation = nullptr;
  static constexpr bool kRecorded = true;
  const QELPDMTOSManager* manager_;
  QELPDMTrace* trace_;
  unsigned char detail_;
  int mode_;
};
// A stretch of the library that makes public calls of its own for what is no
// call of the session (the dump's key reductions): recorded as a call that
// writes nothing, so that the calls inside it are inner ones.
struct UnrecordedCall {
  static constexpr const char* kOperation = nullptr;
  static constexpr bool kRecorded = true;
};
// The public diagnostics (QELPDMTOSDiagnostics.h): watched by the checked
// build alone; the script has no words for them.
struct DumpTableCall {
  static constexpr const char* kOperation = "QELPDMTOSDumpTable";
  static constexpr bool kRecorded = false;
};
struct DumpLinesCall {
  static constexpr const char* kOperation = "QELPDMTOSDumpTableLines";
  static constexpr bool kRecorded = false;
};
struct CheckTableCall {
  static constexpr const char* kOperation = "QELPDMTOSCheckTable";
  static constexpr bool kRecorded = false;
};
struct StatisticsCall {
  static constexpr const char* kOperation = "QELPDMTOSGetTableStatistics";
  static constexpr bool kRecorded = false;
};

// ---- The watchers ----------------------------------------------------------

// What watches a call that the build does not watch.
struct Unwatched {
  template <class Call>
  explicit Unwatched(const Call&) noexcept {}
  Unwatched(const Unwatched&) = delete;
  Unwatched& operator=(const Unwatched&) = delete;
  HRESULT Returned(HRESULT iStatus) noexcept { return iStatus; }
};

#if defined(QELPDMTOS_CHECKED)
// The calling thread is inside the library for the scope of one call
// (checked/CallerThreadCheck.cpp).
class ThreadInside {
 public:
  template <class Call>
  explicit ThreadInside(const Call&) : ThreadInside(Call::kOperation) {}
  // A report of a second thread goes to the system log, which may throw.
  explicit ThreadInside(const char* iOperation);
  ~ThreadInside();
  ThreadInside(const ThreadInside&) = delete;
  ThreadInside& operator=(const ThreadInside&) = delete;

 private:
  bool claimed_;
};
template <class Call>
using ThreadWatch = std::conditional_t<Call::kOperation != nullptr, ThreadInside, Unwatched>;
#else
template <class Call>
using ThreadWatch = Unwatched;
#endif

#if defined(QELPDMTOS_CAPTURE)
// One call as the script records it (capture/). Returned keeps the status
// that the destructor writes with the call.
class CallRecording {
 public:
  template <class Call>
  explicit CallRecording(const Call& iCall) noexcept;
  ~CallRecording();
  CallRecording(const CallRecording&) = delete;
  CallRecording& operator=(const CallRecording&) = delete;

  HRESULT Returned(HRESULT iStatus) noexcept {
    status_ = iStatus;
    return iStatus;
  }

 private:
  bool begun_;
  HRESULT status_ = S_OK;
};
template <class Call>
using Recording = std::conditional_t<Call::kRecorded, CallRecording, Unwatched>;
#else
template <class Call>
using Recording = Unwatched;
#endif

// The watchers of one call, for the scope of the call: the thread check
// outside the recording.
template <class Call>
class CallScope {
 public:
  explicit CallScope(const Call& iCall) : thread_(iCall), recording_(iCall) {}
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  HRESULT Returned(HRESULT iStatus) noexcept { return recording_.Returned(iStatus); }

 private:
  ThreadWatch<Call> thread_;
  Recording<Call> recording_;
};

// Runs iBody, the algorithm of an operation that returns a status, as the
// call that iCall describes, and returns the status iBody returns.
template <class Call, class Body>
HRESULT PublicCall(const Call& iCall, const Body& iBody) {
  CallScope<Call> scope(iCall);
  return scope.Returned(iBody());
}

}  // namespace host
}  // namespace qelpdmtos

#endif
