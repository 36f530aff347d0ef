// Building the pointer-chasing list.
#include "MemoryTrip.h"

#include <random>

namespace qelbench {

MemoryTrip::MemoryTrip(std::size_t iFootprint) {
  std::size_t count = iFootprint / sizeof(Node);
  if (count < 2) count = 2;
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // Sattolo's shuffle: the permutation is a single cycle through every node.
  std::mt19937_64 random(count);
  for (std::size_t i = count - 1; i > 0; --i) {
    std::uniform_int_distribution<std::size_t> pick(0, i - 1);
    std::swap(order[i], order[pick(random)]);
  }
  nodes_.resize(count);
  for (std::size_t i = 0; i < count; ++i) nodes_[i]._Next = &nodes_[order[i]];
}

}  // namespace qelbench
