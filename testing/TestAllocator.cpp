#include "TestAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "QELAllocationRoute.h"

namespace {

// Slot of each form in the per-form counts.
enum Slot { kPlainSlot, kArraySlot, kNothrowSlot, kNothrowArraySlot, kAlignedSlot, kSlots };

// Initialised by constant expressions only, so that the counts are ready for
// the first allocation of any static initialiser, whatever the link order.
std::atomic<std::uint64_t> gAllocations[kSlots] = {{0}, {0}, {0}, {0}, {0}};
std::atomic<long> gLive{0};

std::atomic<bool> gArmed{false};
bool gEveryAfter = false;
unsigned gArmedForms = 0;
long gNth = 0;
std::atomic<long> gAttempts{0};
std::atomic<long> gFailures{0};

// Counts one allocation of iSlot; true when it is to fail.
bool Refuses(Slot iSlot) noexcept {
  gAllocations[iSlot].fetch_add(1, std::memory_order_relaxed);
  if (!gArmed.load(std::memory_order_relaxed) || !(gArmedForms & (1u << iSlot))) return false;
  const long n = gAttempts.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == gNth || (gEveryAfter && n > gNth)) {
    gFailures.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

#if !defined(QEL_TEST_ALLOCATOR_NOTHROW_ONLY)
void* Allocate(std::size_t iSize, Slot iSlot) noexcept {
  if (Refuses(iSlot)) return nullptr;
  void* p = std::malloc(iSize ? iSize : 1);
  if (p) gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* AllocateOrThrow(std::size_t iSize, Slot iSlot) {
  if (void* p = Allocate(iSize, iSlot)) return p;
  throw std::bad_alloc();
}

void Free(void* iBlock) noexcept {
  if (!iBlock) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
  std::free(iBlock);
}

// The platform's aligned allocation: mingw's C runtime has no aligned_alloc,
// and its aligned blocks must go back through _aligned_free.
void* AllocateAligned(std::size_t iSize, std::align_val_t iAlign) noexcept {
  if (Refuses(kAlignedSlot)) return nullptr;
  const std::size_t align = static_cast<std::size_t>(iAlign);
#if defined(_WIN32)
  void* p = _aligned_malloc(iSize ? iSize : 1, align);
#else
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t size = ((iSize ? iSize : 1) + align - 1) / align * align;
  void* p = std::aligned_alloc(align, size);
#endif
  if (p) gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* AllocateAlignedOrThrow(std::size_t iSize, std::align_val_t iAlign) {
  if (void* p = AllocateAligned(iSize, iAlign)) return p;
  throw std::bad_alloc();
}

void FreeAligned(void* iBlock) noexcept {
  if (!iBlock) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
#if defined(_WIN32)
  _aligned_free(iBlock);
#else
  std::free(iBlock);
#endif
}

#if defined(_WIN32)
// The framework DLL's allocations come here too (see QELAllocationRoute.h).
// Elsewhere they reach the replacements below directly, and this file keeps
// no dynamic initialiser: the counts are usable from the first allocation of
// any other file's static initialisers.
void* RoutedAllocate(std::size_t iSize, bool iArray, bool iNothrow) {
  const Slot slot =
      iNothrow ? (iArray ? kNothrowArraySlot : kNothrowSlot) : (iArray ? kArraySlot : kPlainSlot);
  return Allocate(iSize, slot);
}

const QELAllocationRoute kRoute = {&RoutedAllocate, &Free};

// Set before main: the framework's first blocks, allocated at its own
// start-up, are freed through the route without harm (same heap).
struct RouteSetter {
  RouteSetter() { QELSetAllocationRoute(&kRoute); }
} gRouteSetter;
#endif
#endif  // !QEL_TEST_ALLOCATOR_NOTHROW_ONLY

}  // namespace

namespace TestAllocator {

std::uint64_t Allocations(unsigned iForms) {
  std::uint64_t total = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (iForms & (1u << s)) total += gAllocations[s].load(std::memory_order_relaxed);
  }
  return total;
}

long Live() { return gLive.load(std::memory_order_relaxed); }

void Arm(long iNth, bool iEveryAfter, unsigned iForms) {
  gNth = iNth;
  gEveryAfter = iEveryAfter;
  gArmedForms = iForms;
  gAttempts = 0;
  gFailures = 0;
  gArmed = true;
}

void Disarm() { gArmed = false; }
long Attempts() { return gAttempts.load(std::memory_order_relaxed); }
long Failures() { return gFailures.load(std::memory_order_relaxed); }

}  // namespace TestAllocator

// ---- The replaced allocation functions ---------------------------------------

#if defined(QEL_TEST_ALLOCATOR_NOTHROW_ONLY)
// Only the nothrow forms, each block taken from the ordinary throwing form:
// a sanitizer's allocator keeps every block and checks its matching delete.
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  if (Refuses(kNothrowSlot)) return nullptr;
  try {
    return ::operator new(iSize);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  if (Refuses(kNothrowArraySlot)) return nullptr;
  try {
    return ::operator new[](iSize);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
#else

void* operator new(std::size_t iSize) { return AllocateOrThrow(iSize, kPlainSlot); }
void* operator new[](std::size_t iSize) { return AllocateOrThrow(iSize, kArraySlot); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  return Allocate(iSize, kNothrowSlot);
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  return Allocate(iSize, kNothrowArraySlot);
}
void* operator new(std::size_t iSize, std::align_val_t iAlign) {
  return AllocateAlignedOrThrow(iSize, iAlign);
}
void* operator new[](std::size_t iSize, std::align_val_t iAlign) {
  return AllocateAlignedOrThrow(iSize, iAlign);
}
void* operator new(std::size_t iSize, std::align_val_t iAlign, const std::nothrow_t&) noexcept {
  return AllocateAligned(iSize, iAlign);
}
void* operator new[](std::size_t iSize, std::align_val_t iAlign, const std::nothrow_t&) noexcept {
  return AllocateAligned(iSize, iAlign);
}

void operator delete(void* iBlock) noexcept { Free(iBlock); }
void operator delete[](void* iBlock) noexcept { Free(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { Free(iBlock); }
void operator delete[](void* iBlock, std::size_t) noexcept { Free(iBlock); }
void operator delete(void* iBlock, const std::nothrow_t&) noexcept { Free(iBlock); }
void operator delete[](void* iBlock, const std::nothrow_t&) noexcept { Free(iBlock); }
void operator delete(void* iBlock, std::align_val_t) noexcept { FreeAligned(iBlock); }
void operator delete[](void* iBlock, std::align_val_t) noexcept { FreeAligned(iBlock); }
void operator delete(void* iBlock, std::size_t, std::align_val_t) noexcept { FreeAligned(iBlock); }
void operator delete[](void* iBlock, std::size_t, std::align_val_t) noexcept {
  FreeAligned(iBlock);
}
void operator delete(void* iBlock, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(iBlock);
}
void operator delete[](void* iBlock, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(iBlock);
}
#endif  // QEL_TEST_ALLOCATOR_NOTHROW_ONLY
