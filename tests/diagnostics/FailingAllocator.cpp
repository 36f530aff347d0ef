/*
 * Replaces the global operator new and delete with versions over malloc, aligned_alloc and free
 * that can be made to fail on request. Every new form goes through Allocate or AllocateAligned,
 * which ask ShouldFail first, so plain, array, nothrow and aligned requests share one numbering.
 * Every delete form ends in Free, which lowers the live count those two raise. The state is plain
 * globals without locking.
 */
#include "FailingAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant initializers, so the state is already valid for allocations made by static
// constructors.
bool gArmed = false;
bool gEveryAfter = false;
long gNth = 0;
long gAttempts = 0;
long gFailures = 0;
long gLive = 0;

bool ShouldFail() {
  // Unarmed requests are not numbered, so the counts stay readable after Disarm.
  if (!gArmed) return false;
  ++gAttempts;
  // With gNth 3, attempts 1 and 2 pass and 3 fails; 4 passes unless gEveryAfter is set.
  if (gAttempts == gNth || (gEveryAfter && gAttempts > gNth)) {
    ++gFailures;
    return true;
  }
  return false;
}

void* Allocate(std::size_t iSize) noexcept {
  if (ShouldFail()) return nullptr;
  // malloc(0) may return null, which the throwing forms would turn into bad_alloc.
  void* p = std::malloc(iSize ? iSize : 1);
  if (p) ++gLive;
  return p;
}

void* AllocateAligned(std::size_t iSize, std::align_val_t iAlign) noexcept {
  if (ShouldFail()) return nullptr;
  // For example, 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
  const std::size_t align = static_cast<std::size_t>(iAlign);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t size = ((iSize ? iSize : 1) + align - 1) / align * align;
  void* p = std::aligned_alloc(align, size);
  if (p) ++gLive;
  return p;
}

void Free(void* iPointer) noexcept {
  // Deleting null is legal and must not lower the count.
  if (!iPointer) return;
  --gLive;
  std::free(iPointer);
}

}  // namespace

namespace FailingAllocator {

void Arm(long iNth, bool iEveryAfter) {
  gNth = iNth;
  gEveryAfter = iEveryAfter;
  // gLive is not reset, as blocks from before Arm may be freed later.
  gAttempts = 0;
  gFailures = 0;
  gArmed = true;
}
void Disarm() { gArmed = false; }
long Attempts() { return gAttempts; }
long Failures() { return gFailures; }
long Live() { return gLive; }

}  // namespace FailingAllocator

// ---- The replaced allocation functions ---------------------------------------

void* operator new(std::size_t iSize) {
  // Injected and real failures both arrive here as null; no new-handler is called.
  if (void* p = Allocate(iSize)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t iSize) {
  if (void* p = Allocate(iSize)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept { return Allocate(iSize); }
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept { return Allocate(iSize); }
void* operator new(std::size_t iSize, std::align_val_t iAlign) {
  if (void* p = AllocateAligned(iSize, iAlign)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t iSize, std::align_val_t iAlign) {
  if (void* p = AllocateAligned(iSize, iAlign)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t iSize, std::align_val_t iAlign, const std::nothrow_t&) noexcept {
  return AllocateAligned(iSize, iAlign);
}
void* operator new[](std::size_t iSize, std::align_val_t iAlign, const std::nothrow_t&) noexcept {
  return AllocateAligned(iSize, iAlign);
}

void operator delete(void* iPointer) noexcept { Free(iPointer); }
void operator delete[](void* iPointer) noexcept { Free(iPointer); }
// free needs neither size nor alignment, so both are ignored.
void operator delete(void* iPointer, std::size_t) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, std::size_t) noexcept { Free(iPointer); }
void operator delete(void* iPointer, const std::nothrow_t&) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, const std::nothrow_t&) noexcept { Free(iPointer); }
void operator delete(void* iPointer, std::align_val_t) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, std::align_val_t) noexcept { Free(iPointer); }
void operator delete(void* iPointer, std::size_t, std::align_val_t) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, std::size_t, std::align_val_t) noexcept { Free(iPointer); }
void operator delete(void* iPointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(iPointer);
}
void operator delete[](void* iPointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(iPointer);
}
