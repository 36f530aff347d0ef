// The program's replacements of the global allocation functions.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts calls to the operator new forms replaced below and serves their memory from malloc.
// Throwing forms go through AllocateOrThrow, nothrow forms straight to Allocate; the deletes pass
// blocks to free and leave the counter alone, so it tells allocations made, not blocks still live.
std::atomic<std::uint64_t> gAllocations{0};

void* Allocate(std::size_t iSize) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which AllocateOrThrow would take for exhausted memory, so a
  // zero-size request asks for one octet.
  return std::malloc(iSize ? iSize : 1);
}

void* AllocateOrThrow(std::size_t iSize) {
  void* p = Allocate(iSize);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace qelbench {
std::uint64_t AllocationCount() { return gAllocations.load(std::memory_order_relaxed); }
}  // namespace qelbench

void* operator new(std::size_t iSize) { return AllocateOrThrow(iSize); }
void* operator new[](std::size_t iSize) { return AllocateOrThrow(iSize); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept { return Allocate(iSize); }
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept { return Allocate(iSize); }
void operator delete(void* iPtr) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr) noexcept { std::free(iPtr); }
void operator delete(void* iPtr, std::size_t) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr, std::size_t) noexcept { std::free(iPtr); }
void operator delete(void* iPtr, const std::nothrow_t&) noexcept { std::free(iPtr); }
void operator delete[](void* iPtr, const std::nothrow_t&) noexcept { std::free(iPtr); }
