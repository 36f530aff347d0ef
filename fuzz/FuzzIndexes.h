// Whether the fuzzed tables keep their indexes beside the chains from their
// first bucket on (the inspector's test-only switch). The fuzzer alternates:
// its first table with them, the next without, and so on; the corpus replay
// can force either way (TableFuzzReplay --indexes=on|off), so that CTest
// replays the corpus both ways against the same model.
#ifndef FuzzIndexes_h
#define FuzzIndexes_h

enum class Indexes { kOff, kOn, kAlternate };

extern Indexes gIndexes;

#endif
