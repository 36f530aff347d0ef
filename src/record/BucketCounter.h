// BucketCounter: the module-wide serial number of buckets.
//
// 0 when the library is loaded; each bucket built takes its value as _Id and
// advances it. 16 bits, wrapping modulo 65536: read through the signed _Id it
// runs 0 ... 32767, -32768 ... -1, 0. Shared by every manager of the process,
// updated without synchronisation. Not exported.
#ifndef BucketCounter_h
#define BucketCounter_h

#include <cstdint>

extern std::uint16_t BucketCounter;

#endif
