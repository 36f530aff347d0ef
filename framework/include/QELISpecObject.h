// QELISpecObject: marks a spec object; only its handle's cast is used.
#ifndef QELISpecObject_h
#define QELISpecObject_h

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"

class QELISpecObject : public QELBaseUnknown {
 public:
  // The identifier its handle asks for.
  static const IID& ClassIID() { return IID_QELISpecObject; }

 protected:
  ~QELISpecObject() = default;
};
// A handle on a spec object: non-null when the object is one.
typedef QELTypedVar<QELISpecObject> QELISpecObject_var;

#endif
