// The capture build's recorder: what the capture build's definitions of the
// host seam (capture/HostRecording.cpp) call.
//
// Switched on only by QELPDMTOS_CAPTURE=FILE in the environment when the
// library is loaded (its one extra static initialiser reads it once and opens
// FILE); off, every call through the seam costs one test of a flag that
// never changes beyond the call itself.
//
// While on, each thread's outermost public call is recorded: what the seam
// notes during the call (the answers objects gave, the trace and log
// lines written) goes into that thread's record, and when the call returns
// the recorder turns it into script lines, under one lock, and writes and
// flushes them: first what the script must know before the call (keys,
// objects, changed answers, liveness, trace switches, the table it runs on),
// then the call with its outcome. Calls made from inside a call (the dump's
// key reductions, the pick's walk) count only as part of the outer one.
// Managers constructed while capture is on are captured; calls on any other
// manager are not.
//
// Safety: nothing here calls an object, and no exception leaves it. A
// failure (allocation, a write that fails) stops capture for good, with one
// line in the system log; the session goes on. Writes are serialised across
// threads; the script's coherence assumes the library's own rule of one
// thread at a time.
#ifndef Capture_h
#define Capture_h

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"
#include "QELIContainer.h"
#include "QELIProduct.h"
#include "QELSequenceObject.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"
#include "QELTrace.h"
#include "host/PublicCall.h"

namespace qelpdmtos {
namespace capture {

// Set once at load, cleared when capture stops.
extern std::atomic<bool> gOn;

// Laid out for the common case, capture off.
inline bool On() {
#if defined(__GNUC__)
  return __builtin_expect(gOn.load(std::memory_order_relaxed), false);
#else
  return gOn.load(std::memory_order_relaxed);
#endif
}

// The arguments of each captured operation, as the boundary passes them.
using host::AppendCall;
using host::CleanCall;
using host::ConstructCall;
using host::DestroyCall;
using host::DumpCall;
using host::ExtractCall;
using host::FirstCall;
using host::GetHistoCall;
using host::GetTypeCall;
using host::LocateCall;
using host::NextCall;
using host::PickCall;
using host::PurgeCall;
using host::RemoveCall;
using host::UpdateHistoCall;

// Begin notes the arguments (and, for the outermost call of a thread, starts
// its record); End finishes what Begin started. Neither throws.
bool Begin(const ConstructCall& iCall) noexcept;
bool Begin(const DestroyCall& iCall) noexcept;
bool Begin(const AppendCall& iCall) noexcept;
bool Begin(const RemoveCall& iCall) noexcept;
bool Begin(const LocateCall& iCall) noexcept;
bool Begin(const UpdateHistoCall& iCall) noexcept;
bool Begin(const GetTypeCall& iCall) noexcept;
bool Begin(const GetHistoCall& iCall) noexcept;
bool Begin(const ExtractCall& iCall) noexcept;
bool Begin(const FirstCall& iCall) noexcept;
bool Begin(const NextCall& iCall) noexcept;
bool Begin(const PickCall& iCall) noexcept;
bool Begin(const CleanCall& iCall) noexcept;
bool Begin(const PurgeCall& iCall) noexcept;
bool Begin(const DumpCall& iCall) noexcept;
// A stretch of the library that is no captured call, though it makes public
// calls: counted as a call that writes nothing, so that those calls are inner
// ones. False as Begin. End finishes it.
bool BeginQuiet() noexcept;
void End(HRESULT iStatus) noexcept;

// What an answer tells.
enum class Learned {
  kAlive,        // QELBaseUnknown_var on a registered object: usable or dead
  kPublication,  // the interfaces an object was asked for, each non-null or null
  kProduct,
  kSpecObject,
  kPDMDataObject,
  kTOSManagement,  // asked of a PDM data object
  kTOSManaged,     // IsTOSManaged's answer
  kAlternate,      // GetAlternateProduct of the caller's product
  kParent,         // GetParentProduct
  kQueryState,     // QueryState
  kLookUp,         // LookUpProduct
  kTestHarness,    // IsRunningXTH: whether the process runs under the test harness
};

void Note(Learned iWhat, const void* iWho, const void* iAnswer) noexcept;
void NoteNumber(Learned iWhat, const void* iWho, long long iAnswer) noexcept;
void NoteMatch(const void* iWho, const void* iProduct, int iAnswer) noexcept;
void NoteIdentifier(const void* iData, const _SEQUENCE_octet& iIdentifier) noexcept;
void NoteMembers(const void* iContainer, const _SEQUENCE_QELBaseUnknown_ptr& iList) noexcept;
void NotePSName(const void* iObject, const QELUnicodeString& iName) noexcept;
void NoteActive(const QELTrace& iTrace, bool iActive) noexcept;

inline const void* Who(const void* iPointer) { return iPointer; }
template <class T>
const void* Who(const QELTypedVar<T>& iHandle) {
  return iHandle.Ptr();
}

// The wrapped answer is passed through as it came (a handle moved, a number
// copied).
template <class T>
QELTypedVar<T> Answered(Learned iWhat, const void* iWho, QELTypedVar<T> iAnswer) noexcept {
  if (On()) Note(iWhat, iWho, iAnswer.Ptr());
  return iAnswer;
}
template <class W, class T>
QELTypedVar<T> Answered(Learned iWhat, const W& iWho, QELTypedVar<T> iAnswer) noexcept {
  return Answered(iWhat, Who(iWho), std::move(iAnswer));
}
template <class W>
int Answered(Learned iWhat, const W& iWho, int iAnswer) noexcept {
  if (On()) NoteNumber(iWhat, Who(iWho), iAnswer);
  return iAnswer;
}
template <class W, class P>
int Matched(const W& iWho, const P& iProduct, int iAnswer) noexcept {
  if (On()) NoteMatch(Who(iWho), Who(iProduct), iAnswer);
  return iAnswer;
}
inline bool Active(const QELTrace& iTrace) noexcept {
  const bool active = iTrace.IsActive();
  if (On()) NoteActive(iTrace, active);
  return active;
}

// Trace and log text written during a captured call.
void NotePrinted(const QELTrace& iTrace, const char* iText, std::size_t iLength) noexcept;
// Room for one long text: null when it cannot be had (capture then stops).
char* LongTextRoom(std::size_t iSize) noexcept;

template <class Format>
int Printed(const QELTrace& iTrace, int iLength, const Format& iFormat) noexcept {
  if (!On() || iLength < 0) return iLength;
  const std::size_t length = static_cast<std::size_t>(iLength);
  char small[256];
  char* room = length < sizeof small ? small : LongTextRoom(length + 1);
  if (!room) return iLength;
  iFormat(room, length + 1);
  NotePrinted(iTrace, room, length);
  return iLength;
}
int Put(QELTrace& ioTrace, const char* iText, bool iLineEnd);
void SysLog(const char* iMessage);

}  // namespace capture
}  // namespace qelpdmtos

#endif
