/*
 * Stands in for session objects: the chainable setters store which interfaces to offer and what to
 * answer, and the interface methods replay those settings. A call is recorded first, then
 * QueryInterface, AddRef and Release ask Throws whether an armed fault meets it, and only then
 * does the count move. File-level variables hold what spans objects: the list of living ones, the
 * hook for unbalanced counts, the shared fault, the call totals and the journal. None of them is
 * locked, so objects belong on one thread.
 */
#include "FakeObject.h"

#include <algorithm>
#include <new>

namespace {
// Being a function-local static, the list is built on first use, so even a FakeObject with static
// storage can register itself. It then outlives that object, whose destructor still needs it.
std::vector<FakeObject*>& AllInstances() {
  static std::vector<FakeObject*> instances;
  return instances;
}
}  // namespace

// pSName_ copies name_, not iName, which has been moved from by then. This relies on name_ being
// declared before pSName_.
FakeObject::FakeObject(std::string iName) : name_(std::move(iName)), pSName_(name_) {
  AllInstances().push_back(this);
}

namespace {
FakeObject::UnbalancedHook gUnbalancedHook = nullptr;
}  // namespace

// Returns the hook that was set, so a caller can put it back. The hook runs inside a destructor,
// which is noexcept, so an exception leaving it ends the program.
FakeObject::UnbalancedHook FakeObject::SetUnbalancedHook(UnbalancedHook iHook) {
  UnbalancedHook old = gUnbalancedHook;
  gUnbalancedHook = iHook;
  return old;
}

FakeObject::~FakeObject() {
  // The hook runs before the object leaves the list and while its fields are intact, so it can
  // still read the name, calls and counts.
  if (refs_ != expectedAtEnd_ && gUnbalancedHook) gUnbalancedHook(*this);
  auto& all = AllInstances();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<FakeObject*>& FakeObject::Instances() { return AllInstances(); }

FakeObject& FakeObject::AsProductKind() {
  product_ = true;
  return *this;
}
FakeObject& FakeObject::AsPublicationKind() {
  publication_ = true;
  return *this;
}
FakeObject& FakeObject::AsSpecKind() {
  spec_ = true;
  return *this;
}
FakeObject& FakeObject::AsPDMDataKind(const _SEQUENCE_octet& iIdentifier) {
  pDMData_ = true;
  identifier_ = iIdentifier;
  return *this;
}
FakeObject& FakeObject::WithTOSManaged(int iAnswer) {
  tOSManaged_ = iAnswer;
  return *this;
}
FakeObject& FakeObject::AsContainerKind() {
  container_ = true;
  return *this;
}
// The pointers given here and to the other setters are borrowed: no reference is taken, and the
// object must stay alive as long as it may be handed out.
FakeObject& FakeObject::WithParent(FakeObject* iParent) {
  parent_ = iParent;
  return *this;
}
FakeObject& FakeObject::WithAlternate(FakeObject* iAlternate) {
  alternate_ = iAlternate;
  return *this;
}
FakeObject& FakeObject::Matching(FakeObject* iOther) {
  if (iOther) {
    // Matching goes by interface address: what is stored is iOther's own product pointer, not that
    // of a face lent to it by WithProductFace.
    matches_.insert(iOther->AsProduct());
  } else {
    matchesNull_ = true;
  }
  return *this;
}
FakeObject& FakeObject::WithQueryState(HRESULT iStatus) {
  queryState_ = iStatus;
  return *this;
}
FakeObject& FakeObject::WithLookUp(FakeObject* iFound) {
  lookUp_ = iFound;
  return *this;
}
FakeObject& FakeObject::WithMember(FakeObject* iMember) {
  members_.push_back(iMember);
  return *this;
}
FakeObject& FakeObject::WithPSName(const std::string& iName) {
  pSName_ = iName;
  return *this;
}
FakeObject& FakeObject::ThrowOnQuery(int iNth) { return ThrowOn(Counted::kQueryInterface, iNth); }

FakeObject& FakeObject::ThrowOn(Counted iCall, int iNth, bool iTookEffect) {
  // Arming again replaces the earlier countdown for that kind of call; the three kinds count down
  // independently.
  throwOn_[static_cast<int>(iCall)] = iNth;
  tookEffect_[static_cast<int>(iCall)] = iTookEffect;
  return *this;
}

namespace {
struct AnyFault {
  FakeObject::Counted call_ = FakeObject::Counted::kQueryInterface;
  long nth_ = 0;
  bool tookEffect_ = false;
};
AnyFault gAnyFault;
// Indexed by the value of Counted, like throwOn_ and tookEffect_, so a new enumerator needs all
// three arrays enlarged.
long gCallsOfAll[3] = {0, 0, 0};
}  // namespace

void FakeObject::ThrowOnAny(Counted iCall, int iNth, bool iTookEffect) {
  gAnyFault = AnyFault{iCall, iNth, iTookEffect};
}

long FakeObject::CallsOfAll(Counted iCall) { return gCallsOfAll[static_cast<int>(iCall)]; }

namespace {
std::vector<std::string>* gJournal = nullptr;
}  // namespace

// The vector stays the caller's. Pass null before it is destroyed, or the next recorded call
// writes to a dead vector.
void FakeObject::SetJournal(std::vector<std::string>* ioJournal) { gJournal = ioJournal; }

void FakeObject::Journal(const std::string& iCall) const {
  if (gJournal) gJournal->push_back(name_ + ":" + iCall);
}

// Armed with 2, the countdown goes to 1 on the first call and to 0 on the second, which throws; at
// 0 it stays idle. The object's own fault is tried first, and when it fires the shared countdown
// does not move. oTookEffect is written only when the result is true.
bool FakeObject::Throws(Counted iCall, bool& oTookEffect) {
  const int c = static_cast<int>(iCall);
  ++gCallsOfAll[c];
  if (throwOn_[c] > 0 && --throwOn_[c] == 0) {
    oTookEffect = tookEffect_[c];
    return true;
  }
  if (gAnyFault.nth_ > 0 && gAnyFault.call_ == iCall && --gAnyFault.nth_ == 0) {
    oTookEffect = gAnyFault.tookEffect_;
    return true;
  }
  return false;
}

FakeObject& FakeObject::WithNullTOSManagement() {
  nullTOSManagement_ = true;
  return *this;
}

FakeObject& FakeObject::WithTOSManagementStatus(HRESULT iStatus) {
  tOSManagementStatus_ = iStatus;
  return *this;
}

FakeObject& FakeObject::ThrowingIsTOSManaged() {
  throwingIsTOSManaged_ = true;
  return *this;
}

FakeObject& FakeObject::ThrowOnTOSManaged(int iNth) {
  throwOnTOSManaged_ = iNth;
  return *this;
}

FakeObject& FakeObject::Unrecorded() {
  recording_ = false;
  return *this;
}

FakeObject& FakeObject::WithProductFace(FakeObject* iFace) {
  productFace_ = iFace;
  return *this;
}

// Only the named setting is undone. Dropping kPDMData keeps the TOS-management answer, which is
// hidden until the object is a PDM data object again.
FakeObject& FakeObject::Without(Setting iSetting) {
  switch (iSetting) {
    case Setting::kProduct:
      product_ = false;
      productFace_ = nullptr;
      break;
    case Setting::kPublication:
      publication_ = false;
      break;
    case Setting::kSpec:
      spec_ = false;
      break;
    case Setting::kPDMData:
      pDMData_ = false;
      identifier_ = _SEQUENCE_octet();
      break;
    case Setting::kTOSManaged:
      tOSManaged_.reset();
      nullTOSManagement_ = false;
      tOSManagementStatus_ = S_OK;
      throwingIsTOSManaged_ = false;
      throwOnTOSManaged_ = 0;
      break;
    case Setting::kContainer:
      container_ = false;
      break;
    case Setting::kMembers:
      members_.clear();
      break;
    case Setting::kMatches:
      matches_.clear();
      matchesNull_ = false;
      break;
  }
  return *this;
}

// Compares whole entries, so a query is counted by its full text, such as "QI:QELIProduct".
int FakeObject::CallCount(const std::string& iCall) const {
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), iCall));
}

int FakeObject::OperationCount() const {
  int n = 0;
  for (const std::string& c : calls_)
    n += c != "AddRef" && c != "Release" && c.compare(0, 3, "QI:") != 0;
  return n;
}

HRESULT FakeObject::QueryInterface(const IID& iIID, void** oPPV) {
  // Returns before recording, so such a call is not counted and uses up no fault.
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
    which = "QELIProduct", found = static_cast<QELIProduct*>(this), offered = product_;
    // A lent face wins over the object's own product interface and is offered even when product_
    // is false.
    if (productFace_) found = productFace_->AsProduct(), offered = true;
  } else if (iIID == IID_QELIPrdPublication) {
    which = "QELIPrdPublication", found = static_cast<QELIPrdPublication*>(this),
    offered = publication_;
  } else if (iIID == IID_QELISpecObject) {
    which = "QELISpecObject", found = static_cast<QELISpecObject*>(this), offered = spec_;
  } else if (iIID == IID_QELIPDMDataObject) {
    which = "QELIPDMDataObject", found = static_cast<QELIPDMDataObject*>(this), offered = pDMData_;
  } else if (iIID == IID_QELIContainer) {
    which = "QELIContainer", found = static_cast<QELIContainer*>(this), offered = container_;
  } else if (iIID == IID_QELIPDMEntitiesTOSMngt) {
    which = "QELIPDMEntitiesTOSMngt", found = static_cast<QELIPDMEntitiesTOSMngt*>(this),
    offered = pDMData_ && (tOSManaged_.has_value() || nullTOSManagement_);
  }
  Record("QI:", which);
  bool tookEffect = false;
  const bool throws = Throws(Counted::kQueryInterface, tookEffect);
  if (throws && !tookEffect) throw std::bad_alloc();
  // A refusal gives no reference, so a fault that fires here throws without adding to the stranded
  // count.
  if (dead_ || !offered) {
    if (throws) throw std::bad_alloc();
    return E_NOINTERFACE;
  }
  // Success with a null pointer: oPPV stays null and no reference is counted.
  if (iIID == IID_QELIPDMEntitiesTOSMngt && nullTOSManagement_) {
    if (throws) throw std::bad_alloc();
    return S_OK;
  }
  *oPPV = found;
  // A product face lent by another object counts on that object: the handle
  // gives its reference back through the face.
  FakeObject& counted = iIID == IID_QELIProduct && productFace_ ? *productFace_ : *this;
  ++counted.refs_;
  if (throws) {
    // Stranded on the object whose count moved, which is the face when one is lent, so that
    // RefCount and Stranded agree on the same object.
    ++counted.stranded_;
    throw std::bad_alloc();
  }
  return iIID == IID_QELIPDMEntitiesTOSMngt ? tOSManagementStatus_ : S_OK;
}

ULONG FakeObject::AddRef() {
  Record("AddRef");
  bool tookEffect = false;
  const bool throws = Throws(Counted::kAddRef, tookEffect);
  if (throws && !tookEffect) throw std::bad_alloc();
  ++refs_;
  if (throws) {
    ++stranded_;
    throw std::bad_alloc();
  }
  return static_cast<ULONG>(refs_);
}

ULONG FakeObject::Release() {
  Record("Release");
  bool tookEffect = false;
  const bool throws = Throws(Counted::kRelease, tookEffect);
  // The caller believes the reference is gone while refs_ still holds it, hence stranded. A fault
  // after the decrement strands nothing.
  if (throws && !tookEffect) {
    ++stranded_;
    throw std::bad_alloc();
  }
  --refs_;
  if (throws) throw std::bad_alloc();
  // ULONG is unsigned, so a count of -1 would come back as a huge number; 0 is returned instead,
  // while refs_ stays negative and the imbalance still shows at the end.
  return static_cast<ULONG>(refs_ < 0 ? 0 : refs_);
}

int FakeObject::MatchesProduct(QELIProduct* iProduct) {
  Record("MatchesProduct");
  if (!iProduct) return matchesNull_ ? 1 : 0;
  return matches_.count(iProduct) ? 1 : 0;
}

QELIProduct_var FakeObject::GetAlternateProduct() {
  Record("GetAlternateProduct");
  return QELIProduct_var(alternate_ ? alternate_->Unknown() : nullptr);
}

QELIProduct_var FakeObject::GetParentProduct() {
  Record("GetParentProduct");
  return QELIProduct_var(parent_ ? parent_->Unknown() : nullptr);
}

QELBaseUnknown_var FakeObject::LookUpProduct(const QELBaseUnknown_var&) {
  Record("LookUpProduct");
  return QELBaseUnknown_var(lookUp_ ? lookUp_->Unknown() : nullptr);
}

HRESULT FakeObject::QueryState() {
  Record("QueryState");
  return queryState_;
}

_SEQUENCE_octet FakeObject::GetPDMIdentifier() {
  Record("GetPDMIdentifier");
  return identifier_;
}

_SEQUENCE_QELBaseUnknown_ptr FakeObject::ListMembersOfClass(const char*) {
  Record("ListMembersOfClass");
  _SEQUENCE_QELBaseUnknown_ptr list;
  // The references are taken once the list is whole: an append that throws
  // leaves none behind.
  for (FakeObject* m : members_) list.Append(m ? m->Unknown() : nullptr);
  // A member added twice is listed twice and gains two references, its count going from 1 to 3.
  // These are recorded as AddRef but bypass Throws, so CallsOfAll does not include them.
  for (FakeObject* m : members_) {
    if (m) m->TakeListReference();
  }
  return list;
}

int FakeObject::IsTOSManaged() {
  Record("IsTOSManaged");
  // The permanent switch is tested first, so while it is on the countdown does not advance.
  if (throwingIsTOSManaged_ || (throwOnTOSManaged_ > 0 && --throwOnTOSManaged_ == 0))
    throw std::bad_alloc();
  return tOSManaged_.value_or(1);
}

QELUnicodeString FakeObject::GetPSName() {
  Record("GetPSName");
  return QELUnicodeString(pSName_.c_str());
}
