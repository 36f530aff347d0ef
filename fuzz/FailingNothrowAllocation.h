// Failures of the nothrow allocation forms, on demand, for the fuzzer.
//
// The program that links FailingNothrowAllocation.cpp has the nothrow forms
// of the global operator new and new[] replaced: while armed, they count
// calls from 1 and give null for the Nth. Every allocation, failing or not,
// still comes from the ordinary throwing forms, so a sanitizer's allocator
// stays in charge of every block and of its matching delete. The throwing
// forms are not replaced: the framework's copy fault makes those fail.
// One thread only.
#ifndef FailingNothrowAllocation_h
#define FailingNothrowAllocation_h

namespace tablefuzz {

// The iNth nothrow allocation from now gives null (0 disarms).
void FailNothrowAllocation(int iNth);
// Nothrow allocations that failed since the fault was last armed.
int NothrowFailures();

}  // namespace tablefuzz

#endif
