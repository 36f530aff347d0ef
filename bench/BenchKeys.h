// Keys the benchmark programs build: random bare UUIDs and composite names
// of chosen component lengths, made the same way by the benchmark and the
// hot-path counter, so that both measure the same key forms.
#ifndef BenchKeys_h
#define BenchKeys_h

#include <cstdint>
#include <random>

#include "QELSequenceOctet.h"

namespace qelbench {

// A bare UUID of 16 random octets.
inline _SEQUENCE_octet RandomUuid(std::mt19937_64& ioRandom) {
  unsigned char octets[16];
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t word = ioRandom();
    for (int k = 0; k < 8; ++k) octets[half * 8 + k] = static_cast<unsigned char>(word >> (8 * k));
  }
  return _SEQUENCE_octet(octets, sizeof octets);
}

// iCount octets counting up from iFirst.
inline _SEQUENCE_octet Run(std::uint32_t iCount, unsigned char iFirst) {
  _SEQUENCE_octet run;
  run.length(iCount);
  for (std::uint32_t i = 0; i < iCount; ++i) run[i] = static_cast<unsigned char>(iFirst + i);
  return run;
}

// The composite name of iUuid whose other components have the lengths given
// (21 octets more than their sum in all).
inline _SEQUENCE_octet Name(const _SEQUENCE_octet& iUuid, std::uint32_t iSecond,
                            std::uint32_t iThird, std::uint32_t iFourth) {
  _SEQUENCE_octet name;
  QELBuildName_B(iUuid, Run(iSecond, 0xA1), Run(iThird, 1), Run(iFourth, 0x41), name);
  return name;
}

}  // namespace qelbench

#endif
