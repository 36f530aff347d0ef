// QELIPSNamed: how an object tells its product-structure name to the framework.
// QELPDMTrace::GetPSTreeName asks for it; objects without it get a fixed text.
#ifndef QELIPSNamed_h
#define QELIPSNamed_h

#include "QELBaseUnknown.h"
#include "QELString.h"

class QELIPSNamed : public QELBaseUnknown {
 public:
  // The identifier its handle asks for.
  static const IID& ClassIID() { return IID_QELIPSNamed; }
  // The object's product-structure name.
  virtual QELUnicodeString GetPSName() = 0;

 protected:
  ~QELIPSNamed() = default;
};

#endif
