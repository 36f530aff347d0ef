#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
bool gCounting = false;
long gAllocations = 0;
}  // namespace

void StartCountingAllocations() {
  gAllocations = 0;
  gCounting = true;
}

long StopCountingAllocations() {
  gCounting = false;
  return gAllocations;
}

void* operator new(std::size_t iSize) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(iSize ? iSize : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  if (gCounting) ++gAllocations;
  return std::malloc(iSize ? iSize : 1);
}
// The array forms and the nothrow forms are replaced too: a sanitizer's own
// allocator would otherwise serve them and see our free as a mismatch.
void* operator new[](std::size_t iSize) { return operator new(iSize); }
void* operator new[](std::size_t iSize, const std::nothrow_t& iTag) noexcept {
  return operator new(iSize, iTag);
}
void operator delete(void* iPointer) noexcept { std::free(iPointer); }
void operator delete(void* iPointer, std::size_t) noexcept { std::free(iPointer); }
void operator delete(void* iPointer, const std::nothrow_t&) noexcept { std::free(iPointer); }
void operator delete[](void* iPointer) noexcept { std::free(iPointer); }
void operator delete[](void* iPointer, std::size_t) noexcept { std::free(iPointer); }
void operator delete[](void* iPointer, const std::nothrow_t&) noexcept { std::free(iPointer); }
