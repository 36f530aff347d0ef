// Counts calls of the global operator new between Start and Stop.
//
// The program that links AllocationCounter.cpp replaces the global operator
// new and delete with malloc-based versions that count while counting is on.
// The replacements sit in a file of their own so that no caller's code is
// inlined together with them. One thread only.
#ifndef AllocationCounter_h
#define AllocationCounter_h

void StartCountingAllocations();
// Allocations since StartCountingAllocations; counting stops.
long StopCountingAllocations();

#endif
