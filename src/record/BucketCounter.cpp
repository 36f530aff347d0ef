#include "record/BucketCounter.h"

// Constant-initialised: no dynamic initialiser of its own.
std::uint16_t BucketCounter = 0;
