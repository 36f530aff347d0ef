// The fuzz input: a reader of octets, the key pool and the type names.
//
// Inputs are read octet by octet, each read in its own statement so that
// every compiler decodes an input alike (the corpus found under clang is
// replayed under gcc). Past the end every octet reads as 0.
#ifndef FuzzInput_h
#define FuzzInput_h

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QELSequenceOctet.h"

namespace tablefuzz {

// Bare UUIDs (the first two sharing a chain at every chain count), composite
// names of every kind, and keys of every rejected form.
const std::vector<_SEQUENCE_octet>& Pool();
constexpr unsigned kU3 = 3;  // the bare UUID the bulk fill files its records under

// Type names: full names, codes, unknown, empty and long ones.
const char* TypeName(unsigned iByte);

// The chain count of a new table: mostly 1 to 16 (buckets of as many
// records: every chain collides, a few appends add a bucket, cursors cross
// buckets), now and then the real 10000.
int ChainCount(unsigned iByte);

class Reader {
 public:
  Reader(const std::uint8_t* iData, std::size_t iSize) : data_(iData), size_(iSize) {}
  bool Done() const { return at_ >= size_; }
  unsigned Byte() { return at_ < size_ ? data_[at_++] : 0; }
  _SEQUENCE_octet Octets(std::uint32_t iCount);
  // A pool key, or one the input spells: a bare UUID, a composite name
  // around one, a pool key with one octet changed, or any octets at all.
  _SEQUENCE_octet Key();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace tablefuzz

#endif
