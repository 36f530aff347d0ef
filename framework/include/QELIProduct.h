// QELIProduct: a product of the product structure, and its handle.
//
// Operations after the three QELBaseUnknown slots, in this order:
// MatchesProduct, GetAlternateProduct, GetParentProduct, LookUpProduct,
// QueryState. Handles returned carry their own reference.
#ifndef QELIProduct_h
#define QELIProduct_h

#include "QELBaseUnknown.h"
#include "QELBaseUnknown_var.h"

class QELIProduct;
// A handle on a product.
typedef QELTypedVar<QELIProduct> QELIProduct_var;

class QELIProduct : public QELBaseUnknown {
 public:
  // The identifier its handle asks for.
  static const IID& ClassIID() { return IID_QELIProduct; }

  // Non-zero when this product matches iProduct (which may be null).
  virtual int MatchesProduct(QELIProduct* iProduct) = 0;
  // The product that an object's product may match in this one's place; may
  // be null.
  virtual QELIProduct_var GetAlternateProduct() = 0;
  // Null at the top of the structure.
  virtual QELIProduct_var GetParentProduct() = 0;
  // Asked of a topmost product; a non-null answer accepts the object.
  virtual QELBaseUnknown_var LookUpProduct(const QELBaseUnknown_var& ihProduct) = 0;
  // A state query; success allows the look-up of the topmost product.
  virtual HRESULT QueryState() = 0;

 protected:
  ~QELIProduct() = default;
};

#endif
