// Whether a session object is valid for a product of the product structure.
#include <utility>

#include "QELBaseUnknown_var.h"
#include "QELIPrdPublication.h"
#include "QELIProduct.h"
#include "QELPDMTOSManager.h"
#include "host/Host.h"

namespace host = qelpdmtos::host;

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
    QELIPrdPublication_var publication = host::PublicationOf(iObject);
    if (!!publication) {
      publication.Release();
      return S_OK;
    }
  }
  QELIProduct_var product = host::ProductOf(iObject);
  if (!product) return E_INVALIDARG;
  if (host::Matches(product, iProduct)) {
    product.Release();
    return S_OK;
  }
  QELIProduct_var alternate = host::AlternateOf(iProduct);
  // The verdict once the validation is decided, with the handles given back.
  const auto decided = [&](QELIProduct_var& ioParent, HRESULT iVerdict) {
    ioParent.Release();
    alternate.Release();
    product.Release();
    return iVerdict;
  };
  QELIProduct_var parent;
  if (host::Matches(product, alternate)) return decided(parent, S_OK);
  const bool lookUpAllowed = host::QueryState(product) >= 0 || iMode != 0;
  parent = host::ParentOf(product);
  while (!!parent) {
    if (host::Matches(parent, iProduct)) return decided(parent, S_OK);
    if (host::Matches(parent, alternate)) return decided(parent, S_OK);
    product = parent;
    QELIProduct_var up = host::ParentOf(product);
    // The parent passed, now held by product too, goes after its own parent
    // was asked for.
    parent.Release();
    parent = std::move(up);
  }
  if (!lookUpAllowed) return decided(parent, S_FALSE);
  QELBaseUnknown_var caller(iProduct);
  QELBaseUnknown_var found = host::LookUp(product, caller);
  const HRESULT verdict = !found ? S_FALSE : S_OK;
  found.Release();
  caller.Release();
  return decided(parent, verdict);
}
