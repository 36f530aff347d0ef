// Building keys for tests: octet lists, bare UUIDs, composite names, hex text.
#ifndef Keys_h
#define Keys_h

#include <cstdint>
#include <initializer_list>
#include <string>

#include "QELSequenceOctet.h"

// The octets given, in order.
_SEQUENCE_octet Octets(std::initializer_list<int> iOctets);
// n octets: iFirst, iFirst+1, ... (mod 256).
_SEQUENCE_octet Run(std::uint32_t iCount, int iFirst = 0);
// A bare 16-octet UUID derived from a seed: distinct seeds, distinct UUIDs.
_SEQUENCE_octet Uuid(std::uint32_t iSeed);
// The composite name of four components (QELBuildName_B).
_SEQUENCE_octet Composite(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iSecond = {},
                          const _SEQUENCE_octet& iThird = {}, const _SEQUENCE_octet& iFourth = {});
// Octets of a text (no terminator).
_SEQUENCE_octet Text(const std::string& iText);
// Lowercase hexadecimal, no separators; and back (returns empty on bad text).
std::string Hex(const _SEQUENCE_octet& iOctets);
_SEQUENCE_octet FromHex(const std::string& iHex);
// Two different 16-octet UUIDs whose word sums are equal, so they share a
// chain in both indexes: iUuid with its first two words swapped, or, when
// they are equal, with 1 moved from the second word to the first.
_SEQUENCE_octet SameChainAs(const _SEQUENCE_octet& iUuid);

#endif
