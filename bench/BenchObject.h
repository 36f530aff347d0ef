// BenchObject: the counted object the benchmarks register.
//
// A PDM data object reduced to what the table and the baseline call: the two
// QueryInterface answers a liveness test and the sweep ask for, a plain
// reference count, and a fixed non-empty identifier (so the sweep keeps every
// record). It never deletes itself: the benchmark owns its objects and
// outlives every table that refers to them.
#ifndef BenchObject_h
#define BenchObject_h

#include "QELIPDMDataObject.h"

namespace qelbench {

class BenchObject final : public QELIPDMDataObject {
 public:
  HRESULT QueryInterface(const IID& iIID, void** oPPV) override {
    if (iIID == IID_QELBaseUnknown || iIID == IID_QELIPDMDataObject) {
      *oPPV = static_cast<QELIPDMDataObject*>(this);
      ++_Refs;
      return S_OK;
    }
    *oPPV = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++_Refs; }
  ULONG Release() override { return --_Refs; }
  _SEQUENCE_octet GetPDMIdentifier() override {
    static const unsigned char kIdentifier[16] = {'b', 'e', 'n', 'c', 'h'};
    return _SEQUENCE_octet(kIdentifier, sizeof kIdentifier);
  }
  ULONG Refs() const { return _Refs; }

 private:
  ULONG _Refs = 1;
};

}  // namespace qelbench

#endif
