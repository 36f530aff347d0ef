// MemoryTrip: the machine's cost of one trip to memory, measured on memory
// laid out as the table's records and read as a chain walk reads them.
//
// The calibration stands in for n records: arrays of 10000 blocks of the
// record's size and alignment, allocated as the table allocates its record
// arrays (so each block starts where a record would), linked into one cycle
// through all n in a random order. Each step reads, at its block, what a UUID
// walk reads at each record it visits: the next link and, right after it, the
// key's length and first 16 octets. The next link names the following block,
// so steps cannot overlap, and the key's other line (when the key crosses a
// line boundary, as it does for three records in eight) is read alongside, as
// the walk reads it: a step costs one full trip to wherever the lines of a
// walk over n records live (a cache level or main memory).
//
// The offsets come from the record itself (QELPDMTOSInspector): the key's
// place, with the next link right before it.
#ifndef MemoryTrip_h
#define MemoryTrip_h

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "QELPDMTOSRecord.h"

namespace qelbench {

class MemoryTrip {
 public:
  // A block of a record's size; its destructor is not trivial, so that an
  // array of them carries the same array cookie as an array of records.
  struct Block {
    ~Block() {}
    alignas(QELPDMTOSRecord) unsigned char octets_[sizeof(QELPDMTOSRecord)];
  };
  static_assert(sizeof(Block) == sizeof(QELPDMTOSRecord), "a block is a record's size");

  // The cycle through iRecords blocks (at least two).
  explicit MemoryTrip(std::size_t iRecords);

  const unsigned char* Start() const { return start_; }
  // One step: the key word of iAt added to ioSeen, and the next block's link.
  // Offset from a block's link to the last word of the key's first 16
  // octets: the link, the key's length and capacity, its first word.
  static constexpr std::size_t kKeyWord = sizeof(void*) + 8 + 8;

  static const unsigned char* Step(const unsigned char* iAt, std::uint64_t& ioSeen) {
    std::uint64_t word;
    std::memcpy(&word, iAt + kKeyWord, sizeof word);
    ioSeen += word;
    const unsigned char* next;
    std::memcpy(&next, iAt, sizeof next);
    return next;
  }

 private:
  std::vector<std::unique_ptr<Block[]>> arrays_;
  const unsigned char* start_ = nullptr;
};

}  // namespace qelbench

#endif
