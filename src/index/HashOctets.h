// HashOctets: the chain number of a run of octets, the one hash both indexes
// use (HashFunction on a key itself, FullHashFunction on its reduced key).
//
// The word-sum hash of docs/design.md ("The hash"), modulo iHashSize. Reads
// the octets in place; allocates nothing, throws nothing.
#ifndef HashOctets_h
#define HashOctets_h

#include <cstdint>

namespace qelpdmtos {

// Requires: iLength octets readable at iOctets. Effects: 0 .. iHashSize - 1
// (0 for an iHashSize below 1).
int HashOctets(const unsigned char* iOctets, std::uint32_t iLength, int iHashSize);

}  // namespace qelpdmtos

#endif
