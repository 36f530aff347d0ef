// Handles on counted objects: QELBaseUnknown_var and its typed siblings.
//
// A handle built from a pointer asks the object for the handle's interface
// (QueryInterface with the interface's IID) and keeps the reference that the
// answer carries. It stays empty when the pointer is null or the object does not
// offer the interface; for QELBaseUnknown_var that is how a dead object shows.
// Copy and assignment share the reference like counted pointers (AddRef); the
// destructor and Release() give it back.
//
// Invariants:
//   1. A non-empty handle holds exactly one reference on its pointer.
//   2. operator! answers true exactly when the handle is empty.
//   3. operator-> on an empty handle goes through ThrowErrorNullVar.
//
// Framework calls may throw (QueryInterface of a test double, for one); a
// handle under construction that sees an exception holds nothing.
#ifndef QELBaseUnknown_var_h
#define QELBaseUnknown_var_h

#include <utility>

#include "QELBaseUnknown.h"
#include "QELErrors.h"

// A handle on interface T of a counted object. Interfaces declare their
// identifier as a static member function ClassIID().
template <class T>
class QELTypedVar {
 public:
  // An empty handle.
  QELTypedVar() = default;
  // Asks iObject for interface T and keeps the reference the answer carries;
  // empty when iObject is null or does not offer T.
  QELTypedVar(QELBaseUnknown* iObject) { Acquire(iObject); }  // NOLINT: implicit by design
  // Asks the other handle's object for interface T (a cast between handles).
  template <class U>
  QELTypedVar(const QELTypedVar<U>& iOther) {  // NOLINT: cast between handles
    Acquire(iOther.Ptr());
  }
  // Shares the other handle's object, with a reference of its own.
  QELTypedVar(const QELTypedVar& iOther) : _Ptr(iOther._Ptr) {
    if (_Ptr) _Ptr->AddRef();
  }
  // Takes over the other handle's reference; the other is empty afterwards.
  QELTypedVar(QELTypedVar&& iOther) noexcept : _Ptr(iOther._Ptr) { iOther._Ptr = nullptr; }
  // Shares the other handle's object; the reference held before is given back.
  QELTypedVar& operator=(const QELTypedVar& iOther) {
    if (iOther._Ptr) iOther._Ptr->AddRef();
    T* old = _Ptr;
    _Ptr = iOther._Ptr;
    if (old) old->Release();
    return *this;
  }
  // Exchanges the objects of the two handles.
  QELTypedVar& operator=(QELTypedVar&& iOther) noexcept {
    std::swap(_Ptr, iOther._Ptr);
    return *this;
  }
  // As the constructor from a pointer; the reference held before is given back.
  QELTypedVar& operator=(QELBaseUnknown* iObject) {
    QELTypedVar fresh(iObject);
    std::swap(_Ptr, fresh._Ptr);
    return *this;
  }
  ~QELTypedVar() { Release(); }

  // Gives the reference back; the handle is empty afterwards.
  void Release() {
    T* old = _Ptr;
    _Ptr = nullptr;
    if (old) old->Release();
  }

  // Takes over a reference the caller already owns (no AddRef, no query).
  static QELTypedVar Adopt(T* iPtr) {
    QELTypedVar v;
    v._Ptr = iPtr;
    return v;
  }

  // True when the handle is empty: for QELBaseUnknown_var, a dead object.
  bool operator!() const { return _Ptr == nullptr; }
  // The interface; an empty handle throws QELNullVarError (ThrowErrorNullVar).
  T* operator->() const {
    if (!_Ptr) ThrowErrorNullVar();
    return _Ptr;
  }
  // The interface pointer, null when empty; no reference added.
  operator T*() const { return _Ptr; }  // NOLINT: handles pass where pointers go
  // The interface pointer, null when empty; no reference added.
  T* Ptr() const { return _Ptr; }

 private:
  void Acquire(QELBaseUnknown* iObject) {
    if (!iObject) return;
    void* p = nullptr;
    HRESULT hr = iObject->QueryInterface(T::ClassIID(), &p);
    if (hr < 0 || !p) return;
    _Ptr = static_cast<T*>(p);
  }

  T* _Ptr = nullptr;
};

// QELBaseUnknown has no ClassIID member: its handle asks for IID_QELBaseUnknown.
template <>
inline void QELTypedVar<QELBaseUnknown>::Acquire(QELBaseUnknown* iObject) {
  if (!iObject) return;
  void* p = nullptr;
  HRESULT hr = iObject->QueryInterface(IID_QELBaseUnknown, &p);
  if (hr < 0 || !p) return;
  _Ptr = static_cast<QELBaseUnknown*>(p);
}

// A handle on a counted object: empty when the object is dead.
typedef QELTypedVar<QELBaseUnknown> QELBaseUnknown_var;

#endif
