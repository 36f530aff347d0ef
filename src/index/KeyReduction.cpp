// Reduction of keys: a bare UUID stays as it is; a composite name gives its
// UUID when its second component is empty, else the whole name.
//
// The name is split where it lies: the framework's split reads the name and
// leaves it unchanged, and its parts designate the name's own octets, which
// the caller holds for the whole call. So no private copy of the name is
// made, and a reduction allocates nothing at any length.
#include "index/KeyReduction.h"

#include "QELPDMTOSManager.h"
#include "QELTrace.h"
#include "host/Host.h"
#include "host/PublicCall.h"

namespace qelpdmtos {

HRESULT ReduceCompositeKey(const _SEQUENCE_octet& iLS, _SHAREDSEQUENCE_octet& oKey) {
  oKey.Release();
  const std::uint32_t n = iLS.length();
  if (n < 16) return E_INVALIDARG;
  if (iLS[0] != 16) {
    host::Print(QELPDMBaseTrace, "QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length \n");
    return E_INVALIDARG;
  }
  _SHAREDSEQUENCE_octet uuid, second, third, fourth;
  if (!QELSplitName_B(iLS, uuid, second, third, fourth)) {
    host::Print(QELPDMBaseTrace, "QELPDMTOSManager::ExtractUuidInLS : QELSplitName_B KO \n");
    return E_INVALIDARG;
  }
  if (uuid.length() != 16) {
    host::Print(QELPDMBaseTrace,
                "QELPDMTOSManager::ExtractUuidInLS : bad length for returned uuid \n");
    return E_UNEXPECTED;
  }
  oKey = second.length() != 0 ? _SHAREDSEQUENCE_octet(iLS.data(), n) : uuid;
  return S_OK;
}

}  // namespace qelpdmtos

HRESULT QELPDMTOSManager::ExtractUuidInLS(const _SEQUENCE_octet& iLS, _SEQUENCE_octet& oUuid) {
  return qelpdmtos::host::PublicCall(qelpdmtos::host::ExtractCall{iLS, oUuid}, [&] {
    // Emptied first: a caller that passes one sequence as both sees it
    // rejected, as an empty key.
    oUuid.length(0);
    _SHAREDSEQUENCE_octet reduced;
    const HRESULT hr = qelpdmtos::ReduceKey(iLS, reduced);
    if (hr >= 0) oUuid.Assign(reduced.data(), reduced.length());
    return hr;
  });
}
