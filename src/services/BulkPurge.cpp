// Bulk purges: the sweep of obsolete records and the purge of a container's
// PDM data objects.
#include "QELBaseUnknown_var.h"
#include "QELIContainer.h"
#include "QELIPDMDataObject.h"
#include "QELIPDMEntitiesTOSMngt.h"
#include "QELISpecObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "capture/CaptureHooks.h"
#include "checked/CheckedBuild.h"

void QELPDMTOSManager::CleanDico() {
  QELPDMTOS_CALL("CleanDico");
  QELPDMTOS_CAPTURE_CALL(Clean, this);
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  // The cursor is a position: removing the record just returned disturbs
  // nothing ahead of it.
  for (QELPDMTOSRecord* r = GetNextTOSRecord(bucket, index, 0); r;
       r = GetNextTOSRecord(bucket, index, 0)) {
    QELBaseUnknown* object = r->_Object;
    QELBaseUnknown_var alive(object);
    QELPDMTOS_CAPTURE_ALIVE(object, alive);
    if (!alive) {
      Remove(r);
      continue;
    }
    QELIPDMDataObject_var data(object);
    QELPDMTOS_CAPTURE_FACE(PDMDataObject, object, data);
    if (!!data) {
      {
        const _SEQUENCE_octet identifier = data->GetPDMIdentifier();
        QELPDMTOS_CAPTURE_IDENTIFIER(data, identifier);
        if (identifier.length() < 1) {
          // The handles still hold the object when the table's reference goes.
          Remove(r);
          QELLinkablePDMAdapter::ResetPDMAdapterDelegation(data.Ptr());
        }
      }
      data.Release();
    }
    // Given back by call, not by the handles' destructors: a Release that
    // throws passes through to the caller.
    alive.Release();
  }
}

namespace {

// Gives back the references of members not yet processed when a framework
// call throws out of the member loop; on a normal run every element is
// already null and it does nothing.
class PendingMembers {
 public:
  explicit PendingMembers(_SEQUENCE_QELBaseUnknown_ptr& ioList) : list_(ioList) {}
  ~PendingMembers() {
    for (std::uint32_t i = 0; i < list_.length(); ++i) {
      if (list_[i]) {
        QELBaseUnknown* member = list_[i];
        list_[i] = nullptr;
        member->Release();
      }
    }
  }
  PendingMembers(const PendingMembers&) = delete;
  PendingMembers& operator=(const PendingMembers&) = delete;

 private:
  _SEQUENCE_QELBaseUnknown_ptr& list_;
};

// Whether a PDM data object's record is to go: unless it answers
// IsTOSManaged 0 through its TOS-management interface.
bool IsToBeRemoved(const QELIPDMDataObject_var& iData) {
  void* found = nullptr;
  const HRESULT asked = iData->QueryInterface(IID_QELIPDMEntitiesTOSMngt, &found);
  QELPDMTOS_CAPTURE_TOS_FACE(iData.Ptr(), asked < 0 ? nullptr : found);
  if (asked < 0 || !found) return true;
  auto* management = static_cast<QELIPDMEntitiesTOSMngt*>(found);
  int managed;
  try {
    managed = QELPDMTOS_CAPTURE_ANSWER(TOSManaged, iData, management->IsTOSManaged());
  } catch (...) {
    management->Release();
    throw;
  }
  management->Release();
  return managed != 0;
}

}  // namespace

HRESULT QELPDMTOSManager::RemoveAllContainedObjects(const QELIContainer_var& ihContainer) {
  QELPDMTOS_CALL("RemoveAllContainedObjects");
  QELPDMTOS_CAPTURE_CALL(Purge, this, ihContainer);
  if (!ihContainer) {
    QELPDMTOS_SYSLOG(
        "Invalid call of RemoveAllContainedObjects with a NULL_var ihContainer argument");
    return QELPDMTOS_STATUS(E_INVALIDARG);
  }
  HRESULT result = S_OK;
  _SEQUENCE_QELBaseUnknown_ptr members =
      ihContainer->ListMembersOfClass(QELIPDMDataObject::ClassName());
  QELPDMTOS_CAPTURE_MEMBERS(ihContainer, members);
  const std::uint32_t n = members.length();
  if (n == 0) return QELPDMTOS_STATUS(S_OK);
  PendingMembers pending(members);
  for (std::uint32_t i = 0; i < n; ++i) {
    QELBaseUnknown* member = members[i];
    QELISpecObject_var spec(member);
    QELPDMTOS_CAPTURE_FACE(SpecObject, member, spec);
    if (!spec) {
      result = E_FAIL;
    } else {
      QELIPDMDataObject_var data(member);
      QELPDMTOS_CAPTURE_FACE(PDMDataObject, member, data);
      if (!!data) {
        const _SEQUENCE_octet identifier = data->GetPDMIdentifier();
        QELPDMTOS_CAPTURE_IDENTIFIER(data, identifier);
        if (identifier.length() >= 16 && IsToBeRemoved(data) && Remove(identifier) < 0) {
          QELPDMTOS_SYSLOG(
              "QELPDMTOSManager::RemoveAllContainedObjects ***ERROR*** Remove failed !!!");
          result = E_FAIL;
        }
      }
      data.Release();
    }
    members[i] = nullptr;
    if (member) member->Release();
    // The handles are given back by call, where a Release that throws can
    // pass through; their destructors only serve a call cut short.
    spec.Release();
  }
  return QELPDMTOS_STATUS(result);
}
