// Whether a session object is valid for a product of the product structure.
#include <utility>

#include "QELBaseUnknown_var.h"
#include "QELIPrdPublication.h"
#include "QELIProduct.h"
#include "QELPDMTOSManager.h"
#include "capture/CaptureHooks.h"

// Decision order: publication, own product, alternate product, the single
// state query, the walk up the parents, the final lookup. On every return the
// handles still held are given back by call, newest first, as their scopes
// would give them back: a Release that throws then passes through to the
// caller, where a destructor could not let it pass. Their destructors only
// serve a call cut short by an exception.
HRESULT QELPDMTOSManager::IsValidPointed(QELIProduct* iProduct, QELBaseUnknown* iObject,
                                         int iMode) {
  if (!iObject) return E_INVALIDARG;
  if (!iProduct) return S_OK;
  {
    QELIPrdPublication_var publication(iObject);
    QELPDMTOS_CAPTURE_FACE(Publication, iObject, publication);
    if (!!publication) {
      publication.Release();
      return S_OK;
    }
  }
  QELIProduct_var product(iObject);
  QELPDMTOS_CAPTURE_FACE(Product, iObject, product);
  if (!product) return E_INVALIDARG;
  if (QELPDMTOS_CAPTURE_MATCH(product, iProduct, product->MatchesProduct(iProduct))) {
    product.Release();
    return S_OK;
  }
  QELIProduct_var alternate =
      QELPDMTOS_CAPTURE_ANSWER(Alternate, iProduct, iProduct->GetAlternateProduct());
  // The verdict once the validation is decided, with the handles given back.
  const auto decided = [&](QELIProduct_var& ioParent, HRESULT iVerdict) {
    ioParent.Release();
    alternate.Release();
    product.Release();
    return iVerdict;
  };
  QELIProduct_var parent;
  if (QELPDMTOS_CAPTURE_MATCH(product, alternate, product->MatchesProduct(alternate)))
    return decided(parent, S_OK);
  const bool lookUpAllowed =
      QELPDMTOS_CAPTURE_ANSWER(QueryState, product, product->QueryState()) >= 0 || iMode != 0;
  parent = QELPDMTOS_CAPTURE_ANSWER(Parent, product, product->GetParentProduct());
  while (!!parent) {
    if (QELPDMTOS_CAPTURE_MATCH(parent, iProduct, parent->MatchesProduct(iProduct)))
      return decided(parent, S_OK);
    if (QELPDMTOS_CAPTURE_MATCH(parent, alternate, parent->MatchesProduct(alternate)))
      return decided(parent, S_OK);
    product = parent;
    QELIProduct_var up = QELPDMTOS_CAPTURE_ANSWER(Parent, product, product->GetParentProduct());
    // The parent passed, now held by product too, goes after its own parent
    // was asked for.
    parent.Release();
    parent = std::move(up);
  }
  if (!lookUpAllowed) return decided(parent, S_FALSE);
  QELBaseUnknown_var caller(iProduct);
  QELBaseUnknown_var found =
      QELPDMTOS_CAPTURE_ANSWER(LookUp, product, product->LookUpProduct(caller));
  const HRESULT verdict = !found ? S_FALSE : S_OK;
  found.Release();
  caller.Release();
  return decided(parent, verdict);
}
