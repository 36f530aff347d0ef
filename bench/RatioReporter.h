// RatioReporter: the console report with ratios, and the closing summary.
//
// Benchmarks are named "<operation>/<side>/<size>", side being "table",
// "baseline" or, for the calibration, "trip". Each run carries the counters
// "items" (operations per iteration), "allocs" (heap allocations per
// operation) and, for the table, "visited" (records visited per operation).
// Runs are reported as they finish, the baseline of an operation before its
// table run and the calibration of a size before everything of that size;
// to each the reporter adds "ns/op", "x_trip" (one operation in memory trips
// of that size) and, for table runs, "x_base" (table time over baseline time)
// and "x_floor" (time over records visited times one memory trip). At the end
// it prints every operation side by side and checks the performance targets.
// With --benchmark_repetitions, each benchmark's median is what counts.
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
  // The side-by-side table and the target checks.
  void PrintSummary(std::ostream& ioOut) const;

 private:
  struct Result {
    double _Ns = -1;
    double _Allocs = -1;
    double _Visited = -1;
  };
  struct Row {
    Result _Table;
    Result _Baseline;
  };
  typedef std::pair<std::string, std::size_t> Key;  // operation, size

  std::map<std::size_t, double> _TripNs;
  std::map<Key, Row> _Rows;
  std::vector<Key> _Order;
};

}  // namespace qelbench

#endif
