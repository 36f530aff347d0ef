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
#include "checked/CheckedBuild.h"

void QELPDMTOSManager::CleanDico() {
  QELPDMTOS_CALL("CleanDico");
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  // The cursor is a position: removing the record just returned disturbs
  // nothing ahead of it.
  for (QELPDMTOSRecord* r = GetNextTOSRecord(bucket, index, 0); r;
       r = GetNextTOSRecord(bucket, index, 0)) {
    QELBaseUnknown* object = r->_Object;
    QELBaseUnknown_var alive(object);
    if (!alive) {
      Remove(r);
      continue;
    }
    QELIPDMDataObject_var data(object);
    if (!data) continue;
    const _SEQUENCE_octet identifier = data->GetPDMIdentifier();
    if (identifier.length() < 1) {
      // The handles still hold the object when the table's reference goes.
      Remove(r);
      QELLinkablePDMAdapter::ResetPDMAdapterDelegation(data.Ptr());
    }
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
  if (iData->QueryInterface(IID_QELIPDMEntitiesTOSMngt, &found) < 0 || !found) return true;
  auto* management = static_cast<QELIPDMEntitiesTOSMngt*>(found);
  int managed;
  try {
    managed = management->IsTOSManaged();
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
  if (!ihContainer) {
    QELSysLogAbend(
        "Invalid call of RemoveAllContainedObjects with a NULL_var ihContainer argument");
    return E_INVALIDARG;
  }
  HRESULT result = S_OK;
  _SEQUENCE_QELBaseUnknown_ptr members =
      ihContainer->ListMembersOfClass(QELIPDMDataObject::ClassName());
  const std::uint32_t n = members.length();
  if (n == 0) return S_OK;
  PendingMembers pending(members);
  for (std::uint32_t i = 0; i < n; ++i) {
    QELBaseUnknown* member = members[i];
    QELISpecObject_var spec(member);
    if (!spec) {
      result = E_FAIL;
    } else {
      QELIPDMDataObject_var data(member);
      if (!!data) {
        const _SEQUENCE_octet identifier = data->GetPDMIdentifier();
        if (identifier.length() >= 16 && IsToBeRemoved(data) && Remove(identifier) < 0) {
          QELSysLogAbend(
              "QELPDMTOSManager::RemoveAllContainedObjects ***ERROR*** Remove failed !!!");
          result = E_FAIL;
        }
      }
    }
    members[i] = nullptr;
    if (member) member->Release();
  }
  return result;
}
