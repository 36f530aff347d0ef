// QELBaseUnknown: the counted object of the object modeler.
//
// Every session object and every interface is one. Slot order is fixed:
// QueryInterface, AddRef, Release. A pointer given out by QueryInterface
// carries one reference for the receiver; a negative status or a null pointer
// means the interface is not offered. An object the framework deems unusable
// (dead) refuses QueryInterface for IID_QELBaseUnknown.
#ifndef QELBaseUnknown_h
#define QELBaseUnknown_h

#include "QELIID.h"
#include "QELStatus.h"

class QELBaseUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iIID, void** oPPV) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Objects are destroyed through Release only.
  ~QELBaseUnknown() = default;
};

#endif
