// Bulk purges: the sweep of obsolete records and the purge of a container's
// PDM data objects.
#include "QELBaseUnknown_var.h"
#include "QELIContainer.h"
#include "QELIPDMDataObject.h"
#include "QELIPDMEntitiesTOSMngt.h"
#include "QELISpecObject.h"
#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "host/PublicCall.h"

namespace host = qelpdmtos::host;

void QELPDMTOSManager::CleanDico() {
  const host::CallScope call(host::CleanCall{this});
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  // The cursor is a position: removing the record just returned disturbs
  // nothing ahead of it.
  for (QELPDMTOSRecord* r = GetNextTOSRecord(bucket, index, 0); r;
       r = GetNextTOSRecord(bucket, index, 0)) {
    QELBaseUnknown* object = r->_Object;
    QELBaseUnknown_var alive = host::Alive(object);
    if (!alive) {
      Remove(r);
      continue;
    }
    QELIPDMDataObject_var data = host::DataOf(object);
    if (!!data) {
      {
        const _SEQUENCE_octet identifier = host::IdentifierOf(data);
        if (identifier.length() < 1) {
          // The handles still hold the object when the table's reference goes.
          Remove(r);
          host::ResetDelegation(data);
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
        host::Release(member);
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
  QELIPDMEntitiesTOSMngt* management = host::TOSManagementOf(iData);
  if (!management) return true;
  int managed;
  try {
    managed = host::IsTOSManaged(iData, *management);
  } catch (...) {
    host::Release(management);
    throw;
  }
  host::Release(management);
  return managed != 0;
}

}  // namespace

HRESULT QELPDMTOSManager::RemoveAllContainedObjects(const QELIContainer_var& ihContainer) {
  return host::PublicCall(host::PurgeCall{this, ihContainer}, [&] {
    if (!ihContainer) {
      host::SysLog(
          "Invalid call of RemoveAllContainedObjects with a NULL_var ihContainer argument");
      return E_INVALIDARG;
    }
    HRESULT result = S_OK;
    _SEQUENCE_QELBaseUnknown_ptr members = host::DataObjectsIn(ihContainer);
    const std::uint32_t n = members.length();
    if (n == 0) return S_OK;
    PendingMembers pending(members);
    for (std::uint32_t i = 0; i < n; ++i) {
      QELBaseUnknown* member = members[i];
      QELISpecObject_var spec = host::SpecOf(member);
      if (!spec) {
        result = E_FAIL;
      } else {
        QELIPDMDataObject_var data = host::DataOf(member);
        if (!!data) {
          const _SEQUENCE_octet identifier = host::IdentifierOf(data);
          if (identifier.length() >= 16 && IsToBeRemoved(data) && Remove(identifier) < 0) {
            host::SysLog(
                "QELPDMTOSManager::RemoveAllContainedObjects ***ERROR*** Remove failed !!!");
            result = E_FAIL;
          }
        }
        data.Release();
      }
      members[i] = nullptr;
      if (member) host::Release(member);
      // The handles are given back by call, where a Release that throws can
      // pass through; their destructors only serve a call cut short.
      spec.Release();
    }
    return result;
  });
}
