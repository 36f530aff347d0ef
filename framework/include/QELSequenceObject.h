// _SEQUENCE_QELBaseUnknown_ptr: a sequence of object pointers.
//
// It holds pointers, not references: whoever fills it decides what each
// element owns (ListMembersOfClass gives one reference per member, which the
// receiver releases). Built empty; length(n) that grows fills with null.
#ifndef QELSequenceObject_h
#define QELSequenceObject_h

#include <cstdint>
#include <vector>

#include "QELBaseUnknown.h"
#include "QELFrameworkExport.h"

// A sequence of object pointers, which owns no reference of its own.
class _SEQUENCE_QELBaseUnknown_ptr {
 public:
  // An empty sequence.
  _SEQUENCE_QELBaseUnknown_ptr() = default;

  // The number of elements.
  std::uint32_t length() const { return static_cast<std::uint32_t>(_Items.size()); }
  // Sets the number of elements; new ones are null.
  void length(std::uint32_t iLength) { _Items.resize(iLength, nullptr); }
  // Element iIndex, by reference (below length()).
  QELBaseUnknown*& operator[](std::uint32_t iIndex) { return _Items[iIndex]; }
  // Element iIndex (below length()).
  QELBaseUnknown* const& operator[](std::uint32_t iIndex) const { return _Items[iIndex]; }
  // Adds iObject (null allowed) at the end; no reference taken.
  void Append(QELBaseUnknown* iObject) { _Items.push_back(iObject); }

 private:
  std::vector<QELBaseUnknown*> _Items;
};

#endif
