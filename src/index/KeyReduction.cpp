// Reduction of keys: a bare UUID stays as it is; a composite name gives its
// UUID when its second component is empty, else the whole name.
#include "CheckedBuild.h"
#include "QELPDMTOSManager.h"
#include "QELTrace.h"

HRESULT QELPDMTOSManager::ExtractUuidInLS(const _SEQUENCE_octet& iLS, _SEQUENCE_octet& oUuid) {
  QELPDMTOS_CALL("ExtractUuidInLS");
  oUuid.length(0);
  const std::uint32_t n = iLS.length();
  if (n == 16) {
    oUuid = iLS;
    return S_FALSE;
  }
  if (n < 16) return E_INVALIDARG;
  if (iLS[0] != 16) {
    QELPDMBaseTrace.TraPrint("QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length \n");
    return E_INVALIDARG;
  }
  // The parts view the copy's storage: the copy outlives them.
  const _SEQUENCE_octet copy(iLS);
  _SHAREDSEQUENCE_octet uuid, second, third, fourth;
  if (!QELSplitName_B(copy, uuid, second, third, fourth)) {
    QELPDMBaseTrace.TraPrint("QELPDMTOSManager::ExtractUuidInLS : QELSplitName_B KO \n");
    return E_INVALIDARG;
  }
  if (uuid.length() != 16) {
    QELPDMBaseTrace.TraPrint("QELPDMTOSManager::ExtractUuidInLS : bad length for returned uuid \n");
    return E_UNEXPECTED;
  }
  if (second.length() != 0) {
    oUuid.Assign(copy.data(), n);
  } else {
    oUuid.Assign(uuid.data(), 16);
  }
  fourth.Release();
  third.Release();
  second.Release();
  uuid.Release();
  return S_OK;
}
