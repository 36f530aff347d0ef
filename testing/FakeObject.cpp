#include "FakeObject.h"

#include <algorithm>
#include <new>

namespace {
std::vector<FakeObject*>& AllInstances() {
  static std::vector<FakeObject*> instances;
  return instances;
}
}  // namespace

FakeObject::FakeObject(std::string iName) : _Name(std::move(iName)), _PSName(_Name) {
  AllInstances().push_back(this);
}

namespace {
FakeObject::UnbalancedHook gUnbalancedHook = nullptr;
}  // namespace

FakeObject::UnbalancedHook FakeObject::SetUnbalancedHook(UnbalancedHook iHook) {
  UnbalancedHook old = gUnbalancedHook;
  gUnbalancedHook = iHook;
  return old;
}

FakeObject::~FakeObject() {
  if (_Refs != _ExpectedAtEnd && gUnbalancedHook) gUnbalancedHook(*this);
  auto& all = AllInstances();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<FakeObject*>& FakeObject::Instances() { return AllInstances(); }

FakeObject& FakeObject::AsProductKind() {
  _Product = true;
  return *this;
}
FakeObject& FakeObject::AsPublicationKind() {
  _Publication = true;
  return *this;
}
FakeObject& FakeObject::AsSpecKind() {
  _Spec = true;
  return *this;
}
FakeObject& FakeObject::AsPDMDataKind(const _SEQUENCE_octet& iIdentifier) {
  _PDMData = true;
  _Identifier = iIdentifier;
  return *this;
}
FakeObject& FakeObject::WithTOSManaged(int iAnswer) {
  _TOSManaged = iAnswer;
  return *this;
}
FakeObject& FakeObject::AsContainerKind() {
  _Container = true;
  return *this;
}
FakeObject& FakeObject::WithParent(FakeObject* iParent) {
  _Parent = iParent;
  return *this;
}
FakeObject& FakeObject::WithAlternate(FakeObject* iAlternate) {
  _Alternate = iAlternate;
  return *this;
}
FakeObject& FakeObject::Matching(FakeObject* iOther) {
  if (iOther) {
    _Matches.insert(iOther->AsProduct());
  } else {
    _MatchesNull = true;
  }
  return *this;
}
FakeObject& FakeObject::WithQueryState(HRESULT iStatus) {
  _QueryState = iStatus;
  return *this;
}
FakeObject& FakeObject::WithLookUp(FakeObject* iFound) {
  _LookUp = iFound;
  return *this;
}
FakeObject& FakeObject::WithMember(FakeObject* iMember) {
  _Members.push_back(iMember);
  return *this;
}
FakeObject& FakeObject::WithPSName(const std::string& iName) {
  _PSName = iName;
  return *this;
}
FakeObject& FakeObject::ThrowOnQuery(int iNth) {
  _ThrowOnQuery = iNth;
  return *this;
}

FakeObject& FakeObject::WithNullTOSManagement() {
  _NullTOSManagement = true;
  return *this;
}

FakeObject& FakeObject::ThrowingIsTOSManaged() {
  _ThrowingIsTOSManaged = true;
  return *this;
}

FakeObject& FakeObject::ThrowOnTOSManaged(int iNth) {
  _ThrowOnTOSManaged = iNth;
  return *this;
}

FakeObject& FakeObject::Unrecorded() {
  _Recording = false;
  return *this;
}

int FakeObject::CallCount(const std::string& iCall) const {
  return static_cast<int>(std::count(_Calls.begin(), _Calls.end(), iCall));
}

int FakeObject::OperationCount() const {
  int n = 0;
  for (const std::string& c : _Calls)
    n += c != "AddRef" && c != "Release" && c.compare(0, 3, "QI:") != 0;
  return n;
}

HRESULT FakeObject::QueryInterface(const IID& iIID, void** oPPV) {
  if (!oPPV) return E_INVALIDARG;
  *oPPV = nullptr;
  const char* which = "?";
  void* found = nullptr;
  bool offered = false;
  if (iIID == IID_QELBaseUnknown) {
    which = "QELBaseUnknown", found = Unknown(), offered = true;
  } else if (iIID == IID_QELIPSNamed) {
    which = "QELIPSNamed", found = static_cast<QELIPSNamed*>(this), offered = true;
  } else if (iIID == IID_QELIProduct) {
    which = "QELIProduct", found = static_cast<QELIProduct*>(this), offered = _Product;
  } else if (iIID == IID_QELIPrdPublication) {
    which = "QELIPrdPublication", found = static_cast<QELIPrdPublication*>(this),
    offered = _Publication;
  } else if (iIID == IID_QELISpecObject) {
    which = "QELISpecObject", found = static_cast<QELISpecObject*>(this), offered = _Spec;
  } else if (iIID == IID_QELIPDMDataObject) {
    which = "QELIPDMDataObject", found = static_cast<QELIPDMDataObject*>(this), offered = _PDMData;
  } else if (iIID == IID_QELIContainer) {
    which = "QELIContainer", found = static_cast<QELIContainer*>(this), offered = _Container;
  } else if (iIID == IID_QELIPDMEntitiesTOSMngt) {
    which = "QELIPDMEntitiesTOSMngt", found = static_cast<QELIPDMEntitiesTOSMngt*>(this),
    offered = _PDMData && _TOSManaged.has_value();
  }
  Record("QI:", which);
  if (_ThrowOnQuery > 0 && --_ThrowOnQuery == 0) throw std::bad_alloc();
  if (_Dead || !offered) return E_NOINTERFACE;
  if (iIID == IID_QELIPDMEntitiesTOSMngt && _NullTOSManagement) return S_OK;
  *oPPV = found;
  ++_Refs;
  return S_OK;
}

ULONG FakeObject::AddRef() {
  Record("AddRef");
  return static_cast<ULONG>(++_Refs);
}

ULONG FakeObject::Release() {
  Record("Release");
  --_Refs;
  return static_cast<ULONG>(_Refs < 0 ? 0 : _Refs);
}

int FakeObject::MatchesProduct(QELIProduct* iProduct) {
  Record("MatchesProduct");
  if (!iProduct) return _MatchesNull ? 1 : 0;
  return _Matches.count(iProduct) ? 1 : 0;
}

QELIProduct_var FakeObject::GetAlternateProduct() {
  Record("GetAlternateProduct");
  return QELIProduct_var(_Alternate ? _Alternate->Unknown() : nullptr);
}

QELIProduct_var FakeObject::GetParentProduct() {
  Record("GetParentProduct");
  return QELIProduct_var(_Parent ? _Parent->Unknown() : nullptr);
}

QELBaseUnknown_var FakeObject::LookUpProduct(const QELBaseUnknown_var&) {
  Record("LookUpProduct");
  return QELBaseUnknown_var(_LookUp ? _LookUp->Unknown() : nullptr);
}

HRESULT FakeObject::QueryState() {
  Record("QueryState");
  return _QueryState;
}

_SEQUENCE_octet FakeObject::GetPDMIdentifier() {
  Record("GetPDMIdentifier");
  return _Identifier;
}

_SEQUENCE_QELBaseUnknown_ptr FakeObject::ListMembersOfClass(const char*) {
  Record("ListMembersOfClass");
  _SEQUENCE_QELBaseUnknown_ptr list;
  // The references are taken once the list is whole: an append that throws
  // leaves none behind.
  for (FakeObject* m : _Members) list.Append(m ? m->Unknown() : nullptr);
  for (FakeObject* m : _Members) {
    if (m) m->AddRef();
  }
  return list;
}

int FakeObject::IsTOSManaged() {
  Record("IsTOSManaged");
  if (_ThrowingIsTOSManaged || (_ThrowOnTOSManaged > 0 && --_ThrowOnTOSManaged == 0))
    throw std::bad_alloc();
  return _TOSManaged.value_or(1);
}

QELUnicodeString FakeObject::GetPSName() {
  Record("GetPSName");
  return QELUnicodeString(_PSName.c_str());
}
