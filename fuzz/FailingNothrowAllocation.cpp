/*
 * Both nothrow operators draw on one countdown, and the call that brings it to zero returns null.
 */
#include "FailingNothrowAllocation.h"

#include <cstddef>
#include <new>

namespace {

int gCountdown = 0;
int gFailures = 0;

bool Fails() {
  // Armed with 2, the first call leaves 1, the second fails at 0 and later ones pass.
  if (gCountdown <= 0 || --gCountdown > 0) return false;
  ++gFailures;
  return true;
}

}  // namespace

namespace tablefuzz {

void FailNothrowAllocation(int iNth) {
  gCountdown = iNth > 0 ? iNth : 0;
  // Disarming keeps the count readable.
  if (iNth > 0) gFailures = 0;
}

int NothrowFailures() { return gFailures; }

}  // namespace tablefuzz

void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  if (Fails()) return nullptr;
  // A bad_alloc escaping this noexcept function would terminate the program.
  try {
    return ::operator new(iSize);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  if (Fails()) return nullptr;
  try {
    return ::operator new[](iSize);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
