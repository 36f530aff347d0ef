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
  // Sets *oPPV to the pointer of interface iIID with one reference added and
  // answers success, or to null with a negative status (E_NOINTERFACE) when
  // the object does not offer it.
  virtual HRESULT QueryInterface(const IID& iIID, void** oPPV) = 0;
  // Adds one reference; the count that results (the table ignores it).
  virtual ULONG AddRef() = 0;
  // Gives one reference back; the count that results (the table ignores it).
  virtual ULONG Release() = 0;

 protected:
  // Objects are destroyed through Release only.
  ~QELBaseUnknown() = default;
};

#endif
