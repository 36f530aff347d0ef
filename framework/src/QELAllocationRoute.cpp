/*
 * On Windows, serves the global new and delete operators from the installed route, or from malloc
 * and free when none is set; elsewhere it only stores the route pointer. The operators all end in
 * Allocate, AllocateOrThrow or Free, and each of these reads the pointer afresh. A block therefore
 * goes to the route set when it is freed, not to the one that allocated it.
 */
#include "QELAllocationRoute.h"

#include <cstdlib>
#include <new>

namespace {

const QELAllocationRoute* gRoute = nullptr;

}  // namespace

// Keeps the pointer, not a copy, so the route must live as long as it is installed.
void QELSetAllocationRoute(const QELAllocationRoute* iRoute) { gRoute = iRoute; }

#if defined(_WIN32)
namespace {

void* Allocate(std::size_t iSize, bool iArray, bool iNothrow) noexcept {
  if (gRoute) return gRoute->_Allocate(iSize, iArray, iNothrow);
  // malloc(0) may return null, which would read as a failure, so an empty request asks for one
  // octet.
  return std::malloc(iSize ? iSize : 1);
}

void* AllocateOrThrow(std::size_t iSize, bool iArray) {
  if (gRoute) {
    // With a route, a null result throws at once and the new-handler is not asked.
    if (void* p = gRoute->_Allocate(iSize, iArray, false)) return p;
    throw std::bad_alloc();
  }
  // As the runtime's own: the new-handler is given its chance to free memory.
  for (;;) {
    if (void* p = std::malloc(iSize ? iSize : 1)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Free(void* iBlock) noexcept {
  if (!iBlock) return;
  if (gRoute) {
    gRoute->_Free(iBlock);
  } else {
    std::free(iBlock);
  }
}

}  // namespace

// The DLL's own allocation functions (the over-aligned forms stay the
// runtime's: the framework makes no such allocation).
void* operator new(std::size_t iSize) { return AllocateOrThrow(iSize, false); }
void* operator new[](std::size_t iSize) { return AllocateOrThrow(iSize, true); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  return Allocate(iSize, false, true);
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  return Allocate(iSize, true, true);
}
void operator delete(void* iBlock) noexcept { Free(iBlock); }
void operator delete[](void* iBlock) noexcept { Free(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { Free(iBlock); }
void operator delete[](void* iBlock, std::size_t) noexcept { Free(iBlock); }
void operator delete(void* iBlock, const std::nothrow_t&) noexcept { Free(iBlock); }
void operator delete[](void* iBlock, const std::nothrow_t&) noexcept { Free(iBlock); }
#endif
