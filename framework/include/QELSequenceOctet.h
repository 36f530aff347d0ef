// Octet sequences: _SEQUENCE_octet (owning) and _SHAREDSEQUENCE_octet (a view).
//
// _SEQUENCE_octet holds contiguous octets with value semantics. Up to
// kInlineOctets octets live inside the object itself, so bare UUIDs (16) and
// ordinary composite names never touch the heap; longer contents go to one heap
// block. length(n) that grows fills with zero octets; length(0) empties and
// keeps the room it had.
//
// Invariants:
//   1. _Length <= capacity(); capacity() >= kInlineOctets.
//   2. capacity() == kInlineOctets exactly when the octets are inline;
//      otherwise _Heap is an owned block of capacity() octets.
//
// Failure: growing past the inline room allocates with the throwing operator
// new (std::bad_alloc). Tests can make the Nth copy or assignment into a
// sequence throw (QELFrameworkFaults); the target is unchanged when it does.
//
// _SHAREDSEQUENCE_octet designates octets of another sequence without owning
// them; it must be destroyed before the sequence it views.
//
// Thread rules: none; a sequence is used by one thread at a time.
#ifndef QELSequenceOctet_h
#define QELSequenceOctet_h

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QELFrameworkExport.h"

// One octet of a sequence.
typedef unsigned char CORBAoctet;

// An owning sequence of octets, with value semantics: a key of the table.
class QELFW_API _SEQUENCE_octet {
 public:
  // Octets held inside the object, without heap memory.
  static constexpr std::uint32_t kInlineOctets = 32;

  // An empty sequence.
  _SEQUENCE_octet() noexcept : _Length(0), _Capacity(kInlineOctets) {}
  // Copies iCount octets from iOctets.
  _SEQUENCE_octet(const unsigned char* iOctets, std::uint32_t iCount);
  // Copies the octets of iOther.
  _SEQUENCE_octet(const _SEQUENCE_octet& iOther);
  // Replaces the contents with the octets of iOther.
  _SEQUENCE_octet& operator=(const _SEQUENCE_octet& iOther);
  ~_SEQUENCE_octet();

  // The number of octets.
  std::uint32_t length() const { return _Length; }
  // Sets the count; growing fills with zero octets, 0 empties.
  void length(std::uint32_t iLength);
  // Makes room for at least iCount octets; contents are kept.
  void max(std::uint32_t iCount);
  // The room: octets it holds without allocating.
  std::uint32_t maximum() const { return _Capacity; }

  // Octet iIndex, by reference (below length()).
  unsigned char& operator[](std::uint32_t iIndex) { return data()[iIndex]; }
  // Octet iIndex (below length()).
  const unsigned char& operator[](std::uint32_t iIndex) const { return data()[iIndex]; }

  // The octets, contiguous; valid while the sequence does not grow.
  unsigned char* data() { return IsInline() ? _Inline : _Heap; }
  // The octets, contiguous; valid while the sequence does not grow.
  const unsigned char* data() const { return IsInline() ? _Inline : _Heap; }
  // True when the octets live on the heap.
  bool IsOnHeap() const { return !IsInline(); }

  // Replaces the contents with iCount octets from iOctets.
  void Assign(const unsigned char* iOctets, std::uint32_t iCount);
  // Exchanges the contents of two sequences; never allocates, never throws.
  void swap(_SEQUENCE_octet& ioOther) noexcept;

  // Equal when of the same length and the same octets in the same order.
  friend bool operator==(const _SEQUENCE_octet& iA, const _SEQUENCE_octet& iB) {
    return iA._Length == iB._Length &&
           (iA._Length == 0 || std::memcmp(iA.data(), iB.data(), iA._Length) == 0);
  }
  // Different in length or in any octet.
  friend bool operator!=(const _SEQUENCE_octet& iA, const _SEQUENCE_octet& iB) {
    return !(iA == iB);
  }

 private:
  bool IsInline() const { return _Capacity == kInlineOctets; }
  // Ensures room for iCount octets, keeping the first _Length octets.
  void Reserve(std::uint32_t iCount);

  std::uint32_t _Length;
  std::uint32_t _Capacity;
  union {
    unsigned char _Inline[kInlineOctets];
    unsigned char* _Heap;
  };
};

// A view of octets that another sequence owns; never frees them.
class QELFW_API _SHAREDSEQUENCE_octet {
 public:
  // An empty view.
  _SHAREDSEQUENCE_octet() = default;
  // A view of iCount octets from iOctets, which must outlive it.
  _SHAREDSEQUENCE_octet(const unsigned char* iOctets, std::uint32_t iCount)
      : _Octets(iOctets), _Length(iCount) {}

  // The number of octets viewed.
  std::uint32_t length() const { return _Length; }
  // Octet iIndex (below length()).
  const unsigned char& operator[](std::uint32_t iIndex) const { return _Octets[iIndex]; }
  // The octets viewed; null when empty.
  const unsigned char* data() const { return _Octets; }
  // Forgets the octets it designated (never frees them).
  void Release() {
    _Octets = nullptr;
    _Length = 0;
  }

 private:
  const unsigned char* _Octets = nullptr;
  std::uint32_t _Length = 0;
};

// Composite names. Octet 0 is the tag 0x10, then exactly four components, each
// one length octet followed by that many octets, using up the name exactly.
// Returns non-zero on success; the parts view iName's storage.
QELFW_API int QELSplitName_B(const _SEQUENCE_octet& iName, _SHAREDSEQUENCE_octet& oPart1,
                             _SHAREDSEQUENCE_octet& oPart2, _SHAREDSEQUENCE_octet& oPart3,
                             _SHAREDSEQUENCE_octet& oPart4);

// Builds the composite name of four components in the syntax QELSplitName_B
// reads. Returns non-zero on success, 0 when a component exceeds 255 octets
// (oName is then empty).
QELFW_API int QELBuildName_B(const _SEQUENCE_octet& iPart1, const _SEQUENCE_octet& iPart2,
                             const _SEQUENCE_octet& iPart3, const _SEQUENCE_octet& iPart4,
                             _SEQUENCE_octet& oName);

#endif
