// The capture build's definitions of the host seam (host/PublicCall.h,
// host/Host.h): each public call recorded with its outcome, each question's
// answer noted for the script as it passes through, each trace and log line
// noted with the call it was written in.
//
// Every function makes the bare call first, as the normal build does, and
// then notes what it saw; with capture off, the note is one test of the
// switch. Nothing here calls an object or the framework beyond the bare call.
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "capture/Capture.h"
#include "host/Host.h"
#include "host/PublicCall.h"

namespace qelpdmtos {
namespace host {

namespace {

using capture::Learned;

void NoteFace(Learned iWhat, QELBaseUnknown* iObject, const void* iFace) {
  if (capture::On()) capture::Note(iWhat, iObject, iFace);
}

// One interface asked of an object: the bare call's handle, noted as what
// the object answered. The handle is built in place and never copied, so
// the object sees the calls it sees in the normal build.
template <class Handle, Handle (*kAsk)(QELBaseUnknown*)>
Handle Asked(Learned iWhat, QELBaseUnknown* iObject) {
  Handle handle = kAsk(iObject);
  NoteFace(iWhat, iObject, handle.Ptr());
  return handle;
}

template <class Call>
bool Begin(const Call& iCall) noexcept {
  return capture::Begin(iCall);
}
bool Begin(const UnrecordedCall&) noexcept { return capture::BeginQuiet(); }

}  // namespace

template <class Call>
CallRecording::CallRecording(const Call& iCall) noexcept : begun_(capture::On() && Begin(iCall)) {}

template CallRecording::CallRecording(const UnrecordedCall&) noexcept;
template CallRecording::CallRecording(const ConstructCall&) noexcept;
template CallRecording::CallRecording(const DestroyCall&) noexcept;
template CallRecording::CallRecording(const AppendCall&) noexcept;
template CallRecording::CallRecording(const RemoveCall&) noexcept;
template CallRecording::CallRecording(const LocateCall&) noexcept;
template CallRecording::CallRecording(const UpdateHistoCall&) noexcept;
template CallRecording::CallRecording(const GetTypeCall&) noexcept;
template CallRecording::CallRecording(const GetHistoCall&) noexcept;
template CallRecording::CallRecording(const ExtractCall&) noexcept;
template CallRecording::CallRecording(const FirstCall&) noexcept;
template CallRecording::CallRecording(const NextCall&) noexcept;
template CallRecording::CallRecording(const PickCall&) noexcept;
template CallRecording::CallRecording(const CleanCall&) noexcept;
template CallRecording::CallRecording(const PurgeCall&) noexcept;
template CallRecording::CallRecording(const DumpCall&) noexcept;

CallRecording::~CallRecording() {
  if (begun_) capture::End(status_);
}

QELBaseUnknown_var Alive(QELBaseUnknown* iObject) {
  return Asked<QELBaseUnknown_var, bare::Alive>(Learned::kAlive, iObject);
}
QELIPrdPublication_var PublicationOf(QELBaseUnknown* iObject) {
  return Asked<QELIPrdPublication_var, bare::PublicationOf>(Learned::kPublication, iObject);
}
QELIProduct_var ProductOf(QELBaseUnknown* iObject) {
  return Asked<QELIProduct_var, bare::ProductOf>(Learned::kProduct, iObject);
}
QELISpecObject_var SpecOf(QELBaseUnknown* iObject) {
  return Asked<QELISpecObject_var, bare::SpecOf>(Learned::kSpecObject, iObject);
}
QELIPDMDataObject_var DataOf(QELBaseUnknown* iObject) {
  return Asked<QELIPDMDataObject_var, bare::DataOf>(Learned::kPDMDataObject, iObject);
}

int Matches(const QELIProduct_var& iProduct, QELIProduct* iOther) {
  return capture::Matched(iProduct, iOther, bare::Matches(iProduct, iOther));
}

QELIProduct_var AlternateOf(QELIProduct* iProduct) {
  return capture::Answered(Learned::kAlternate, iProduct, bare::AlternateOf(iProduct));
}

QELIProduct_var ParentOf(const QELIProduct_var& iProduct) {
  return capture::Answered(Learned::kParent, iProduct, bare::ParentOf(iProduct));
}

HRESULT QueryState(const QELIProduct_var& iProduct) {
  return capture::Answered(Learned::kQueryState, iProduct, bare::QueryState(iProduct));
}

QELBaseUnknown_var LookUp(const QELIProduct_var& iProduct, const QELBaseUnknown_var& iCaller) {
  return capture::Answered(Learned::kLookUp, iProduct, bare::LookUp(iProduct, iCaller));
}

_SEQUENCE_octet IdentifierOf(const QELIPDMDataObject_var& iData) {
  _SEQUENCE_octet identifier = bare::IdentifierOf(iData);
  if (capture::On()) capture::NoteIdentifier(iData.Ptr(), identifier);
  return identifier;
}

QELIPDMEntitiesTOSMngt* TOSManagementOf(const QELIPDMDataObject_var& iData) {
  QELIPDMEntitiesTOSMngt* management = bare::TOSManagementOf(iData);
  if (capture::On()) capture::Note(Learned::kTOSManagement, iData.Ptr(), management);
  return management;
}

int IsTOSManaged(const QELIPDMDataObject_var& iData, QELIPDMEntitiesTOSMngt& iManagement) {
  return capture::Answered(Learned::kTOSManaged, iData, bare::IsTOSManaged(iData, iManagement));
}

_SEQUENCE_QELBaseUnknown_ptr DataObjectsIn(const QELIContainer_var& iContainer) {
  _SEQUENCE_QELBaseUnknown_ptr members = bare::DataObjectsIn(iContainer);
  if (capture::On()) capture::NoteMembers(iContainer.Ptr(), members);
  return members;
}

void PSName(QELBaseUnknown* iObject, QELUnicodeString& oName) {
  bare::PSName(iObject, oName);
  if (capture::On()) capture::NotePSName(iObject, oName);
}

bool IsActive(const QELTrace& iTrace) { return capture::Active(iTrace); }

int Put(QELTrace& ioTrace, const char* iText) { return capture::Put(ioTrace, iText, false); }

int PutLine(QELTrace& ioTrace, const char* iText) { return capture::Put(ioTrace, iText, true); }

int UnderHarness() {
  return capture::Answered(Learned::kTestHarness, nullptr, bare::UnderHarness());
}

void SysLog(const char* iMessage) { capture::SysLog(iMessage); }

void Printed(const QELTrace& iTrace, int iLength, const char* iFormat, ...) {
  va_list arguments;
  va_start(arguments, iFormat);
  // The formatter runs at most once: the list is read once.
  capture::Printed(iTrace, iLength, [&](char* oText, std::size_t iSize) {
    return std::vsnprintf(oText, iSize, iFormat, arguments);
  });
  va_end(arguments);
}

}  // namespace host
}  // namespace qelpdmtos
