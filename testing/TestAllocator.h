// TestAllocator: the test programs' replacement of the global allocation
// functions, counting every block and failing chosen ones.
//
// A program that links QELTestOnly_Allocator has every form of the global
// operator new and delete replaced (plain, array, nothrow, nothrow array,
// over-aligned, sized) by malloc-based versions. It is meant for programs of
// their own: the sanitizers and memcheck bring allocators of their own, and
// such programs are left out of those runs.
//
// Built with QEL_TEST_ALLOCATOR_NOTHROW_ONLY (QELTestOnly_NothrowFaults), it
// replaces the two nothrow forms alone, and takes every block they give from
// the ordinary throwing forms: fit for sanitized and memcheck runs (the
// fuzzer), where the checker's allocator must keep every block. Counts and
// failures then concern the nothrow forms only, and Live() stays 0.
//
// What it keeps, from the program's start:
//   - Allocations(): every block handed out or refused, per form and in all;
//   - Live(): blocks handed out and not yet given back (a leak check takes it
//     before and after and compares);
//   - while armed, allocations of the chosen forms are numbered from 1 and
//     the Nth fails: once, or the Nth and every later one. A failing throwing
//     form throws std::bad_alloc; a failing nothrow form gives null.
//
// Reach: on ELF platforms the shared libraries bind to the program's
// definitions, so the table's and the framework's allocations are all seen.
// On Windows each DLL has its own allocation functions: the table's are seen
// when the program links its static variant, and the framework DLL's because
// the framework hands its allocations to the program's (its allocation
// route, which this library sets at start-up).
//
// Thread rules: counts are atomic (relaxed) and may be read from any thread;
// Arm and Disarm belong to one thread, with no other thread allocating.
#ifndef TestAllocator_h
#define TestAllocator_h

#include <cstdint>

namespace TestAllocator {

// The forms of the allocation functions, as bits of a mask.
enum Form : unsigned {
  kPlain = 1u << 0,         // operator new(size)
  kArray = 1u << 1,         // operator new[](size)
  kNothrow = 1u << 2,       // operator new(size, nothrow)
  kNothrowArray = 1u << 3,  // operator new[](size, nothrow)
  kAligned = 1u << 4,       // every std::align_val_t form
  kAllForms = (1u << 5) - 1,
};

// Allocations attempted since the program started: of the forms in iForms.
std::uint64_t Allocations(unsigned iForms = kAllForms);
// Blocks alive now.
long Live();

// Numbers the allocations of the forms in iForms from now; the iNth fails,
// and with iEveryAfter so does every later one, until Disarm.
void Arm(long iNth, bool iEveryAfter, unsigned iForms = kAllForms);
void Disarm();
// Allocations numbered and failures injected since the last Arm.
long Attempts();
long Failures();

}  // namespace TestAllocator

// Allocations made by iWork, of every form.
template <class Work>
long AllocationsOf(Work iWork) {
  const std::uint64_t before = TestAllocator::Allocations();
  iWork();
  return static_cast<long>(TestAllocator::Allocations() - before);
}

#endif
