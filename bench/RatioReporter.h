// RatioReporter: the console report, the closing summary with each peer's
// ratio, the target checks, and the summary as CSV.
//
// Benchmarks are named "<operation>/<side>/<size>/rep:<r>": side "table" (the
// table of objects in session); "boost" and "absl", the plain flat maps,
// which run the lookups; "gboost" and "gabsl", the grouped flat maps, which
// run the removals, walks and filling (FlatTable.h); "std", "intrusive" and
// "typical", the reference peers (MapTable.h, IntrusiveTable.h); or "trip"
// for the memory-trip calibration. Lookup rows end in ".warm" or ".cold".
// Each run carries the counters "items" (operations per iteration), "allocs"
// (heap allocations per operation), for the table "visited" (places of its
// memory an operation touches) and, when filling, "long_keys" (stored keys
// per record too long for a sequence's inline room, each a heap block).
// Every benchmark runs several times, interleaved with the others of its
// size; the reporter adds "ns/op" to each run as it finishes and keeps every
// sample. The summary takes medians: for each operation and size, the
// table's time, its spread over the repetitions ((max - min) / median), the
// two flat maps' times and x_flat, the table over the better of them; the
// reference peers' times and ratios; the table's allocations, the places
// visited, the median memory trip of that size and x_floor (table time over
// places visited times one trip); then, per size, geometric means of x_flat
// over the warm and the cold lookups, the heap octets per record of each
// fill (SetHeap), and the targets.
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
  // Heap octets per record each side's fill added, by size and side.
  void SetHeap(const std::map<std::pair<std::size_t, std::string>, double>& iHeap) {
    heap_ = iHeap;
  }
  // The side-by-side table, the geometric means and the target checks.
  void PrintSummary(std::ostream& ioOut) const;
  // One line per operation, size and side with the medians and the calls one
  // repetition made; then, per size and side, the lookups' geometric mean
  // ("Locate.geomean.warm", ".cold") with its floor; then each fill's heap
  // octets per record ("Heap", in the ns column); then the targets
  // ("Target": the check in the side column, value and limit in the ns and
  // ratio columns, 1 or 0 for holds or not in the allocations column).
  void WriteCsv(std::ostream& ioOut) const;

 private:
  struct Samples {
    std::vector<double> ns_;
    double allocs_ = -1;  // the largest seen
    double visited_ = -1;
    double longKeys_ = -1;  // stored keys per record that need a heap block
    double calls_ = 0;      // operations one repetition measured
  };
  typedef std::pair<std::string, std::size_t> Key;  // operation, size
  // A target check: what it checks, at what size (0: none), the value found,
  // the limit, whether it holds, and the figures as printed.
  struct Target {
    std::string what_;
    std::size_t size_;
    double value_, limit_;
    bool holds_;
    std::string detail_;
  };

  double TripNs(std::size_t iSize) const;
  // Median time of one side, -1 when it did not run.
  double Ns(const Key& iKey, const std::string& iSide) const;
  const Samples* Find(const Key& iKey, const std::string& iSide) const;
  // The better (faster) of the two flat maps for an operation: the plain
  // ones for lookups, the grouped ones otherwise; -1 when neither ran.
  double FlatNs(const Key& iKey) const;
  // Every target, in the summary's order.
  std::vector<Target> Targets() const;
  // Geometric mean over the lookups of one size whose operation starts with
  // iPrefix and ends with iSuffix, of table / peer (peer "flat": the better
  // flat map; an empty peer: the table's time; "floor": visited x trip).
  double GeoMean(std::size_t iSize, const std::string& iPeer, const std::string& iPrefix,
                 const std::string& iSuffix = "") const;

  std::map<std::size_t, std::vector<double>> tripNs_;
  std::map<Key, std::map<std::string, Samples>> rows_;
  std::vector<Key> order_;
  std::map<std::pair<std::size_t, std::string>, double> heap_;
};

}  // namespace qelbench

#endif
