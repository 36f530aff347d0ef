// QELIContainer: a document container that lists its members by class.
//
// ListMembersOfClass gives each member with one reference that the caller
// releases.
#ifndef QELIContainer_h
#define QELIContainer_h

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"
#include "QELSequenceObject.h"

class QELIContainer : public QELBaseUnknown {
 public:
  // The identifier its handle asks for.
  static const IID& ClassIID() { return IID_QELIContainer; }
  // The members of class iClassName, in order, each with one reference for
  // the receiver (a null element holds none).
  virtual _SEQUENCE_QELBaseUnknown_ptr ListMembersOfClass(const char* iClassName) = 0;

 protected:
  ~QELIContainer() = default;
};
// A handle on a container.
typedef QELTypedVar<QELIContainer> QELIContainer_var;

#endif
