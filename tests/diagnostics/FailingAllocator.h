// A global allocator that can fail on demand, and counts what is alive.
//
// The program that links FailingAllocator.cpp has every form of the global
// allocation functions replaced (plain, array, nothrow, aligned, and the
// sized deletes) by malloc-based versions. While armed, allocations are
// numbered from 1 and the Nth fails: once, or the Nth and every one after it.
// A failing throwing form throws std::bad_alloc; a failing nothrow form gives
// null. Live() counts blocks allocated and not yet freed, whether armed or
// not. One thread only; not for sanitizer builds, whose allocator must stay
// in charge.
#ifndef FailingAllocator_h
#define FailingAllocator_h

namespace FailingAllocator {

// Numbers allocations from now; the iNth fails, and with iEveryAfter so does
// every later one, until Disarm.
void Arm(long iNth, bool iEveryAfter);
void Disarm();
// Allocations attempted and failures injected since the last Arm.
long Attempts();
long Failures();
// Blocks alive now.
long Live();

}  // namespace FailingAllocator

#endif
