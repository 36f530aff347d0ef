/*
 * Stores octets inline up to a fixed size and on the heap beyond it, and packs four such sequences
 * into one name and back. Copies pass through Assign, which is also a point where tests can inject
 * a failure. Growth allocates the new block before releasing the old one, so a failed allocation
 * leaves the sequence as it was.
 */
#include "QELSequenceOctet.h"

#include <new>
#include <utility>

#include "QELFrameworkFaults.h"

#if defined(_WIN32)
// A DLL exports a static data member only from its out-of-class definition;
// users that bind a reference to kInlineOctets import it by address.
constexpr std::uint32_t _SEQUENCE_octet::kInlineOctets;
#endif

// Delegating to the default constructor completes the object first, so the destructor still runs
// if Assign throws.
_SEQUENCE_octet::_SEQUENCE_octet(const unsigned char* iOctets, std::uint32_t iCount)
    : _SEQUENCE_octet() {
  Assign(iOctets, iCount);
}

_SEQUENCE_octet::_SEQUENCE_octet(const _SEQUENCE_octet& iOther) : _SEQUENCE_octet() {
  Assign(iOther.data(), iOther._Length);
}

_SEQUENCE_octet& _SEQUENCE_octet::operator=(const _SEQUENCE_octet& iOther) {
  if (this != &iOther) Assign(iOther.data(), iOther._Length);
  return *this;
}

_SEQUENCE_octet::~_SEQUENCE_octet() {
  if (!IsInline()) delete[] _Heap;
}

void _SEQUENCE_octet::Assign(const unsigned char* iOctets, std::uint32_t iCount) {
  QELFrameworkFaults::CopyPoint();
  if (iCount > _Capacity) {
    // Grow without keeping the old contents: they are all replaced.
    unsigned char* block = new unsigned char[iCount];
    if (!IsInline()) delete[] _Heap;
    _Heap = block;
    _Capacity = iCount;
  }
  // memmove, because iOctets may point into this sequence; such a range fits the capacity, so the
  // block above was not released. The test lets a null pointer come with a count of 0.
  if (iCount) std::memmove(data(), iOctets, iCount);
  _Length = iCount;
}

void _SEQUENCE_octet::swap(_SEQUENCE_octet& ioOther) noexcept {
  // The storage holds no pointer into the object itself, so the bytes move as
  // they are.
  unsigned char buffer[kInlineOctets];
  std::memcpy(buffer, _Inline, kInlineOctets);
  std::memcpy(_Inline, ioOther._Inline, kInlineOctets);
  std::memcpy(ioOther._Inline, buffer, kInlineOctets);
  std::swap(_Length, ioOther._Length);
  std::swap(_Capacity, ioOther._Capacity);
}

// Grows to exactly iCount, without spare room, and never shrinks.
void _SEQUENCE_octet::Reserve(std::uint32_t iCount) {
  if (iCount <= _Capacity) return;
  unsigned char* block = new unsigned char[iCount];
  // The old octets must be copied before _Heap is set, because that write changes the storage
  // data() reads.
  if (_Length) std::memcpy(block, data(), _Length);
  if (!IsInline()) delete[] _Heap;
  _Heap = block;
  _Capacity = iCount;
}

// Shrinking keeps the storage and the octets in it. Growth clears what it adds, so old octets do
// not reappear: from 10 to 4 and then to 6, octets 4 and 5 read as 0.
void _SEQUENCE_octet::length(std::uint32_t iLength) {
  if (iLength > _Length) {
    Reserve(iLength);
    std::memset(data() + _Length, 0, iLength - _Length);
  }
  _Length = iLength;
}

void _SEQUENCE_octet::max(std::uint32_t iCount) { Reserve(iCount); }

// Expects 0x10, then four parts, each behind a one-octet length, with nothing left over. The
// octets 10 01 41 00 00 00 give the part 41 and three empty ones. On a refusal all four outputs
// stay released.
int QELSplitName_B(const _SEQUENCE_octet& iName, _SHAREDSEQUENCE_octet& oPart1,
                   _SHAREDSEQUENCE_octet& oPart2, _SHAREDSEQUENCE_octet& oPart3,
                   _SHAREDSEQUENCE_octet& oPart4) {
  _SHAREDSEQUENCE_octet* parts[4] = {&oPart1, &oPart2, &oPart3, &oPart4};
  for (_SHAREDSEQUENCE_octet* p : parts) p->Release();
  const std::uint32_t n = iName.length();
  if (n < 1 || iName[0] != 0x10) return 0;
  const unsigned char* octets = iName.data();
  std::uint32_t at = 1;
  _SHAREDSEQUENCE_octet found[4];
  for (auto& part : found) {
    if (at >= n) return 0;
    const std::uint32_t len = octets[at++];
    // The length octet is already passed, so at is at most n and the subtraction cannot wrap.
    if (len > n - at) return 0;
    part = _SHAREDSEQUENCE_octet(octets + at, len);
    at += len;
  }
  if (at != n) return 0;
  for (int i = 0; i < 4; ++i) *parts[i] = found[i];
  return 1;
}

// The reverse of QELSplitName_B. A part over 255 octets does not fit its length octet, so oName is
// emptied and 0 returned. Part lengths 1, 0, 0 and 0 give a total of 1 + 2 + 1 + 1 + 1 = 6.
int QELBuildName_B(const _SEQUENCE_octet& iPart1, const _SEQUENCE_octet& iPart2,
                   const _SEQUENCE_octet& iPart3, const _SEQUENCE_octet& iPart4,
                   _SEQUENCE_octet& oName) {
  const _SEQUENCE_octet* parts[4] = {&iPart1, &iPart2, &iPart3, &iPart4};
  std::uint32_t total = 1;
  for (const _SEQUENCE_octet* p : parts) {
    if (p->length() > 255) {
      oName.length(0);
      return 0;
    }
    total += 1 + p->length();
  }
  // Built aside, so that oName may itself be one of the parts: they are read to the end before it
  // is assigned.
  _SEQUENCE_octet name;
  name.length(total);
  std::uint32_t at = 0;
  name[at++] = 0x10;
  for (const _SEQUENCE_octet* p : parts) {
    name[at++] = static_cast<unsigned char>(p->length());
    if (p->length()) std::memcpy(name.data() + at, p->data(), p->length());
    at += p->length();
  }
  oName = name;
  return 1;
}
