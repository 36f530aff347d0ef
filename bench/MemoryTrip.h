// MemoryTrip: the machine's cost of one trip to memory, by pointer chasing.
//
// A cyclic list of cache-line nodes linked in a random order (one cycle
// through all of them) over a given footprint: each step loads the node the
// previous load named, so steps cannot overlap and each costs one full trip
// to wherever a line of that footprint lives (a cache level or main memory).
#ifndef MemoryTrip_h
#define MemoryTrip_h

#include <cstddef>
#include <vector>

namespace qelbench {

class MemoryTrip {
 public:
  struct alignas(64) Node {
    const Node* _Next;
  };

  // A list of iFootprint octets at least two nodes long.
  explicit MemoryTrip(std::size_t iFootprint);
  const Node* Start() const { return nodes_.data(); }

 private:
  std::vector<Node> nodes_;
};

}  // namespace qelbench

#endif
