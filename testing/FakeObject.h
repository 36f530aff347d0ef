// FakeObject: the one configurable test double for every kind of session
// object the table meets.
//
// A FakeObject can offer any of the product-structure and PDM interfaces
// (product, publication, spec object, PDM data object with its identifier and
// TOS-management answer, container), has a product-structure name, and
// records every call made on it. Its reference count starts at 1 (the
// creator's) and the object is never deleted by Release: the test owns it, and
// checks at the end that the count is back where it started (see
// RefCountFixture). Killing it makes it refuse every QueryInterface, which is
// how the framework tells a dead object.
//
// The pointer the table sees is Unknown(); the interface pointers are
// As<Interface>().
#ifndef FakeObject_h
#define FakeObject_h

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QELFramework.h"

class FakeObject final : public QELIProduct,
                         public QELIPrdPublication,
                         public QELISpecObject,
                         public QELIPDMDataObject,
                         public QELIContainer,
                         public QELIPDMEntitiesTOSMngt,
                         public QELIPSNamed {
 public:
  explicit FakeObject(std::string iName = "obj");
  ~FakeObject();
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;

  // ---- Configuration (chainable) -------------------------------------------
  FakeObject& AsProductKind();  // offers QELIProduct
  FakeObject& AsPublicationKind();
  FakeObject& AsSpecKind();
  FakeObject& AsPDMDataKind(const _SEQUENCE_octet& iIdentifier);
  // Offers QELIPDMEntitiesTOSMngt answering iAnswer (only with a PDM data object).
  FakeObject& WithTOSManaged(int iAnswer);
  // The TOS-management query succeeds but yields a null pointer.
  FakeObject& WithNullTOSManagement();
  // The TOS-management query, when it yields the interface, answers iStatus
  // (a success status other than S_OK, such as S_FALSE).
  FakeObject& WithTOSManagementStatus(HRESULT iStatus);
  // IsTOSManaged throws std::bad_alloc.
  FakeObject& ThrowingIsTOSManaged();
  // Makes the Nth IsTOSManaged from now throw std::bad_alloc (0: never).
  FakeObject& ThrowOnTOSManaged(int iNth);
  FakeObject& AsContainerKind();
  FakeObject& WithParent(FakeObject* iParent);
  FakeObject& WithAlternate(FakeObject* iAlternate);
  // This product matches iOther's product (null: matches a null alternate).
  FakeObject& Matching(FakeObject* iOther);
  FakeObject& WithQueryState(HRESULT iStatus);
  FakeObject& WithLookUp(FakeObject* iFound);
  FakeObject& WithMember(FakeObject* iMember);  // null adds a null element
  FakeObject& WithPSName(const std::string& iName);
  // Makes the Nth QueryInterface from now throw std::bad_alloc (0: never).
  FakeObject& ThrowOnQuery(int iNth);
  // The three calls of a counted object, as faults are armed on them.
  enum class Counted { kQueryInterface, kAddRef, kRelease };
  // Makes the Nth call of that kind from now throw std::bad_alloc (0: never).
  // iTookEffect: the call does its work first (the interface and its
  // reference given, the count moved), as an object may fail after the fact;
  // else it throws before it changes anything. The call is recorded either way.
  FakeObject& ThrowOn(Counted iCall, int iNth, bool iTookEffect = false);
  // The same, counting the calls of that kind of every FakeObject together
  // (0: never); one such fault is armed at a time, beside each object's own.
  static void ThrowOnAny(Counted iCall, int iNth, bool iTookEffect = false);
  // The references this object's own faults left counted: an interface or an
  // AddRef that took effect before it threw (the caller took it for not
  // given), a Release that threw before it took effect (the caller took it
  // for given back). A sound caller leaves the count at what it holds plus
  // these.
  long Stranded() const { return stranded_; }
  // The calls of that kind every FakeObject has received so far.
  static long CallsOfAll(Counted iCall);
  // While set, every call any FakeObject records is also appended to
  // ioJournal as "<name>:<call>": the order of calls across objects.
  static void SetJournal(std::vector<std::string>* ioJournal);
  // Records no call from now: calling the object then allocates nothing
  // (ListMembersOfClass and GetPSName aside, which build their answers).
  FakeObject& Unrecorded();
  // Its product interface is iFace's (null: its own again, if it is a
  // product): a session object whose product was met on its own first.
  FakeObject& WithProductFace(FakeObject* iFace);

  // What Without takes back to how a new object answers.
  enum class Setting {
    kProduct,      // the product kind, and a product face given by WithProductFace
    kPublication,  // the publication kind
    kSpec,         // the spec object kind
    kPDMData,      // the PDM data object kind and its identifier
    kTOSManaged,   // the TOS-management interface (and a null or throwing one)
    kContainer,    // the container kind (its members stay; see kMembers)
    kMembers,      // the members listed
    kMatches,      // the products it matches, a null product included
  };
  FakeObject& Without(Setting iSetting);

  void Kill() { dead_ = true; }
  void Revive() { dead_ = false; }
  bool IsDead() const { return dead_; }

  // ---- Identity ----------------------------------------------------------------
  QELBaseUnknown* Unknown() { return static_cast<QELIPSNamed*>(this); }
  QELIProduct* AsProduct() { return static_cast<QELIProduct*>(this); }
  const std::string& Name() const { return name_; }

  // ---- What happened --------------------------------------------------------
  long RefCount() const { return refs_; }
  // Every call, in order: "AddRef", "Release", "QI:<interface>", "MatchesProduct",
  // "GetAlternateProduct", "GetParentProduct", "LookUpProduct", "QueryState",
  // "GetPDMIdentifier", "ListMembersOfClass", "IsTOSManaged", "GetPSName".
  const std::vector<std::string>& Calls() const { return calls_; }
  int CallCount(const std::string& iCall) const;
  // Calls other than AddRef, Release and QueryInterface.
  int OperationCount() const;
  void ClearCalls() { calls_.clear(); }

  // All FakeObjects alive now, in creation order.
  static const std::vector<FakeObject*>& Instances();

  // The count this object must have when it is destroyed or checked (1 unless
  // a test says otherwise).
  void ExpectRefCountAtEnd(long iCount) { expectedAtEnd_ = iCount; }
  long ExpectedRefCountAtEnd() const { return expectedAtEnd_; }
  // Called when an object is destroyed with a count other than expected
  // (fixtures turn it into a test failure; tools into a report).
  typedef void (*UnbalancedHook)(const FakeObject& iObject);
  static UnbalancedHook SetUnbalancedHook(UnbalancedHook iHook);

  // ---- QELBaseUnknown -----------------------------------------------------------
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- Interfaces ---------------------------------------------------------------
  int MatchesProduct(QELIProduct* iProduct) override;
  QELIProduct_var GetAlternateProduct() override;
  QELIProduct_var GetParentProduct() override;
  QELBaseUnknown_var LookUpProduct(const QELBaseUnknown_var& ihProduct) override;
  HRESULT QueryState() override;
  _SEQUENCE_octet GetPDMIdentifier() override;
  _SEQUENCE_QELBaseUnknown_ptr ListMembersOfClass(const char* iClassName) override;
  int IsTOSManaged() override;
  QELUnicodeString GetPSName() override;

 private:
  void Record(const char* iCall, const char* iDetail = "") {
    if (!recording_) return;
    calls_.push_back(std::string(iCall) + iDetail);
    Journal(calls_.back());
  }
  void Journal(const std::string& iCall) const;

  std::string name_;
  std::string pSName_;
  long refs_ = 1;
  long expectedAtEnd_ = 1;
  bool dead_ = false;
  bool product_ = false, publication_ = false, spec_ = false, pDMData_ = false, container_ = false;
  std::optional<int> tOSManaged_;
  bool nullTOSManagement_ = false;
  HRESULT tOSManagementStatus_ = S_OK;
  bool throwingIsTOSManaged_ = false;
  int throwOnTOSManaged_ = 0;
  _SEQUENCE_octet identifier_;
  FakeObject* parent_ = nullptr;
  FakeObject* alternate_ = nullptr;
  FakeObject* lookUp_ = nullptr;
  FakeObject* productFace_ = nullptr;
  std::set<QELIProduct*> matches_;
  bool matchesNull_ = false;
  HRESULT queryState_ = S_OK;
  std::vector<FakeObject*> members_;
  // Whether a fault armed on this call meets it now (and is used up).
  bool Throws(Counted iCall, bool& oTookEffect);

  // The reference a member list takes (ListMembersOfClass): the
  // container's own doing, out of reach of the faults.
  void TakeListReference() {
    Record("AddRef");
    ++refs_;
  }

  long stranded_ = 0;
  int throwOn_[3] = {0, 0, 0};
  bool tookEffect_[3] = {false, false, false};
  bool recording_ = true;
  std::vector<std::string> calls_;
};

#endif
