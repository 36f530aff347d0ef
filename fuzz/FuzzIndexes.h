// Whether the fuzzed tables keep their indexes beside the chains as a table
// does by itself (from its first bucket on), or answer from their chains
// alone, the slot tables never built (the inspector's test-only switch,
// kChainsAlone). The fuzzer alternates: its first table with them, the next
// with the chains alone, and so on; the corpus replay can force either way
// (TableFuzzReplay --indexes=on|off), so that CTest replays the corpus both
// ways against the same model.
#ifndef FuzzIndexes_h
#define FuzzIndexes_h

enum class Indexes { kOff, kOn, kAlternate };

extern Indexes gIndexes;

#endif
