// Whether a session object is valid for a product of the product structure.
#include "QELBaseUnknown_var.h"
#include "QELIPrdPublication.h"
#include "QELIProduct.h"
#include "QELPDMTOSManager.h"

// Decision order: publication, own product, alternate product, the single
// state query, the walk up the parents, the final lookup. Every handle is
// released on every path (they are scoped).
HRESULT QELPDMTOSManager::IsValidPointed(QELIProduct* iProduct, QELBaseUnknown* iObject,
                                         int iMode) {
  if (!iObject) return E_INVALIDARG;
  if (!iProduct) return S_OK;
  {
    QELIPrdPublication_var publication(iObject);
    if (!!publication) return S_OK;
  }
  QELIProduct_var product(iObject);
  if (!product) return E_INVALIDARG;
  if (product->MatchesProduct(iProduct)) return S_OK;
  QELIProduct_var alternate = iProduct->GetAlternateProduct();
  if (product->MatchesProduct(alternate)) return S_OK;
  const bool lookUpAllowed = product->QueryState() >= 0 || iMode != 0;
  QELIProduct_var parent = product->GetParentProduct();
  while (!!parent) {
    if (parent->MatchesProduct(iProduct)) return S_OK;
    if (parent->MatchesProduct(alternate)) return S_OK;
    product = parent;
    parent = product->GetParentProduct();
  }
  if (!lookUpAllowed) return S_FALSE;
  QELBaseUnknown_var caller(iProduct);
  QELBaseUnknown_var found = product->LookUpProduct(caller);
  return !found ? S_FALSE : S_OK;
}
