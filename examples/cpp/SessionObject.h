// SessionObject: the counted-object part of the examples' session objects,
// written once, and Held, which gives back the reference an out-pointer
// carries.
//
// Both are built from what the framework contract defines of QELBaseUnknown
// (QueryInterface, AddRef, Release) and nothing else, so they serve a
// program for the host as they serve these examples. A session object
// derives from SessionObject<Interfaces...> and says, in Answer, which
// pointer it answers each interface identifier with; SessionObject keeps the
// count (one reference, its creator's, at construction), hands the pointer
// out with a reference added, and deletes the object with its last
// reference. Closed, the object refuses every interface: the framework then
// deems it dead, and the table treats its record as dead.
//
// Not thread-safe: the library is used from one thread at a time.
#ifndef SessionObject_h
#define SessionObject_h

#include "QELBaseUnknown.h"

template <class... Interfaces>
class SessionObject : public Interfaces... {
 public:
  SessionObject(const SessionObject&) = delete;
  SessionObject& operator=(const SessionObject&) = delete;

  // One override of each operation serves every interface the object
  // derives from.
  HRESULT QueryInterface(const IID& iIID, void** oPPV) final {
    *oPPV = nullptr;
    void* answer = closed_ ? nullptr : Answer(iIID);
    if (!answer) return E_NOINTERFACE;
    *oPPV = answer;
    AddRef();  // the pointer given out carries a reference
    return S_OK;
  }
  ULONG AddRef() final { return ++refs_; }
  ULONG Release() final {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // From now on the object answers no interface: it is dead.
  void Close() { closed_ = true; }
  ULONG References() const { return refs_; }

 protected:
  SessionObject() = default;
  // Destroyed by its last Release only.
  virtual ~SessionObject() = default;

  // The pointer the object answers iIID with (the interface's own:
  // static_cast<QELIProduct*>(this)), or null for an interface it does not
  // offer.
  virtual void* Answer(const IID& iIID) = 0;

 private:
  ULONG refs_ = 1;  // the creator's reference
  bool closed_ = false;
};

// The reference an out-pointer carries (Locate, the history walk, a pick),
// given back when the Held goes or is filled again. Out() empties it and
// gives the call the pointer to fill:
//
//   Held found;
//   if (table.Locate(key, found.Out()) == S_OK) Use(found.Get());
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { Reset(); }

  QELBaseUnknown*& Out() {
    Reset();
    return object_;
  }
  QELBaseUnknown* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives the reference back now.
  void Reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

 private:
  QELBaseUnknown* object_ = nullptr;
};

#endif
