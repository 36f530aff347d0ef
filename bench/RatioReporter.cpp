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

// The reference peers, out of the targets.
const char* const kReferencePeers[] = {"std", "intrusive", "typical"};

// A benchmark name cut into its parts. The size stays 0 until a parse succeeds, and ParseName
// refuses a size of 0.
struct Name {
  std::string operation_, side_;
  std::size_t _Size = 0;
};

// "<operation>/<side>/<size>[/...]": anything after the size (the repetition,
// options the library appends) is ignored.
bool ParseName(const std::string& iName, Name& oName) {
  // Both slashes must be there, else the name is refused and oName is left untouched.
  // "LocateHit.uuid.warm/table/10000/x" gives the operation "LocateHit.uuid.warm", the side
  // "table" and the size 10000.
  const std::size_t a = iName.find('/');
  if (a == std::string::npos) return false;
  const std::size_t b = iName.find('/', a + 1);
  if (b == std::string::npos) return false;
  oName.operation_ = iName.substr(0, a);
  oName.side_ = iName.substr(a + 1, b - a - 1);
  // strtoull stops at the first character that is not a digit, which is how a tail after the size
  // drops out. Text with no leading number gives 0, so the name is refused by the return below,
  // with oName already changed.
  oName._Size = std::strtoull(iName.c_str() + b + 1, nullptr, 10);
  return oName._Size > 0;
}

// Looks the counter up without creating it. Callers pass -1 as the default to mark a figure as not
// measured; only "items" falls back to 1, a neutral divisor.
double CounterOr(const benchmark::BenchmarkReporter::Run& iRun, const char* iName,
                 double iDefault) {
  auto it = iRun.counters.find(iName);
  return it == iRun.counters.end() ? iDefault : static_cast<double>(it->second);
}

// Takes its values by copy, so that sorting leaves the caller's samples in their order. -1 stands
// for "no value" throughout this reporter, and no samples give just that. {3, 1, 2} gives 2; {4,
// 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> iValues) {
  if (iValues.empty()) return -1;
  std::sort(iValues.begin(), iValues.end());
  const std::size_t n = iValues.size();
  return n % 2 ? iValues[n / 2] : (iValues[n / 2 - 1] + iValues[n / 2]) / 2;
}

// Turns the -1 of a missing value into a dash, so callers can hand over results unchecked. iFormat
// must take exactly one double; text beyond 31 characters is cut.
std::string Cell(double iValue, const char* iFormat) {
  if (iValue < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, iFormat, iValue);
  return text;
}

// rfind with position 0 can only match at the very start, so the rest of the text is not searched.
bool StartsWith(const std::string& iText, const char* iPrefix) {
  return iText.rfind(iPrefix, 0) == 0;
}

bool EndsWith(const std::string& iText, const std::string& iSuffix) {
  // The length test must come first: with a suffix longer than the text, the subtraction below
  // would wrap around. An empty suffix matches every text.
  return iText.size() >= iSuffix.size() &&
         iText.compare(iText.size() - iSuffix.size(), iSuffix.size(), iSuffix) == 0;
}

// Besides choosing the rows for the means, this decides which flat maps a row is compared with:
// boost and absl for lookups, gboost and gabsl for everything else (FlatNs).
bool IsLookup(const std::string& iOperation) { return StartsWith(iOperation, "Locate"); }

// The targets: the table over the better flat map, warm lookups up to 10^4
// records, cold ones from 10^5 on.
constexpr double kHitLimit = 1.2, kMissLimit = 1.0;
constexpr double kAppendLimit = 1.2, kRemoveLimit = 1.5, kWalkLimit = 1.2;
// The one size at which the append, remove, walk and heap targets are checked; lookup targets are
// checked at every size with a trip measurement.
constexpr std::size_t kChangesAt = 1000000;
constexpr double kHeapLimit = 210;
// The suffix is part of the operation's name, so the targets look rows up with it. 10000 itself is
// still warm; any larger size is cold.
const char* Temperature(std::size_t iSize) { return iSize <= 10000 ? ".warm" : ".cold"; }

// The blocks filling an empty table with iRecords records allocates, long
// stored keys aside, by the table's rule (docs/design.md, "Indexes beside the
// chains", "Allocation"): every bucket of 10000 records is two blocks, the
// bucket and its record array. When the first bucket is added, the indexes
// are built: the SideIndexes, the directory's two arrays (room for 16
// buckets), the UUID slot table's slots, a link array for each bucket, the group
// index's slots. Every later bucket adds its link array; the directory's two
// arrays again when the buckets outgrow it (doubled: 17, 33, 65 ... buckets);
// and both slot tables again when the records the buckets hold pass 70 % of
// their slots (grown to 45 %).
double FillAllocations(std::size_t iRecords) {
  const std::uint64_t kBucketRecords = 10000;
  const std::uint64_t kIndexesFrom = 1;
  const std::uint64_t kMaxLoadPercent = 70, kGrownLoadPercent = 45;
  // Rounds up, as a partly filled bucket is allocated whole: 10001 records take 2 buckets. No
  // records give 0 buckets and so 0 blocks.
  const std::uint64_t buckets = (iRecords + kBucketRecords - 1) / kBucketRecords;
  std::uint64_t blocks = 0, directory = 0, slots = 0;
  for (std::uint64_t b = 1; b <= buckets; ++b) {
    blocks += 2;
    if (b < kIndexesFrom) continue;
    const std::uint64_t held = b * kBucketRecords;
    // With the first bucket, 10000 records held give 1000000 / 45 + 1 = 22223 slots, and the index
    // blocks come to 6. With the bucket's own 2, a fill of up to 10000 records costs 8 blocks.
    if (b == kIndexesFrom) {
      directory = 16;
      slots = held * 100 / kGrownLoadPercent + 1;
      blocks += 1 + 2 + 1 + b + 1;
      continue;
    }
    blocks += 1;
    // One doubling is enough because b grows by one at a time: bucket 17 takes the directory from
    // 16 to 32, bucket 33 to 64.
    if (b > directory) {
      directory *= 2;
      blocks += 2;
    }
    // The load is compared by cross-multiplying, which keeps it in whole numbers. Bucket 2 holds
    // 20000: 2000000 > 22223 * 70 = 1555610, so the slots grow to 44445 and the bucket costs 5
    // blocks. Bucket 3 stays below 44445 * 70 = 3111150 and costs 3. So 30000 records take 8 + 5 +
    // 3 = 16 blocks.
    if (held * 100 > slots * kMaxLoadPercent) {
      slots = held * 100 / kGrownLoadPercent + 1;
      blocks += 2;
    }
  }
  return static_cast<double>(blocks);
}

}  // namespace

// Collects the samples that the summary, targets and CSV are later computed from, then passes the
// runs on to the console. It works on a copy because the runs come in const and gain an "ns/op"
// counter. Samples add up over calls, so repetitions may arrive in separate batches.
void RatioReporter::ReportRuns(const std::vector<Run>& iRuns) {
  std::vector<Run> runs(iRuns);
  for (Run& run : runs) {
    Name name;
    // Runs skipped here still reach the console. Aggregates are left out because medians are taken
    // here from the single repetitions, and a run of no iterations would divide by zero below.
    if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0 ||
        !ParseName(run.run_name.function_name, name)) {
      continue;
    }
    const double items = CounterOr(run, "items", 1);
    // The accumulated time is in seconds. 0.5 s over 1000 iterations of 100 items each is 5e8 /
    // 1000 / 100 = 5000 ns per operation.
    const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / items;
    run.counters["ns/op"] = ns;
    // Trip runs measure the memory, not a peer: they are filed by size alone, their operation name
    // is dropped, and they get no row of their own.
    if (name.side_ == "trip") {
      tripNs_[name._Size].push_back(ns);
      continue;
    }
    const Key key(name.operation_, name._Size);
    // This test must come before rows_[key] below, which creates the row; after it, the key would
    // look known and never enter order_.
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
    // The highest count over the repetitions is kept, so that one repetition that allocates is not
    // hidden by others that do not. The three figures below are simply those of the latest
    // repetition.
    samples.allocs_ = std::max(samples.allocs_, CounterOr(run, "allocs", -1));
    samples.visited_ = CounterOr(run, "visited", -1);
    samples.longKeys_ = CounterOr(run, "long_keys", -1);
    samples.calls_ = static_cast<double>(run.iterations) * items;
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::TripNs(std::size_t iSize) const {
  auto trip = tripNs_.find(iSize);
  return trip == tripNs_.end() ? -1 : Median(trip->second);
}

// Uses find at both levels, so asking for a side that did not run adds no empty row. The result
// points into rows_ and is null when the row or the side is missing.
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

// The faster of the two flat maps for this row, or the one that ran when the other did not, or -1
// when neither did. The missing cases must be settled before std::min, where -1 would win over any
// real time.
double RatioReporter::FlatNs(const Key& iKey) const {
  const bool lookup = IsLookup(iKey.first);
  const double a = Ns(iKey, lookup ? "boost" : "gboost"), b = Ns(iKey, lookup ? "absl" : "gabsl");
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// Geometric mean over the rows of one size whose operation has the given prefix and suffix. iPeer
// chooses what is averaged: empty for the table's own time, "floor" for visited places times the
// trip time, "flat" for the table over the better flat map, any other name for the table over that
// side. Ratios of 0.5 and 2 average to 1. Returns -1 when no row matches or a matching row lacks
// its value.
double RatioReporter::GeoMean(std::size_t iSize, const std::string& iPeer,
                              const std::string& iPrefix, const std::string& iSuffix) const {
  double logSum = 0;
  int count = 0;
  for (const Key& key : order_) {
    if (key.second != iSize || !StartsWith(key.first, iPrefix.c_str()) ||
        !EndsWith(key.first, iSuffix)) {
      continue;
    }
    const double table = Ns(key, "table");
    // Stays -1 unless the branches below find all their inputs, which then ends the whole mean
    // rather than skipping the row.
    double value = -1;
    if (iPeer.empty()) {
      value = table;
    } else if (iPeer == "floor") {
      const Samples* samples = Find(key, "table");
      const double trip = TripNs(iSize);
      if (samples && samples->visited_ > 0 && trip > 0) value = samples->visited_ * trip;
    } else {
      const double peer = iPeer == "flat" ? FlatNs(key) : Ns(key, iPeer);
      if (table > 0 && peer > 0) value = table / peer;
    }
    if (value <= 0) return -1;  // a mean over part of the lookups would mislead
    logSum += std::log(value);
    ++count;
  }
  return count ? std::exp(logSum / count) : -1;
}

// Computes everything from the samples held at the time of the call and changes nothing, so it is
// meant to follow the last ReportRuns. The one line buffer is reused for all rows; snprintf cuts
// anything longer than it holds.
void RatioReporter::PrintSummary(std::ostream& ioOut) const {
  char line[480];
  ioOut << "\nSummary: table against its peers (medians; ns per operation; x_<peer> = table / "
           "peer;\nboost, absl: the flat maps written with care, plain for the lookups, grouped "
           "by history\nkey for the removals, walks and filling; x_flat = table / the better of "
           "them, the\ntargets' ratio; as a typical user writes it, for reference: std "
           "(std::unordered_map\nwith views of the keys), intr(usive) (Boost.Intrusive sets on "
           "the table's chains),\ntyp(ical) (std::unordered_map of copied keys); .warm: the "
           "query list asked over and\nover; .cold: the caches flushed, each key once; spread = "
           "(max - min) / median of the\ntable's repetitions; visited = places of the table's "
           "memory a query touches;\nx_floor = table / (visited x one memory trip of that "
           "size))\n\n";
  // The column widths here must agree with the row format further down and with the peers' " %9s
  // %6s" cells, or headings and figures drift apart.
  std::snprintf(
      line, sizeof line, "%-24s %8s %9s %6s %9s %9s %6s %9s %6s %9s %6s %9s %6s %9s %7s %7s %7s\n",
      "operation", "size", "table ns", "spread", "boost ns", "absl ns", "x_flat", "std ns", "x_std",
      "intr ns", "x_intr", "typ ns", "x_typ", "allocs/op", "visited", "trip ns", "x_floor");
  ioOut << line;
  for (const Key& key : order_) {
    const Samples* table = Find(key, "table");
    const double tableNs = Ns(key, "table");
    double spread = -1;
    // A spread needs two repetitions at least; with one the cell shows a dash. Times of 90, 100
    // and 120 give (120 - 90) / 100 = 0.30.
    if (table && table->ns_.size() > 1 && tableNs > 0) {
      const auto range = std::minmax_element(table->ns_.begin(), table->ns_.end());
      spread = (*range.second - *range.first) / tableNs;
    }
    const bool lookup = IsLookup(key.first);
    const double boost = Ns(key, lookup ? "boost" : "gboost");
    const double absl = Ns(key, lookup ? "absl" : "gabsl");
    const double flat = FlatNs(key);
    std::string peers;
    // The order of kReferencePeers fixes the order of these columns, which the heading spells out
    // by hand: a change to one needs the other. The cells are gathered in peers because line is
    // overwritten for the full row below.
    for (const char* peer : kReferencePeers) {
      const double ns = Ns(key, peer);
      const double ratio = ns > 0 && tableNs > 0 ? tableNs / ns : -1;
      std::snprintf(line, sizeof line, " %9s %6s", Cell(ns, "%.1f").c_str(),
                    Cell(ratio, "%.2f").c_str());
      peers += line;
    }
    const double tripNs = TripNs(key.second);
    const double visited = table ? table->visited_ : -1;
    // With 3 places visited, a trip of 80 ns and a table time of 300 ns, this is 300 / 240 = 1.25.
    const double floor =
        visited > 0 && tripNs > 0 && tableNs > 0 ? tableNs / (visited * tripNs) : -1;
    std::snprintf(
        line, sizeof line, "%-24s %8zu %9s %6s %9s %9s %6s%s %9s %7s %7s %7s\n", key.first.c_str(),
        key.second, Cell(tableNs, "%.1f").c_str(), Cell(spread, "%.2f").c_str(),
        Cell(boost, "%.1f").c_str(), Cell(absl, "%.1f").c_str(),
        Cell(flat > 0 && tableNs > 0 ? tableNs / flat : -1, "%.2f").c_str(), peers.c_str(),
        Cell(table ? table->allocs_ : -1, "%.4f").c_str(), Cell(visited, "%.1f").c_str(),
        Cell(tripNs, "%.1f").c_str(), Cell(floor, "%.2f").c_str());
    ioOut << line;
  }

  ioOut << "\nGeometric means of x_flat over the lookups (every key form; hit: the hits alone), "
           "and the\ntable's own time over them:\n";
  std::snprintf(line, sizeof line, "%8s %10s %10s %10s %10s %10s %10s\n", "size", "warm",
                "warm hit", "cold", "cold hit", "warm ns", "cold ns");
  ioOut << line;
  // The sizes are taken from the trip measurements, so a size without a trip run gets no line here
  // even if it has rows above. A column shows a dash when any of its rows lacks a figure, as
  // GeoMean gives no partial mean.
  for (const auto& trip : tripNs_) {
    const std::size_t n = trip.first;
    std::snprintf(line, sizeof line, "%8zu %10s %10s %10s %10s %10s %10s\n", n,
                  Cell(GeoMean(n, "flat", "Locate", ".warm"), "%.2f").c_str(),
                  Cell(GeoMean(n, "flat", "LocateHit", ".warm"), "%.2f").c_str(),
                  Cell(GeoMean(n, "flat", "Locate", ".cold"), "%.2f").c_str(),
                  Cell(GeoMean(n, "flat", "LocateHit", ".cold"), "%.2f").c_str(),
                  Cell(GeoMean(n, "", "Locate", ".warm"), "%.1f").c_str(),
                  Cell(GeoMean(n, "", "Locate", ".cold"), "%.1f").c_str());
    ioOut << line;
  }

  if (!heap_.empty()) {
    ioOut << "\nHeap octets per record each fill added:\n";
    std::size_t at = 0;
    std::string text;
    for (const auto& h : heap_) {
      // A new size closes the line gathered so far and opens the next, which relies on the entries
      // of one size standing together in heap_. The last line is written after the loop.
      if (h.first.first != at) {
        if (!text.empty()) ioOut << text << "\n";
        at = h.first.first;
        std::snprintf(line, sizeof line, "%8zu", at);
        text = line;
      }
      std::snprintf(line, sizeof line, "  %s %.0f", h.first.second.c_str(), h.second);
      text += line;
    }
    ioOut << text << "\n";
  }

  ioOut << "\nTargets (x_flat; lookups warm up to 10^4 records, cold from 10^5):\n";
  for (const Target& t : Targets()) {
    // A size of 0 marks a target that belongs to no size, and its cell is left blank.
    std::snprintf(line, sizeof line, "  %-44s %8s  %-6s (%s)\n", t.what_.c_str(),
                  t.size_ ? std::to_string(t.size_).c_str() : "", t.holds_ ? "holds" : "MISSES",
                  t.detail_.c_str());
    ioOut << line;
  }
}

// Rebuilds the list of checks from the samples on every call; the summary and the CSV each ask for
// it. A check whose figures were not measured is left out, so a partial run reports fewer targets
// rather than missed ones.
std::vector<RatioReporter::Target> RatioReporter::Targets() const {
  std::vector<Target> targets;
  char text[240];
  // Adds one upper-bound check, the limit itself included. iFormat must take two doubles, the
  // value and then the limit. The negative value that ratio gives for a missing side drops the
  // check.
  auto limit = [&](const std::string& iWhat, std::size_t iSize, double iValue, double iLimit,
                   const char* iFormat) {
    if (iValue < 0) return;
    std::snprintf(text, sizeof text, iFormat, iValue, iLimit);
    targets.push_back({iWhat, iSize, iValue, iLimit, iValue <= iLimit, text});
  };
  auto ratio = [&](const Key& iKey) {
    const double table = Ns(iKey, "table"), flat = FlatNs(iKey);
    return table > 0 && flat > 0 ? table / flat : -1;
  };
  const char* const kRatio = "%.2f, limit %.2f";
  for (const auto& trip : tripNs_) {
    const std::size_t n = trip.first;
    for (const char* kind : {"uuid", "name31"}) {
      for (const char* row : {"LocateHit.", "LocateMiss."}) {
        // Builds names such as "LocateHit.uuid.warm" for 10000 records; they must match the
        // registered benchmark names to the letter, or the target silently disappears from the
        // list.
        const std::string op = std::string(row) + kind + Temperature(n);
        // "Locate" has six letters, so row[6] is the H of Hit or the M of Miss and picks the
        // limit.
        limit(op, n, ratio(Key(op, n)), row[6] == 'H' ? kHitLimit : kMissLimit, kRatio);
      }
    }
    if (n != kChangesAt) continue;
    limit("AppendFresh", n, ratio(Key("AppendFresh", n)), kAppendLimit, kRatio);
    for (const char* op : {"Remove.uuid", "Remove.name31"}) {
      limit(op, n, ratio(Key(op, n)), kRemoveLimit, kRatio);
    }
    // A walk of a group of four is five steps on every side: the ratio of
    // whole walks is the ratio of steps.
    for (const char* op : {"HistoWalk.uuid", "HistoWalk.name"}) {
      limit(std::string(op) + " (per step)", n, ratio(Key(op, n)), kWalkLimit, kRatio);
    }
    // An absolute figure in octets, not a ratio to a peer, hence its own format. Only the table's
    // fill is checked.
    const auto heap = heap_.find({n, "table"});
    if (heap != heap_.end()) {
      limit("heap per live record", n, heap->second, kHeapLimit, "%.1f octets, limit %.0f");
    }
  }
  // Per size, one line for every keyed operation and walk: the rows that
  // allocate are named.
  std::map<std::size_t, std::pair<int, std::string>> keyedRows;
  for (const Key& key : order_) {
    const Samples* table = Find(key, "table");
    if (!table) continue;
    const std::string& op = key.first;
    const bool keyed = IsLookup(op) || StartsWith(op, "Remove") || StartsWith(op, "UpdateHisto") ||
                       StartsWith(op, "GetHistoUuid") || StartsWith(op, "HistoWalk") ||
                       op == "ColdWalk" || op == "GetType";
    // Rows without an allocation counter carry -1 and are not counted, so the number of rows
    // reported is that of rows really measured.
    if (keyed && table->allocs_ >= 0) {
      auto& rows = keyedRows[key.second];
      ++rows.first;
      if (table->allocs_ != 0) rows.second += " " + op;
    }
  }
  for (const auto& rows : keyedRows) {
    const bool none = rows.second.second.empty();
    std::snprintf(text, sizeof text, "%d rows%s%s", rows.second.first,
                  none ? "" : "; allocating:", rows.second.second.c_str());
    // Written as value 0 or 1 against a limit of 0, so that it fits the same columns as the other
    // targets. The list of allocating rows is cut if it outgrows text, but the verdict does not
    // depend on it.
    targets.push_back({"no allocation per lookup / keyed op / walk step", rows.first,
                       none ? 0.0 : 1.0, 0, none, text});
  }
  for (const Key& key : order_) {
    const Samples* table = Find(key, "table");
    if (!table || key.first != "AppendFresh" || table->allocs_ < 0) continue;
    // The buckets and the indexes (FillAllocations), and one
    // block for each stored key longer than a sequence's inline room. Counts
    // are exact: the check asks for the same number of blocks, not at most.
    const double n = static_cast<double>(key.second);
    // The block count is spread over the records, to compare with a figure per operation: 30000
    // records expect 16 / 30000 = 0.000533. std::max turns the -1 of a missing long-key counter
    // into no long keys.
    const double expected = FillAllocations(key.second) / n + std::max(0.0, table->longKeys_);
    std::snprintf(text, sizeof text, "%.6f per op, expected %.6f", table->allocs_, expected);
    // Multiplying by n turns the difference back into whole blocks. Less than half a block allows
    // for rounding in the division, while a single block too many or too few fails.
    targets.push_back({"AppendFresh: buckets + indexes + long keys only", key.second,
                       table->allocs_, expected, std::fabs(table->allocs_ - expected) * n < 0.5,
                       text});
  }
  std::snprintf(text, sizeof text, "%zu octets", sizeof(QELPDMTOSRecord));
  targets.push_back({"sizeof(QELPDMTOSRecord) <= 160", 0,
                     static_cast<double>(sizeof(QELPDMTOSRecord)), 160,
                     sizeof(QELPDMTOSRecord) <= 160, text});
  return targets;
}

// Missing figures are written as -1 here, not as the summary's dash. Strings go out unquoted, so
// operation, side and target names must not contain a comma. The detail text of a target is not
// written.
void RatioReporter::WriteCsv(std::ostream& ioOut) const {
  ioOut << "operation,size,side,ns,ratio_table_to_side,allocs_per_op,visited,trip_ns,floor_ns,"
           "calls\n";
  char line[320];
  for (const Key& key : order_) {
    const double tableNs = Ns(key, "table");
    const Samples* table = Find(key, "table");
    const double trip = TripNs(key.second);
    // The floor is derived from the table's visited places, and the same value is repeated on the
    // line of every side of the row.
    const double floor = table && table->visited_ > 0 && trip > 0 ? table->visited_ * trip : -1;
    // order_ and rows_ are filled together, so at() finds the row; operator[] could not be used in
    // a const method.
    for (const auto& side : rows_.at(key)) {
      const double ns = Median(side.second.ns_);
      std::snprintf(line, sizeof line, "%s,%zu,%s,%.3f,%.4f,%.4f,%.3f,%.3f,%.3f,%.0f\n",
                    key.first.c_str(), key.second, side.first.c_str(), ns,
                    ns > 0 && tableNs > 0 ? tableNs / ns : -1, side.second.allocs_,
                    side.second.visited_, trip, floor, side.second.calls_);
      ioOut << line;
    }
  }
  // geomean(peer) = geomean(table) / geomean(table / peer).
  for (const auto& t : tripNs_) {
    const std::size_t n = t.first;
    for (const char* temperature : {".warm", ".cold"}) {
      const double tableNs = GeoMean(n, "", "Locate", temperature);
      for (const char* side : {"table", "flat", "boost", "absl", "std", "intrusive", "typical"}) {
        const double ratio =
            std::string(side) == "table" ? 1.0 : GeoMean(n, side, "Locate", temperature);
        const double ns = ratio > 0 && tableNs > 0 ? tableNs / ratio : -1;
        // A table time of 30 ns and a ratio of 0.5 give the peer 60 ns. A side with a missing
        // lookup has no mean, and its line is left out rather than written with -1.
        if (ns < 0) continue;
        std::snprintf(line, sizeof line, "Locate.geomean%s,%zu,%s,%.3f,%.4f,-1,-1,%.3f,%.3f,0\n",
                      temperature, n, side, ns, ratio, Median(t.second),
                      GeoMean(n, "floor", "Locate", temperature));
        ioOut << line;
      }
    }
  }
  for (const auto& h : heap_) {
    // The octets per record take the place of the time in the ns column; the ratio and the other
    // measures do not apply and are -1.
    std::snprintf(line, sizeof line, "Heap,%zu,%s,%.1f,-1,-1,-1,-1,-1,0\n", h.first.first,
                  h.first.second.c_str(), h.second);
    ioOut << line;
  }
  // A target: its check in the side column, its value and limit in the ns
  // and ratio columns, 1 when it holds (0 when not) in the allocations one.
  for (const Target& t : Targets()) {
    std::snprintf(line, sizeof line, "Target,%zu,%s,%.6f,%.6f,%d,-1,-1,-1,0\n", t.size_,
                  t.what_.c_str(), t.value_, t.limit_, t.holds_ ? 1 : 0);
    ioOut << line;
  }
}

}  // namespace qelbench
