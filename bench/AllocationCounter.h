// AllocationCounter: counts every heap allocation the benchmark program makes.
//
// The program replaces the global allocation functions (plain and nothrow,
// single objects and arrays) with ones that count and forward to malloc. On
// ELF platforms the shared libraries bind to the program's definitions, so
// allocations made inside the table and the framework are counted too; on
// Windows each DLL keeps its own runtime's functions and only the program's
// own allocations are seen. Over-aligned allocations are not counted: nothing
// measured here makes one.
//
// Thread rules: the counter is atomic (relaxed); the benchmarks run on one
// thread.
#ifndef AllocationCounter_h
#define AllocationCounter_h

#include <cstdint>

namespace qelbench {

// Allocations made since the program started.
std::uint64_t AllocationCount();

}  // namespace qelbench

#endif
