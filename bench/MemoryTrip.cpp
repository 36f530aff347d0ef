// Building the cycle through record-shaped blocks.
#include "MemoryTrip.h"

#include <algorithm>
#include <random>

#include "QELPDMTOSInspector.h"

namespace qelbench {

namespace {

constexpr std::size_t kBlocksPerArray = 10000;

// The key's offset in a record, the next link right before it.
std::size_t KeyOffset() {
  static const QELPDMTOSRecord record;
  return static_cast<std::size_t>(
      reinterpret_cast<const unsigned char*>(&QELPDMTOSInspector::Uuid(record)) -
      reinterpret_cast<const unsigned char*>(&record));
}

}  // namespace

MemoryTrip::MemoryTrip(std::size_t iRecords) {
  const std::size_t count = iRecords < 2 ? 2 : iRecords;
  const std::size_t link = KeyOffset() - sizeof(void*);
  std::vector<unsigned char*> links(count);
  for (std::size_t i = 0; i < count; i += kBlocksPerArray) {
    const std::size_t n = std::min(kBlocksPerArray, count - i);
    arrays_.emplace_back(new Block[n]);
    for (std::size_t k = 0; k < n; ++k) links[i + k] = arrays_.back()[k].octets_ + link;
  }
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // Sattolo's shuffle: the permutation is a single cycle through every block.
  std::mt19937_64 random(count);
  for (std::size_t i = count - 1; i > 0; --i) {
    std::uniform_int_distribution<std::size_t> pick(0, i - 1);
    std::swap(order[i], order[pick(random)]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* next = links[order[i]];
    std::memcpy(links[i], &next, sizeof next);
    std::memset(links[i] + sizeof next, 0, kKeyWord + 8 - sizeof next);
  }
  start_ = links[0];
}

}  // namespace qelbench
