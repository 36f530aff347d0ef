/*
 * Journals each object whose delegation is reset, then tells the listener if one is installed. The
 * object itself is not touched, and the status is S_OK in every case.
 */
#include "QELLinkablePDMAdapter.h"

#include "QELIPDMDataObject.h"

namespace {
std::vector<QELBaseUnknown*>& Calls() {
  static auto* calls = new std::vector<QELBaseUnknown*>();
  return *calls;
}
QELLinkablePDMAdapterListener* gListener = nullptr;
}  // namespace

QELLinkablePDMAdapterListener::~QELLinkablePDMAdapterListener() = default;

HRESULT QELLinkablePDMAdapter::ResetPDMAdapterDelegation(QELBaseUnknown* iObject) {
  // The bare pointer is stored and no reference is taken here, so an entry does not keep its
  // object alive.
  Calls().push_back(iObject);
  if (gListener) gListener->OnReset(iObject);
  return S_OK;
}

const std::vector<QELBaseUnknown*>& QELLinkablePDMAdapter::ResetCalls() { return Calls(); }
void QELLinkablePDMAdapter::ClearResetCalls() { Calls().clear(); }
QELLinkablePDMAdapterListener* QELLinkablePDMAdapter::SetListener(
    QELLinkablePDMAdapterListener* iListener) {
  QELLinkablePDMAdapterListener* old = gListener;
  gListener = iListener;
  return old;
}

const char* QELIPDMDataObject::ClassName() { return "QELIPDMDataObject"; }
