// RatioReporter: the console report, the closing summary with each peer's
// ratio, and the summary as CSV.
//
// Benchmarks are named "<operation>/<side>/<size>/rep:<r>": side "table" (the
// table of objects in session), "std", "absl", "intrusive" (its peers written
// with care) or "typical" (the peer as a typical user writes it), or "trip"
// for the memory-trip calibration. Each run carries the counters
// "items" (operations per iteration), "allocs" (heap allocations per
// operation), for the table "visited" (places of its memory an operation
// touches: a chain's head and records, or the indexes' slot and record) and,
// when filling, "long_keys" (stored keys per record too long for a sequence's
// inline room, each a heap block).
// Every benchmark runs several times, interleaved with the others of its
// size; the reporter adds "ns/op" to each run as it finishes and keeps every
// sample. The summary takes medians: for each operation and size, the
// table's time, its spread over the repetitions ((max - min) / median), each
// peer's time and the ratio table / peer, the table's allocations, the
// places visited, the median memory trip of that size and x_floor (table
// time over places visited times one trip); then, per size, the geometric
// mean of each ratio over the lookups with the table's own times, and the
// performance targets.
#ifndef RatioReporter_h
#define RatioReporter_h

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qelbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& iRuns) override;
  // The side-by-side table, the geometric means and the target checks.
  void PrintSummary(std::ostream& ioOut) const;
  // One line per operation, size and side with the medians; then, per size
  // and side, the lookups' geometric mean ("Locate.geomean") with its floor.
  void WriteCsv(std::ostream& ioOut) const;

 private:
  struct Samples {
    std::vector<double> ns_;
    double allocs_ = -1;  // the largest seen
    double visited_ = -1;
    double longKeys_ = -1;  // stored keys per record that need a heap block
  };
  typedef std::pair<std::string, std::size_t> Key;  // operation, size

  double TripNs(std::size_t iSize) const;
  // Median time of one side, -1 when it did not run.
  double Ns(const Key& iKey, const std::string& iSide) const;
  const Samples* Find(const Key& iKey, const std::string& iSide) const;
  // Geometric mean over the lookups of one size of table / peer (or, with an
  // empty peer, of the table's time; with "floor", of visited x trip).
  double GeoMean(std::size_t iSize, const std::string& iPeer, const std::string& iPrefix) const;

  std::map<std::size_t, std::vector<double>> tripNs_;
  std::map<Key, std::map<std::string, Samples>> rows_;
  std::vector<Key> order_;
};

}  // namespace qelbench

#endif
