// QELLinkablePDMAdapter: resets the PDM adapter delegation of an object.
//
// The stand-in records each call (the object passed, in call order) and hands
// it to a listener when one is installed, so tests can see calls and order.
#ifndef QELLinkablePDMAdapter_h
#define QELLinkablePDMAdapter_h

#include <vector>

#include "QELBaseUnknown.h"
#include "QELFrameworkExport.h"

class QELFW_API QELLinkablePDMAdapterListener {
 public:
  virtual ~QELLinkablePDMAdapterListener();
  virtual void OnReset(QELBaseUnknown* iObject) = 0;
};

class QELFW_API QELLinkablePDMAdapter {
 public:
  // iObject is the object's QELIPDMDataObject pointer. Returns S_OK.
  static HRESULT ResetPDMAdapterDelegation(QELBaseUnknown* iObject);

  static const std::vector<QELBaseUnknown*>& ResetCalls();
  static void ClearResetCalls();
  static QELLinkablePDMAdapterListener* SetListener(QELLinkablePDMAdapterListener* iListener);
};

#endif
