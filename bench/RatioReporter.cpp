// Medians, ratios, the summary table, the target checks and the CSV.
#include "RatioReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "QELPDMTOSRecord.h"

namespace qelbench {

namespace {

const char* const kPeers[] = {"std", "absl", "intrusive", "typical"};

struct Name {
  std::string operation_, side_;
  std::size_t _Size = 0;
};

// "<operation>/<side>/<size>[/...]": anything after the size (the repetition,
// options the library appends) is ignored.
bool ParseName(const std::string& iName, Name& oName) {
  const std::size_t a = iName.find('/');
  if (a == std::string::npos) return false;
  const std::size_t b = iName.find('/', a + 1);
  if (b == std::string::npos) return false;
  oName.operation_ = iName.substr(0, a);
  oName.side_ = iName.substr(a + 1, b - a - 1);
  oName._Size = std::strtoull(iName.c_str() + b + 1, nullptr, 10);
  return oName._Size > 0;
}

double CounterOr(const benchmark::BenchmarkReporter::Run& iRun, const char* iName,
                 double iDefault) {
  auto it = iRun.counters.find(iName);
  return it == iRun.counters.end() ? iDefault : static_cast<double>(it->second);
}

double Median(std::vector<double> iValues) {
  if (iValues.empty()) return -1;
  std::sort(iValues.begin(), iValues.end());
  const std::size_t n = iValues.size();
  return n % 2 ? iValues[n / 2] : (iValues[n / 2 - 1] + iValues[n / 2]) / 2;
}

std::string Cell(double iValue, const char* iFormat) {
  if (iValue < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, iFormat, iValue);
  return text;
}

bool StartsWith(const std::string& iText, const char* iPrefix) {
  return iText.rfind(iPrefix, 0) == 0;
}

// The blocks filling an empty table with iRecords records allocates, long
// stored keys aside, by the table's rule (docs/design.md, "Indexes beside the
// chains", "Allocation", "A miss filter for one bucket"): every bucket of
// 10000 records is two blocks, the bucket and its record array. The first
// bucket adds the miss filter's block (freed at the second). When the second
// bucket is added, the indexes
// are built: the Acceleration, the directory's two arrays (room for 16
// buckets), the UUID index's slots, a link array for each bucket, the group
// index's slots. Every later bucket adds its link array; the directory's two
// arrays again when the buckets outgrow it (doubled: 17, 33, 65 ... buckets);
// and both slot tables again when the records the buckets hold pass 70 % of
// their slots (grown to 45 %).
double FillAllocations(std::size_t iRecords) {
  const std::uint64_t kBucketRecords = 10000;
  const std::uint64_t kIndexesFrom = 2;
  const std::uint64_t kMaxLoadPercent = 70, kGrownLoadPercent = 45;
  const std::uint64_t buckets = (iRecords + kBucketRecords - 1) / kBucketRecords;
  std::uint64_t blocks = 0, directory = 0, slots = 0;
  for (std::uint64_t b = 1; b <= buckets; ++b) {
    blocks += 2;
    if (b == 1) blocks += 1;  // the miss filter
    if (b < kIndexesFrom) continue;
    const std::uint64_t held = b * kBucketRecords;
    if (b == kIndexesFrom) {
      directory = 16;
      slots = held * 100 / kGrownLoadPercent + 1;
      blocks += 1 + 2 + 1 + b + 1;
      continue;
    }
    blocks += 1;
    if (b > directory) {
      directory *= 2;
      blocks += 2;
    }
    if (held * 100 > slots * kMaxLoadPercent) {
      slots = held * 100 / kGrownLoadPercent + 1;
      blocks += 2;
    }
  }
  return static_cast<double>(blocks);
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& iRuns) {
  std::vector<Run> runs(iRuns);
  for (Run& run : runs) {
    Name name;
    if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0 ||
        !ParseName(run.run_name.function_name, name)) {
      continue;
    }
    const double items = CounterOr(run, "items", 1);
    const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / items;
    run.counters["ns/op"] = ns;
    if (name.side_ == "trip") {
      tripNs_[name._Size].push_back(ns);
      continue;
    }
    const Key key(name.operation_, name._Size);
    if (!rows_.count(key)) {
      // Kept by size, then operation: repetitions arrive in random order.
      order_.insert(std::upper_bound(order_.begin(), order_.end(), key,
                                     [](const Key& iA, const Key& iB) {
                                       return iA.second != iB.second ? iA.second < iB.second
                                                                     : iA.first < iB.first;
                                     }),
                    key);
    }
    Samples& samples = rows_[key][name.side_];
    samples.ns_.push_back(ns);
    samples.allocs_ = std::max(samples.allocs_, CounterOr(run, "allocs", -1));
    samples.visited_ = CounterOr(run, "visited", -1);
    samples.longKeys_ = CounterOr(run, "long_keys", -1);
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::TripNs(std::size_t iSize) const {
  auto trip = tripNs_.find(iSize);
  return trip == tripNs_.end() ? -1 : Median(trip->second);
}

const RatioReporter::Samples* RatioReporter::Find(const Key& iKey, const std::string& iSide) const {
  auto row = rows_.find(iKey);
  if (row == rows_.end()) return nullptr;
  auto side = row->second.find(iSide);
  return side == row->second.end() ? nullptr : &side->second;
}

double RatioReporter::Ns(const Key& iKey, const std::string& iSide) const {
  const Samples* samples = Find(iKey, iSide);
  return samples ? Median(samples->ns_) : -1;
}

double RatioReporter::GeoMean(std::size_t iSize, const std::string& iPeer,
                              const std::string& iPrefix) const {
  double logSum = 0;
  int count = 0;
  for (const Key& key : order_) {
    if (key.second != iSize || !StartsWith(key.first, iPrefix.c_str())) continue;
    const double table = Ns(key, "table");
    double value = -1;
    if (iPeer.empty()) {
      value = table;
    } else if (iPeer == "floor") {
      const Samples* samples = Find(key, "table");
      const double trip = TripNs(iSize);
      if (samples && samples->visited_ > 0 && trip > 0) value = samples->visited_ * trip;
    } else {
      const double peer = Ns(key, iPeer);
      if (table > 0 && peer > 0) value = table / peer;
    }
    if (value <= 0) return -1;  // a mean over part of the lookups would mislead
    logSum += std::log(value);
    ++count;
  }
  return count ? std::exp(logSum / count) : -1;
}

void RatioReporter::PrintSummary(std::ostream& ioOut) const {
  char line[400];
  ioOut << "\nSummary: table against its peers (medians; ns per operation; x_<peer> = table / "
           "peer;\nstd, absl, intr(usive): written with care; typ(ical): std::unordered_map as "
           "a typical\nuser writes it; spread = (max - min) / median of the table's repetitions; "
           "visited =\nplaces of the table's memory a query touches: the chain's head and the "
           "records passed,\nor, once the indexes are on, the slot and the record (a walk: the "
           "group's records and\nlinks); x_floor = table / (visited x one memory trip of that "
           "size))\n\n";
  std::snprintf(line, sizeof line,
                "%-20s %8s %9s %6s %9s %6s %9s %6s %9s %6s %9s %6s %9s %7s %7s %7s\n", "operation",
                "size", "table ns", "spread", "std ns", "x_std", "absl ns", "x_absl", "intr ns",
                "x_intr", "typ ns", "x_typ", "allocs/op", "visited", "trip ns", "x_floor");
  ioOut << line;
  for (const Key& key : order_) {
    const Samples* table = Find(key, "table");
    const double tableNs = Ns(key, "table");
    double spread = -1;
    if (table && table->ns_.size() > 1 && tableNs > 0) {
      const auto range = std::minmax_element(table->ns_.begin(), table->ns_.end());
      spread = (*range.second - *range.first) / tableNs;
    }
    std::string peers;
    for (const char* peer : kPeers) {
      const double ns = Ns(key, peer);
      const double ratio = ns > 0 && tableNs > 0 ? tableNs / ns : -1;
      std::snprintf(line, sizeof line, " %9s %6s", Cell(ns, "%.1f").c_str(),
                    Cell(ratio, "%.2f").c_str());
      peers += line;
    }
    const double tripNs = TripNs(key.second);
    const double visited = table ? table->visited_ : -1;
    const double floor =
        visited > 0 && tripNs > 0 && tableNs > 0 ? tableNs / (visited * tripNs) : -1;
    std::snprintf(line, sizeof line, "%-20s %8zu %9s %6s%s %9s %7s %7s %7s\n", key.first.c_str(),
                  key.second, Cell(tableNs, "%.1f").c_str(), Cell(spread, "%.2f").c_str(),
                  peers.c_str(), Cell(table ? table->allocs_ : -1, "%.4f").c_str(),
                  Cell(visited, "%.1f").c_str(), Cell(tripNs, "%.1f").c_str(),
                  Cell(floor, "%.2f").c_str());
    ioOut << line;
  }

  ioOut << "\nGeometric means of table / peer over the lookups (Locate hit and miss, every key "
           "form;\nhit ns, table ns: the table's own time over the hits, over all lookups):\n";
  std::snprintf(line, sizeof line, "%8s %8s %8s %8s %8s %10s %10s %10s %10s\n", "size", "x_std",
                "x_absl", "x_intr", "x_typ", "hit x_absl", "hit ns", "table ns", "floor ns");
  ioOut << line;
  for (const auto& trip : tripNs_) {
    const std::size_t n = trip.first;
    std::snprintf(line, sizeof line, "%8zu %8s %8s %8s %8s %10s %10s %10s %10s\n", n,
                  Cell(GeoMean(n, "std", "Locate"), "%.2f").c_str(),
                  Cell(GeoMean(n, "absl", "Locate"), "%.2f").c_str(),
                  Cell(GeoMean(n, "intrusive", "Locate"), "%.2f").c_str(),
                  Cell(GeoMean(n, "typical", "Locate"), "%.2f").c_str(),
                  Cell(GeoMean(n, "absl", "LocateHit"), "%.2f").c_str(),
                  Cell(GeoMean(n, "", "LocateHit"), "%.1f").c_str(),
                  Cell(GeoMean(n, "", "Locate"), "%.1f").c_str(),
                  Cell(GeoMean(n, "floor", "Locate"), "%.1f").c_str());
    ioOut << line;
  }

  ioOut << "\nTargets:\n";
  auto target = [&](const char* iWhat, std::size_t iSize, double iValue, double iLimit) {
    if (iValue < 0) return;
    std::snprintf(line, sizeof line, "  %-44s %8zu  %-6s (%.2f, limit %.2f)\n", iWhat, iSize,
                  iValue <= iLimit ? "holds" : "MISSES", iValue, iLimit);
    ioOut << line;
  };
  for (const auto& trip : tripNs_) {
    const std::size_t n = trip.first;
    target("lookups: table / intrusive, geometric mean", n, GeoMean(n, "intrusive", "Locate"),
           0.90);
    target("lookups: table / absl, geometric mean", n, GeoMean(n, "absl", "Locate"),
           n <= 10000 ? 1.1 : 1.3);
    if (n >= 1000000) {
      for (const char* op : {"AppendFresh", "Remove.uuid"}) {
        const Key key(op, n);
        const double table = Ns(key, "table"), absl = Ns(key, "absl");
        target((std::string(op) + ": table / absl").c_str(), n,
               table > 0 && absl > 0 ? table / absl : -1, 1.5);
      }
    }
    if (n <= 10000) {
      target("Locate hit: table / absl, geometric mean", n, GeoMean(n, "absl", "LocateHit"),
             n <= 1000 ? 1.0 : 1.2);
      target("lookups: table / std, geometric mean", n, GeoMean(n, "std", "Locate"), 0.7);
    }
  }
  for (const Key& key : order_) {
    const Samples* table = Find(key, "table");
    if (!table) continue;
    const std::string& op = key.first;
    const bool keyed = StartsWith(op, "Locate") || StartsWith(op, "Remove") ||
                       StartsWith(op, "UpdateHisto") || StartsWith(op, "GetHistoUuid") ||
                       StartsWith(op, "HistoWalk") || op == "ColdWalk" || op == "GetType";
    if (keyed && table->allocs_ >= 0) {
      std::snprintf(line, sizeof line, "  %-44s %8zu  %-6s (%.4f per op)\n",
                    (op + ": no heap allocation").c_str(), key.second,
                    table->allocs_ == 0 ? "holds" : "MISSES", table->allocs_);
      ioOut << line;
    }
    if (op == "AppendFresh" && table->allocs_ >= 0) {
      // The buckets and the indexes (FillAllocations), and one block for each
      // stored key longer than a sequence's inline room. Counts are exact:
      // the check asks for the same number of blocks, not at most.
      const double n = static_cast<double>(key.second);
      const double expected = FillAllocations(key.second) / n + std::max(0.0, table->longKeys_);
      std::snprintf(line, sizeof line, "  %-44s %8zu  %-6s (%.6f per op, expected %.6f)\n",
                    "AppendFresh: buckets, indexes, long keys only", key.second,
                    std::fabs(table->allocs_ - expected) * n < 0.5 ? "holds" : "MISSES",
                    table->allocs_, expected);
      ioOut << line;
    }
    const double tripNs = TripNs(key.second);
    if (StartsWith(op, "Locate") && key.second >= 100000 && table->visited_ > 0 && tripNs > 0) {
      target((op + ": trips per place visited").c_str(), key.second,
             Ns(key, "table") / (table->visited_ * tripNs), 1.15);
    }
  }
  std::snprintf(line, sizeof line, "  %-44s %8s  %-6s (%zu octets)\n",
                "sizeof(QELPDMTOSRecord) <= 160", "",
                sizeof(QELPDMTOSRecord) <= 160 ? "holds" : "MISSES", sizeof(QELPDMTOSRecord));
  ioOut << line;
}

void RatioReporter::WriteCsv(std::ostream& ioOut) const {
  ioOut << "operation,size,side,ns,ratio_table_to_side,allocs_per_op,visited,trip_ns,floor_ns\n";
  char line[256];
  for (const Key& key : order_) {
    const double tableNs = Ns(key, "table");
    const Samples* table = Find(key, "table");
    const double trip = TripNs(key.second);
    const double floor = table && table->visited_ > 0 && trip > 0 ? table->visited_ * trip : -1;
    for (const auto& side : rows_.at(key)) {
      const double ns = Median(side.second.ns_);
      std::snprintf(line, sizeof line, "%s,%zu,%s,%.3f,%.4f,%.4f,%.3f,%.3f,%.3f\n",
                    key.first.c_str(), key.second, side.first.c_str(), ns,
                    ns > 0 && tableNs > 0 ? tableNs / ns : -1, side.second.allocs_,
                    side.second.visited_, trip, floor);
      ioOut << line;
    }
  }
  // geomean(peer) = geomean(table) / geomean(table / peer).
  for (const auto& t : tripNs_) {
    const std::size_t n = t.first;
    const double tableNs = GeoMean(n, "", "Locate");
    for (const char* side : {"table", "std", "absl", "intrusive", "typical"}) {
      const double ratio = std::string(side) == "table" ? 1.0 : GeoMean(n, side, "Locate");
      const double ns = ratio > 0 && tableNs > 0 ? tableNs / ratio : -1;
      std::snprintf(line, sizeof line, "Locate.geomean,%zu,%s,%.3f,%.4f,-1,-1,%.3f,%.3f\n", n, side,
                    ns, ratio, Median(t.second), GeoMean(n, "floor", "Locate"));
      ioOut << line;
    }
  }
}

}  // namespace qelbench
