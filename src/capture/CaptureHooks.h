// The capture build's hooks in the table's code.
//
// Built with QELPDMTOS_CAPTURE, the library can write down a live session as
// a tosreplay script: every outermost public call with its arguments and its
// outcome (status, outputs, trace and log lines), and what the library
// learned of the objects it met, from the answers to the questions it asked
// them anyway. Capture is switched on only by the environment variable
// QELPDMTOS_CAPTURE, read once when the library is loaded (capture/Capture.h).
//
// The table's code calls every hook in both builds, without #if. Built
// without QELPDMTOS_CAPTURE, each hook is nothing, the bare expression it
// wraps, or the bare framework call it stands for, so the normal build's
// object code is what it would be without the hooks and holds nothing of
// capture. The hooks:
//   QELPDMTOS_CAPTURE_CALL(Op, args...)  at the entry of a public operation
//       (and of the constructor, the destructor and the dump); the scope of
//       the call, outermost or not;
//   return QELPDMTOS_STATUS(status)      at each return of such an operation;
//   QELPDMTOS_CAPTURE_ALIVE(object, handle), QELPDMTOS_CAPTURE_FACE(Kind,
//       object, handle), QELPDMTOS_CAPTURE_TOS_FACE(data, pointer),
//       QELPDMTOS_CAPTURE_IDENTIFIER(data, identifier),
//       QELPDMTOS_CAPTURE_MEMBERS(container, list),
//       QELPDMTOS_CAPTURE_PSNAME(object, name)
//                                         after a question was answered;
//   QELPDMTOS_CAPTURE_ANSWER(Kind, who, expression),
//       QELPDMTOS_CAPTURE_MATCH(who, product, expression),
//       QELPDMTOS_CAPTURE_ACTIVE(trace)   around the question itself; the
//       answer passes through unchanged (moved, never copied);
//   QELPDMTOS_TRACE_PRINT / _PUT / _PUTLN(trace, ...), QELPDMTOS_SYSLOG(text)
//                                         in place of the framework's writes.
// No hook calls an object or the framework beyond what it wraps.
//
// Thread rules: hooks run on the thread inside the library; what they note
// belongs to that thread's outermost call (capture/Capture.h).
#ifndef CaptureHooks_h
#define CaptureHooks_h

#include "QELSysLog.h"
#include "QELTrace.h"

#if defined(QELPDMTOS_CAPTURE)

#include "capture/Capture.h"

#define QELPDMTOS_CAPTURE_CALL(iOp, ...) \
  qelpdmtos::capture::CallScope qelpdmtosCapture(qelpdmtos::capture::iOp##Call{__VA_ARGS__})
#define QELPDMTOS_STATUS(iStatus) qelpdmtosCapture.Returned(iStatus)

// Each tests the switch inline: off, no call is made.
#define QELPDMTOS_CAPTURE_NOTE(iCall) \
  (qelpdmtos::capture::On() ? qelpdmtos::capture::iCall : static_cast<void>(0))
#define QELPDMTOS_CAPTURE_ALIVE(iObject, iHandle) \
  QELPDMTOS_CAPTURE_NOTE(Note(qelpdmtos::capture::Learned::kAlive, iObject, (iHandle).Ptr()))
#define QELPDMTOS_CAPTURE_FACE(iKind, iObject, iHandle) \
  QELPDMTOS_CAPTURE_NOTE(Note(qelpdmtos::capture::Learned::k##iKind, iObject, (iHandle).Ptr()))
#define QELPDMTOS_CAPTURE_TOS_FACE(iData, iPointer) \
  QELPDMTOS_CAPTURE_NOTE(Note(qelpdmtos::capture::Learned::kTOSManagement, iData, iPointer))
#define QELPDMTOS_CAPTURE_IDENTIFIER(iData, iIdentifier) \
  QELPDMTOS_CAPTURE_NOTE(NoteIdentifier(qelpdmtos::capture::Who(iData), iIdentifier))
#define QELPDMTOS_CAPTURE_MEMBERS(iContainer, iList) \
  QELPDMTOS_CAPTURE_NOTE(NoteMembers(qelpdmtos::capture::Who(iContainer), iList))
#define QELPDMTOS_CAPTURE_PSNAME(iObject, iName) QELPDMTOS_CAPTURE_NOTE(NotePSName(iObject, iName))

#define QELPDMTOS_CAPTURE_ANSWER(iKind, iWho, iExpression) \
  qelpdmtos::capture::Answered(qelpdmtos::capture::Learned::k##iKind, iWho, iExpression)
#define QELPDMTOS_CAPTURE_MATCH(iWho, iProduct, iExpression) \
  qelpdmtos::capture::Matched(iWho, iProduct, iExpression)
#define QELPDMTOS_CAPTURE_ACTIVE(iTrace) qelpdmtos::capture::Active(iTrace)

// The text is formatted a second time for the script, and only while a call
// is captured; the literal format stays at the call site.
#define QELPDMTOS_TRACE_PRINT(iTrace, ...)      \
  qelpdmtos::capture::Printed(                  \
      (iTrace), (iTrace).TraPrint(__VA_ARGS__), \
      [&](char* oText, std::size_t iSize) { return std::snprintf(oText, iSize, __VA_ARGS__); })
#define QELPDMTOS_TRACE_PUT(iTrace, iText) qelpdmtos::capture::Put((iTrace), iText, false)
#define QELPDMTOS_TRACE_PUTLN(iTrace, iText) qelpdmtos::capture::Put((iTrace), iText, true)
#define QELPDMTOS_SYSLOG(iMessage) qelpdmtos::capture::SysLog(iMessage)

#else

#define QELPDMTOS_CAPTURE_CALL(iOp, ...) static_cast<void>(0)
#define QELPDMTOS_STATUS(iStatus) (iStatus)

#define QELPDMTOS_CAPTURE_ALIVE(iObject, iHandle) static_cast<void>(0)
#define QELPDMTOS_CAPTURE_FACE(iKind, iObject, iHandle) static_cast<void>(0)
#define QELPDMTOS_CAPTURE_TOS_FACE(iData, iPointer) static_cast<void>(0)
#define QELPDMTOS_CAPTURE_IDENTIFIER(iData, iIdentifier) static_cast<void>(0)
#define QELPDMTOS_CAPTURE_MEMBERS(iContainer, iList) static_cast<void>(0)
#define QELPDMTOS_CAPTURE_PSNAME(iObject, iName) static_cast<void>(0)

#define QELPDMTOS_CAPTURE_ANSWER(iKind, iWho, iExpression) (iExpression)
#define QELPDMTOS_CAPTURE_MATCH(iWho, iProduct, iExpression) (iExpression)
#define QELPDMTOS_CAPTURE_ACTIVE(iTrace) (iTrace).IsActive()

#define QELPDMTOS_TRACE_PRINT(iTrace, ...) (iTrace).TraPrint(__VA_ARGS__)
#define QELPDMTOS_TRACE_PUT(iTrace, iText) (iTrace).TraPut(iText)
#define QELPDMTOS_TRACE_PUTLN(iTrace, iText) (iTrace).TraPutLN(iText)
#define QELPDMTOS_SYSLOG(iMessage) QELSysLogAbend(iMessage)

#endif

#endif
