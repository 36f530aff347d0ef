// QELIPDMDataObject: a PDM data object, with its PDM identifier.
//
// GetPDMIdentifier gives a key in either form the table reads (bare UUID or
// composite name), empty when the object has none.
#ifndef QELIPDMDataObject_h
#define QELIPDMDataObject_h

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"
#include "QELFrameworkExport.h"
#include "QELSequenceOctet.h"

class QELIPDMDataObject : public QELBaseUnknown {
 public:
  // The identifier its handle asks for.
  static const IID& ClassIID() { return IID_QELIPDMDataObject; }
  // The class's name, as containers list their members by it.
  static QELFW_API const char* ClassName();

  // The object's identifier, a key in either form; empty when it has none.
  virtual _SEQUENCE_octet GetPDMIdentifier() = 0;

 protected:
  ~QELIPDMDataObject() = default;
};
// A handle on a PDM data object.
typedef QELTypedVar<QELIPDMDataObject> QELIPDMDataObject_var;

#endif
