// The library's one way to the host: every question it asks of a session
// object, a product, a PDM data object or a container, every counted
// reference it takes or gives back, every trace write and every system-log
// line.
//
// Each function is the framework call it is named for, and nothing more to
// the library's code. Built without QELPDMTOS_CAPTURE and QELPDMTOS_CHECKED,
// each is defined here, inline, as that bare call, so the object code is the
// call's own. A build that watches a group declares its functions here and
// defines them where it watches:
//   - the capture build (capture/): the questions, the trace writes and the
//     log lines, each answer noted for the script as it passes through
//     unchanged (handles moved, never copied);
//   - the checked build (checked/): the references taken, handed out,
//     passed over and given back, each count checked against what a
//     registered object can answer.
// No function calls an object or the framework beyond the call it stands
// for, and none throws but what that call throws. The functions under
// "bare" are the calls themselves, in every build: what the definitions
// elsewhere call.
//
// Thread rules: the library's (one thread at a time inside it); what a
// watching build notes belongs to the calling thread's outermost call.
#ifndef Host_h
#define Host_h

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"
#include "QELIContainer.h"
#include "QELIPDMDataObject.h"
#include "QELIPDMEntitiesTOSMngt.h"
#include "QELIPrdPublication.h"
#include "QELIProduct.h"
#include "QELISpecObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELSequenceObject.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"
#include "QELSysLog.h"
#include "QELTrace.h"
#include "host/ForwardedFormat.h"

class QELPDMTOSBucket;
class QELPDMTOSRecord;

namespace qelpdmtos {
namespace host {
namespace bare {

// ---- Session objects: liveness and faces -----------------------------------

// The liveness handle: empty when the object is dead.
inline QELBaseUnknown_var Alive(QELBaseUnknown* iObject) { return QELBaseUnknown_var(iObject); }
// The object's interfaces, each an empty handle when it offers none.
inline QELIPrdPublication_var PublicationOf(QELBaseUnknown* iObject) {
  return QELIPrdPublication_var(iObject);
}
inline QELIProduct_var ProductOf(QELBaseUnknown* iObject) { return QELIProduct_var(iObject); }
inline QELISpecObject_var SpecOf(QELBaseUnknown* iObject) { return QELISpecObject_var(iObject); }
inline QELIPDMDataObject_var DataOf(QELBaseUnknown* iObject) {
  return QELIPDMDataObject_var(iObject);
}

// ---- Products ---------------------------------------------------------------

inline int Matches(const QELIProduct_var& iProduct, QELIProduct* iOther) {
  return iProduct->MatchesProduct(iOther);
}
inline QELIProduct_var AlternateOf(QELIProduct* iProduct) {
  return iProduct->GetAlternateProduct();
}
inline QELIProduct_var ParentOf(const QELIProduct_var& iProduct) {
  return iProduct->GetParentProduct();
}
inline HRESULT QueryState(const QELIProduct_var& iProduct) { return iProduct->QueryState(); }
inline QELBaseUnknown_var LookUp(const QELIProduct_var& iProduct,
                                 const QELBaseUnknown_var& iCaller) {
  return iProduct->LookUpProduct(iCaller);
}

// ---- PDM data objects and containers ----------------------------------------

inline _SEQUENCE_octet IdentifierOf(const QELIPDMDataObject_var& iData) {
  return iData->GetPDMIdentifier();
}
// The TOS-management interface, with a reference for the caller; null when
// the object offers none.
inline QELIPDMEntitiesTOSMngt* TOSManagementOf(const QELIPDMDataObject_var& iData) {
  void* found = nullptr;
  const HRESULT asked = iData->QueryInterface(IID_QELIPDMEntitiesTOSMngt, &found);
  return asked < 0 ? nullptr : static_cast<QELIPDMEntitiesTOSMngt*>(found);
}
inline int IsTOSManaged(const QELIPDMDataObject_var&, QELIPDMEntitiesTOSMngt& iManagement) {
  return iManagement.IsTOSManaged();
}
// The container's PDM data objects, each with one reference for the caller.
inline _SEQUENCE_QELBaseUnknown_ptr DataObjectsIn(const QELIContainer_var& iContainer) {
  return iContainer->ListMembersOfClass(QELIPDMDataObject::ClassName());
}

// ---- Names, traces, the harness, the system log -----------------------------

inline void PSName(QELBaseUnknown* iObject, QELUnicodeString& oName) {
  QELPDMTrace::GetPSTreeName(iObject, oName);
}
inline bool IsActive(const QELTrace& iTrace) { return iTrace.IsActive(); }
inline int Put(QELTrace& ioTrace, const char* iText) { return ioTrace.TraPut(iText); }
inline int PutLine(QELTrace& ioTrace, const char* iText) { return ioTrace.TraPutLN(iText); }
inline int UnderHarness() { return QELPDMTrace::IsRunningXTH(); }
inline void SysLog(const char* iMessage) { QELSysLogAbend(iMessage); }

// ---- References of registered objects ---------------------------------------

// The table's own reference, taken at registration.
inline void TakeReference(QELBaseUnknown* iObject) { iObject->AddRef(); }
// The table's own reference, given back (removal, purge, destruction).
inline void GiveReference(QELBaseUnknown* iObject) { iObject->Release(); }
// A reference for the caller, added to the object of a registered record.
inline void HandOut(const QELPDMTOSBucket*, const QELPDMTOSRecord*, QELBaseUnknown* iObject) {
  iObject->AddRef();
}
// A walk's reference given back for the object of a record it passed over.
inline void PassOver(const QELPDMTOSBucket*, const QELPDMTOSRecord*, QELBaseUnknown* iObject) {
  iObject->Release();
}

}  // namespace bare

// Untouched by every build: the delegation reset of a purged data object, and
// the references the table holds for other reasons than a registration (a
// container's member, a TOS-management interface, a walk's object given
// back on an exception, a record's copy).
inline void ResetDelegation(const QELIPDMDataObject_var& iData) {
  QELLinkablePDMAdapter::ResetPDMAdapterDelegation(iData.Ptr());
}
inline ULONG AddRef(QELBaseUnknown* iObject) { return iObject->AddRef(); }
inline ULONG Release(QELBaseUnknown* iObject) { return iObject->Release(); }
// A line of the caller's own integrity check (TOSAssert,
// CheckRecordIntegrity): to the system log, and no line of any call a
// session script records.
inline void IntegrityLog(const char* iMessage) { QELSysLogAbend(iMessage); }

// printf-style text on a trace: the format goes to the trace as written at
// the call site.
template <class... Args>
int Print(QELTrace& ioTrace, const char* iFormat, Args... iArgs);

#if defined(QELPDMTOS_CAPTURE)

QELBaseUnknown_var Alive(QELBaseUnknown* iObject);
QELIPrdPublication_var PublicationOf(QELBaseUnknown* iObject);
QELIProduct_var ProductOf(QELBaseUnknown* iObject);
QELISpecObject_var SpecOf(QELBaseUnknown* iObject);
QELIPDMDataObject_var DataOf(QELBaseUnknown* iObject);
int Matches(const QELIProduct_var& iProduct, QELIProduct* iOther);
QELIProduct_var AlternateOf(QELIProduct* iProduct);
QELIProduct_var ParentOf(const QELIProduct_var& iProduct);
HRESULT QueryState(const QELIProduct_var& iProduct);
QELBaseUnknown_var LookUp(const QELIProduct_var& iProduct, const QELBaseUnknown_var& iCaller);
_SEQUENCE_octet IdentifierOf(const QELIPDMDataObject_var& iData);
QELIPDMEntitiesTOSMngt* TOSManagementOf(const QELIPDMDataObject_var& iData);
int IsTOSManaged(const QELIPDMDataObject_var& iData, QELIPDMEntitiesTOSMngt& iManagement);
_SEQUENCE_QELBaseUnknown_ptr DataObjectsIn(const QELIContainer_var& iContainer);
void PSName(QELBaseUnknown* iObject, QELUnicodeString& oName);
bool IsActive(const QELTrace& iTrace);
int Put(QELTrace& ioTrace, const char* iText);
int PutLine(QELTrace& ioTrace, const char* iText);
int UnderHarness();
void SysLog(const char* iMessage);
// Notes the text a Print wrote (iLength as TraPrint answered), formatted
// once more from the same format and arguments.
void Printed(const QELTrace& iTrace, int iLength, const char* iFormat, ...);

QELPDMTOS_FORWARDED_FORMAT_BEGIN
template <class... Args>
int Print(QELTrace& ioTrace, const char* iFormat, Args... iArgs) {
  const int length = ioTrace.TraPrint(iFormat, iArgs...);
  Printed(ioTrace, length, iFormat, iArgs...);
  return length;
}
QELPDMTOS_FORWARDED_FORMAT_END

#else

using bare::Alive;
using bare::AlternateOf;
using bare::DataObjectsIn;
using bare::DataOf;
using bare::IdentifierOf;
using bare::IsActive;
using bare::IsTOSManaged;
using bare::LookUp;
using bare::Matches;
using bare::ParentOf;
using bare::ProductOf;
using bare::PSName;
using bare::PublicationOf;
using bare::Put;
using bare::PutLine;
using bare::QueryState;
using bare::SpecOf;
using bare::SysLog;
using bare::TOSManagementOf;
using bare::UnderHarness;

QELPDMTOS_FORWARDED_FORMAT_BEGIN
template <class... Args>
int Print(QELTrace& ioTrace, const char* iFormat, Args... iArgs) {
  return ioTrace.TraPrint(iFormat, iArgs...);
}
QELPDMTOS_FORWARDED_FORMAT_END

#endif

#if defined(QELPDMTOS_CHECKED)

void TakeReference(QELBaseUnknown* iObject);
void GiveReference(QELBaseUnknown* iObject);
void HandOut(const QELPDMTOSBucket* iBuckets, const QELPDMTOSRecord* iRecord,
             QELBaseUnknown* iObject);
void PassOver(const QELPDMTOSBucket* iBuckets, const QELPDMTOSRecord* iRecord,
              QELBaseUnknown* iObject);

#else

using bare::GiveReference;
using bare::HandOut;
using bare::PassOver;
using bare::TakeReference;

#endif

}  // namespace host
}  // namespace qelpdmtos

#endif
