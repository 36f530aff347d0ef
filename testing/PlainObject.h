// PlainObject: the plain counted session object.
//
// A PDM data object reduced to a reference count and a fixed non-empty
// identifier (so a sweep keeps its record): it answers QueryInterface for
// QELBaseUnknown and QELIPDMDataObject only, records nothing, and so never
// allocates when it is called (what the allocation tests and the benchmark
// need; FakeObject is the configurable double that records every call). It
// never deletes itself: whoever makes it owns it and outlives every table
// that refers to it. Header-only and final, so that its calls cost what a
// real object's do.
#ifndef PlainObject_h
#define PlainObject_h

#include "QELIPDMDataObject.h"

class PlainObject final : public QELIPDMDataObject {
 public:
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override {
    if (iIID == IID_QELBaseUnknown || iIID == IID_QELIPDMDataObject) {
      *oPPV = static_cast<QELIPDMDataObject*>(this);
      ++refs_;
      return S_OK;
    }
    *oPPV = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  _SEQUENCE_octet GetPDMIdentifier() override {
    static const unsigned char kIdentifier[16] = {'p', 'l', 'a', 'i', 'n'};
    return _SEQUENCE_octet(kIdentifier, sizeof kIdentifier);
  }
  // References held: 1 (its maker's) plus the table's and callers'.
  ULONG Refs() const { return refs_; }

 private:
  ULONG refs_ = 1;
};

#endif
