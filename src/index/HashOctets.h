// HashOctets: the chain number of a run of octets, the one hash both indexes
// use (HashFunction on a key itself, FullHashFunction on its reduced key).
//
// The unsigned 32-bit sum, wrapping, of the whole little-endian words of the
// octets (octet k least significant in the word of octets k to k+3; the 1 to
// 3 octets after the last whole word are not hashed), modulo iHashSize. Fewer
// than 16 octets: "Invalid input UUid in HashFunction" in the system log and
// chain 0. Reads the octets in place; allocates nothing, throws nothing.
#ifndef HashOctets_h
#define HashOctets_h

#include <cstdint>

namespace qelpdmtos {

// Requires: iLength octets readable at iOctets. Effects: 0 .. iHashSize - 1
// (0 for an iHashSize below 1).
int HashOctets(const unsigned char* iOctets, std::uint32_t iLength, int iHashSize);

}  // namespace qelpdmtos

#endif
