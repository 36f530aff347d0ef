// TableStats: the shape of one table, for the engineer who wonders why it is
// slow or how it grew.
//
// MeasureTable reads the buckets, both chain indexes and the free list
// through the inspector and changes nothing. Chain lengths are taken over
// every chain of an index, empty ones included; the median is the lower one
// (the 5000th of 10000 lengths in increasing order). A history group is the
// set of live records whose stored history keys are equal octet for octet.
// The predicted visits assume the layout stays as it is:
//   - a UUID lookup of a key in the table visits, on average over the live
//     records, its position in its chain (sum of L(L+1)/2 over chains, over
//     the live records);
//   - a UUID lookup of a key not in the table, hashing to any chain alike,
//     visits the whole of one chain (the mean chain length);
//   - a history walk run to its end visits every record of its group's
//     chain, the group's and the others'; averaged over the groups.
//
// Cost: one pass over every record of every bucket and one over each chain,
// plus sorting the history keys of each history chain; no allocation per
// record besides that. A table whose links are corrupt is measured all the
// same: a walk stops at a link that is no record of the table, or after as
// many steps as the table has records (a cycle), and says so.
#ifndef TableStats_h
#define TableStats_h

#include <string>
#include <vector>

#include "QELPDMTOSManager.h"

struct ChainShape {
  long long chains_ = 0;   // chains in the index
  long long used_ = 0;     // chains holding at least one record
  long long _Records = 0;  // records met along all chains
  long long min_ = 0, median_ = 0, max_ = 0;
  long long sumOfPositions_ = 0;  // sum over chains of L(L+1)/2
  // Chains by length: 0, 1, 2, 3-4, 5-8, 9-16, ... (bin k > 0 holds lengths
  // 2^(k-2)+1 .. 2^(k-1)); up to the bin of the longest chain.
  std::vector<long long> histogram_;
  long long broken_ = 0;  // chains cut short (a cycle or a link out of the table)
};

struct TableStats {
  int buckets_ = 0;
  long long capacity_ = 0;  // records in all buckets
  long long live_ = 0, free_ = 0;
  long long freeListed_ = 0;  // records on the free list
  bool freeListBroken_ = false;
  ChainShape _Uuid, histo_;
  long long groups_ = 0, largestGroup_ = 0;
  _SEQUENCE_octet largestGroupKey_;  // of one of the largest groups
  long long walkVisits_ = 0;         // sum over groups of their chain's length
};

TableStats MeasureTable(const QELPDMTOSManager& iTable);

// The result line's text and the detail lines of the stats command.
std::string StatsSummary(const TableStats& iStats);
std::vector<std::string> StatsLines(const TableStats& iStats);

#endif
