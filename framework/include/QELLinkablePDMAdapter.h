// QELLinkablePDMAdapter: resets the PDM adapter delegation of an object.
//
// The stand-in records each call (the object passed, in call order) and hands
// it to a listener when one is installed, so tests can see calls and order.
#ifndef QELLinkablePDMAdapter_h
#define QELLinkablePDMAdapter_h

#include <vector>

#include "QELBaseUnknown.h"
#include "QELFrameworkExport.h"

// Told of every reset (the stand-in's, for tests).
class QELFW_API QELLinkablePDMAdapterListener {
 public:
  virtual ~QELLinkablePDMAdapterListener();
  // Called with the object of each ResetPDMAdapterDelegation, after it is recorded.
  virtual void OnReset(QELBaseUnknown* iObject) = 0;
};

class QELFW_API QELLinkablePDMAdapter {
 public:
  // iObject is the object's QELIPDMDataObject pointer. Returns S_OK.
  static HRESULT ResetPDMAdapterDelegation(QELBaseUnknown* iObject);

  // The objects of every reset so far, in call order (the stand-in's).
  static const std::vector<QELBaseUnknown*>& ResetCalls();
  // Forgets the resets recorded so far.
  static void ClearResetCalls();
  // Installs the listener (null: none); returns the previous one.
  static QELLinkablePDMAdapterListener* SetListener(QELLinkablePDMAdapterListener* iListener);
};

#endif
