// QELIPDMEntitiesTOSMngt: whether a PDM data object's entry belongs in the
// table of objects in session. Reached by QueryInterface on the data object.
#ifndef QELIPDMEntitiesTOSMngt_h
#define QELIPDMEntitiesTOSMngt_h

#include "QELBaseUnknown.h"

class QELIPDMEntitiesTOSMngt : public QELBaseUnknown {
 public:
  // The identifier a QueryInterface asks for.
  static const IID& ClassIID() { return IID_QELIPDMEntitiesTOSMngt; }
  // Zero keeps the object's record in the table.
  virtual int IsTOSManaged() = 0;

 protected:
  ~QELIPDMEntitiesTOSMngt() = default;
};

#endif
