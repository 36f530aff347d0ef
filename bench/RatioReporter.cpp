// Ratios, the summary table and the target checks.
#include "RatioReporter.h"

#include <cstdio>
#include <cstdlib>

namespace qelbench {

namespace {

struct Name {
  std::string _Operation, _Side;
  std::size_t _Size = 0;
};

// "<operation>/<side>/<size>[/...]": anything after the size (options the
// library appends) is ignored.
bool ParseName(const std::string& iName, Name& oName) {
  const std::size_t a = iName.find('/');
  if (a == std::string::npos) return false;
  const std::size_t b = iName.find('/', a + 1);
  if (b == std::string::npos) return false;
  oName._Operation = iName.substr(0, a);
  oName._Side = iName.substr(a + 1, b - a - 1);
  oName._Size = std::strtoull(iName.c_str() + b + 1, nullptr, 10);
  return oName._Size > 0;
}

double CounterOr(const benchmark::BenchmarkReporter::Run& iRun, const char* iName,
                 double iDefault) {
  auto it = iRun.counters.find(iName);
  return it == iRun.counters.end() ? iDefault : static_cast<double>(it->second);
}

std::string Cell(double iValue, const char* iFormat) {
  if (iValue < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, iFormat, iValue);
  return text;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& iRuns) {
  std::vector<Run> runs(iRuns);
  for (Run& run : runs) {
    Name name;
    // With repetitions, the median stands for the benchmark (it comes after
    // the repetitions and replaces them); other aggregates are only shown.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median) ||
        run.iterations == 0 || !ParseName(run.run_name.function_name, name)) {
      continue;
    }
    const double items = CounterOr(run, "items", 1);
    const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / items;
    run.counters["ns/op"] = ns;
    if (name._Side == "trip") {
      _TripNs[name._Size] = ns;
      continue;
    }
    const Key key(name._Operation, name._Size);
    if (!_Rows.count(key)) _Order.push_back(key);
    Row& row = _Rows[key];
    Result& result = name._Side == "table" ? row._Table : row._Baseline;
    result._Ns = ns;
    result._Allocs = CounterOr(run, "allocs", -1);
    result._Visited = CounterOr(run, "visited", -1);
    auto trip = _TripNs.find(name._Size);
    if (trip != _TripNs.end() && trip->second > 0) run.counters["x_trip"] = ns / trip->second;
    if (&result == &row._Table) {
      if (row._Baseline._Ns > 0) run.counters["x_base"] = ns / row._Baseline._Ns;
      if (trip != _TripNs.end() && result._Visited > 0) {
        run.counters["x_floor"] = ns / (result._Visited * trip->second);
      }
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintSummary(std::ostream& ioOut) const {
  char line[256];
  ioOut << "\nSummary: table against baseline (ns per operation; x_base = table / baseline;\n"
           "x_floor = table / (records visited x one memory trip of that size))\n\n";
  std::snprintf(line, sizeof line, "%-20s %8s %10s %10s %7s %10s %10s %8s %8s %8s\n", "operation",
                "size", "table ns", "base ns", "x_base", "allocs/op", "base allc", "visited",
                "trip ns", "x_floor");
  ioOut << line;
  for (const Key& key : _Order) {
    const Row& row = _Rows.at(key);
    auto trip = _TripNs.find(key.second);
    const double tripNs = trip == _TripNs.end() ? -1 : trip->second;
    const double ratio =
        row._Table._Ns > 0 && row._Baseline._Ns > 0 ? row._Table._Ns / row._Baseline._Ns : -1;
    const double floor = row._Table._Visited > 0 && tripNs > 0
                             ? row._Table._Ns / (row._Table._Visited * tripNs)
                             : -1;
    std::snprintf(
        line, sizeof line, "%-20s %8zu %10s %10s %7s %10s %10s %8s %8s %8s\n", key.first.c_str(),
        key.second, Cell(row._Table._Ns, "%.1f").c_str(), Cell(row._Baseline._Ns, "%.1f").c_str(),
        Cell(ratio, "%.2f").c_str(), Cell(row._Table._Allocs, "%.4f").c_str(),
        Cell(row._Baseline._Allocs, "%.4f").c_str(), Cell(row._Table._Visited, "%.1f").c_str(),
        Cell(tripNs, "%.1f").c_str(), Cell(floor, "%.2f").c_str());
    ioOut << line;
  }

  ioOut << "\nTargets:\n";
  for (const Key& key : _Order) {
    const Row& row = _Rows.at(key);
    const std::string& op = key.first;
    const bool zeroAllocTarget = op.rfind("LocateHit", 0) == 0 || op.rfind("LocateMiss", 0) == 0 ||
                                 op.rfind("Remove", 0) == 0 || op.rfind("UpdateHisto", 0) == 0 ||
                                 op.rfind("GetHistoUuid", 0) == 0 ||
                                 op.rfind("HistoWalk", 0) == 0 || op == "AppendReuse";
    if (zeroAllocTarget && row._Table._Allocs >= 0) {
      std::snprintf(line, sizeof line, "  %-20s %8zu  no heap allocation   %-6s (%.4f per op)\n",
                    op.c_str(), key.second, row._Table._Allocs == 0 ? "holds" : "MISSES",
                    row._Table._Allocs);
      ioOut << line;
    }
    if (op == "AppendFresh" && row._Table._Allocs >= 0) {
      // One bucket is two blocks (the bucket and its record array) for every
      // 10000 records or part of them.
      const double buckets = static_cast<double>((key.second + 9999) / 10000);
      const double allowed = 2.0 * buckets / static_cast<double>(key.second);
      std::snprintf(line, sizeof line, "  %-20s %8zu  one bucket per 10^4  %-6s (%.6f per op)\n",
                    op.c_str(), key.second,
                    row._Table._Allocs <= allowed * 1.0001 ? "holds" : "MISSES",
                    row._Table._Allocs);
      ioOut << line;
    }
    if (op.rfind("LocateHit", 0) == 0 && key.second <= 10000 && row._Baseline._Ns > 0) {
      const double ratio = row._Table._Ns / row._Baseline._Ns;
      std::snprintf(line, sizeof line, "  %-20s %8zu  x_base <= 1.0        %-6s (%.2f)\n",
                    op.c_str(), key.second, ratio <= 1.0 ? "holds" : "MISSES", ratio);
      ioOut << line;
    }
    auto trip = _TripNs.find(key.second);
    if (op.rfind("Locate", 0) == 0 && key.second >= 100000 && row._Table._Visited > 0 &&
        trip != _TripNs.end()) {
      const double floor = row._Table._Ns / (row._Table._Visited * trip->second);
      std::snprintf(line, sizeof line, "  %-20s %8zu  x_floor <= 1.2       %-6s (%.2f)\n",
                    op.c_str(), key.second, floor <= 1.2 ? "holds" : "MISSES", floor);
      ioOut << line;
    }
  }
}

}  // namespace qelbench
