// Counts calls of the global operator new between Start and Stop.
//
// A program that links the QELTestOnly_AllocationCounter objects has the global
// operator new and delete replaced by malloc-based versions that count while
// counting is on. The replacements sit in a file of their own so that no
// caller's code is inlined together with them. One thread only.
#ifndef AllocationCounter_h
#define AllocationCounter_h

void StartCountingAllocations();
// Allocations since StartCountingAllocations; counting stops.
long StopCountingAllocations();

// Allocations made by iWork.
template <class Work>
long AllocationsOf(Work iWork) {
  StartCountingAllocations();
  iWork();
  return StopCountingAllocations();
}

#endif
