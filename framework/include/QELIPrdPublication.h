// QELIPrdPublication: marks a publication; only its handle's cast is used.
#ifndef QELIPrdPublication_h
#define QELIPrdPublication_h

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"

class QELIPrdPublication : public QELBaseUnknown {
 public:
  // The identifier its handle asks for.
  static const IID& ClassIID() { return IID_QELIPrdPublication; }

 protected:
  ~QELIPrdPublication() = default;
};
// A handle on a publication: non-null when the object is one.
typedef QELTypedVar<QELIPrdPublication> QELIPrdPublication_var;

#endif
