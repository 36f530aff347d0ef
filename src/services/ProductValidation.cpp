// Whether a session object is valid for a product of the product structure.
#include "QELBaseUnknown_var.h"
#include "QELIPrdPublication.h"
#include "QELIProduct.h"
#include "QELPDMTOSManager.h"
#include "capture/CaptureHooks.h"

// Decision order: publication, own product, alternate product, the single
// state query, the walk up the parents, the final lookup. Every handle is
// released on every path (they are scoped).
HRESULT QELPDMTOSManager::IsValidPointed(QELIProduct* iProduct, QELBaseUnknown* iObject,
                                         int iMode) {
  if (!iObject) return E_INVALIDARG;
  if (!iProduct) return S_OK;
  {
    QELIPrdPublication_var publication(iObject);
    QELPDMTOS_CAPTURE_FACE(Publication, iObject, publication);
    if (!!publication) return S_OK;
  }
  QELIProduct_var product(iObject);
  QELPDMTOS_CAPTURE_FACE(Product, iObject, product);
  if (!product) return E_INVALIDARG;
  if (QELPDMTOS_CAPTURE_MATCH(product, iProduct, product->MatchesProduct(iProduct))) return S_OK;
  QELIProduct_var alternate =
      QELPDMTOS_CAPTURE_ANSWER(Alternate, iProduct, iProduct->GetAlternateProduct());
  if (QELPDMTOS_CAPTURE_MATCH(product, alternate, product->MatchesProduct(alternate))) return S_OK;
  const bool lookUpAllowed =
      QELPDMTOS_CAPTURE_ANSWER(QueryState, product, product->QueryState()) >= 0 || iMode != 0;
  QELIProduct_var parent = QELPDMTOS_CAPTURE_ANSWER(Parent, product, product->GetParentProduct());
  while (!!parent) {
    if (QELPDMTOS_CAPTURE_MATCH(parent, iProduct, parent->MatchesProduct(iProduct))) return S_OK;
    if (QELPDMTOS_CAPTURE_MATCH(parent, alternate, parent->MatchesProduct(alternate))) return S_OK;
    product = parent;
    parent = QELPDMTOS_CAPTURE_ANSWER(Parent, product, product->GetParentProduct());
  }
  if (!lookUpAllowed) return S_FALSE;
  QELBaseUnknown_var caller(iProduct);
  QELBaseUnknown_var found =
      QELPDMTOS_CAPTURE_ANSWER(LookUp, product, product->LookUpProduct(caller));
  return !found ? S_FALSE : S_OK;
}
