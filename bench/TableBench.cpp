// The table of objects in session against its peers: the flat maps
// boost::unordered_flat_map and absl::flat_hash_map, plain for the lookups and
// grouped by history key for the changes and the walks (FlatTable.h), written
// with care, which the targets compare with; and for reference, up to 10^6
// records, std::unordered_map written with care (MapTable.h), Boost.Intrusive
// sets with the table's own chains (IntrusiveTable.h) and std::unordered_map as
// a typical user writes it ("typical"). The table is called through its
// shared library, as its users call it; each peer lives in a translation unit
// of its own: no side's calls are inlined into the measuring loops or
// devirtualised.
//
// Sizes run one after the other. Within a size, every benchmark of every side
// runs several times, the repetitions shuffled together with several
// calibrations of the memory trip, so that a slow moment of the machine falls
// on a random benchmark rather than on one side; the summary takes medians.
// See RatioReporter.h for the names, counters and the summary, BenchWorld.h
// for the data.
//
//   QELPDMTOSBench [--quick] [--sizes=N,...] [--repetitions=N] [--iterations=N]
//                  [--sides=SIDE,...] [--summary_csv=FILE] [benchmark options]
//
// --quick (or QELPDMTOS_BENCH_QUICK=1 in the environment) limits the run to
// 10^3 and 10^4 records, three repetitions and short measuring times. The
// full run goes from 10^3 to 10^7 records. --sizes picks the sizes; from 10^7
// records on, a size runs only when the system has the memory it needs
// (kMemoryPerRecord), else stderr says it is left out. --iterations makes
// every benchmark run exactly N iterations, not for a measuring time: for a
// profile, which divides its counts by the calls made (profile-lookups.sh;
// a cold lookup row keeps its passes over its query list, ColdPasses). --sides fills and runs the
// sides named alone ("table", "boost", "absl", "gboost", "gabsl", "std",
// "intrusive", "typical"). Run it pinned to one core: taskset -c N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "BenchWorld.h"
#include "FlatTable.h"
#include "IntrusiveTable.h"
#include "MapTable.h"
#include "MemoryTrip.h"
#include "QELPDMTOSManager.h"
#include "RatioReporter.h"
#include "TestAllocator.h"

namespace qelbench {
namespace {

// Counts the allocations of the measured part of a run: from construction to
// Finish, less what happens between Pause and Resume (which also stop the
// clock).
class AllocationMeter {
 public:
  explicit AllocationMeter(benchmark::State& ioState)
      : state_(ioState), start_(TestAllocator::Allocations()) {}
  void Pause() {
    state_.PauseTiming();
    pausedAt_ = TestAllocator::Allocations();
  }
  void Resume() {
    excluded_ += TestAllocator::Allocations() - pausedAt_;
    state_.ResumeTiming();
  }
  // Call right after the measuring loop. iItems: operations per iteration;
  // iVisited: places of the table's memory visited per operation
  // (BenchWorld::UuidRecordsVisited), negative when not counted.
  void Finish(double iItems = 1, double iVisited = -1) {
    const double allocations =
        static_cast<double>(TestAllocator::Allocations() - start_ - excluded_);
    const double operations = static_cast<double>(state_.iterations()) * iItems;
    state_.counters["items"] = iItems;
    state_.counters["allocs"] = operations > 0 ? allocations / operations : 0;
    if (iVisited >= 0) state_.counters["visited"] = iVisited;
  }

 private:
  benchmark::State& state_;
  std::uint64_t start_;
  std::uint64_t pausedAt_ = 0;
  std::uint64_t excluded_ = 0;
};

template <class Table>
constexpr bool IsTable() {
  return std::is_same<Table, QELPDMTOSManager>::value;
}

template <class Table>
const char* SideOf();
template <>
const char* SideOf<QELPDMTOSManager>() {
  return "table";
}
template <>
const char* SideOf<StdTable>() {
  return "std";
}
template <>
const char* SideOf<BoostFlatTable>() {
  return "boost";
}
template <>
const char* SideOf<AbslFlatTable>() {
  return "absl";
}
template <>
const char* SideOf<BoostGroupedTable>() {
  return "gboost";
}
template <>
const char* SideOf<AbslGroupedTable>() {
  return "gabsl";
}
template <>
const char* SideOf<IntrusiveTable>() {
  return "intrusive";
}
template <>
const char* SideOf<TypicalTable>() {
  return "typical";
}

void Drop(QELBaseUnknown* iObject) {
  if (iObject) iObject->Release();
}

// ---- Calibration ------------------------------------------------------------

void MemoryTripBench(benchmark::State& ioState, std::size_t iSize) {
  const MemoryTrip trip(iSize);
  const unsigned char* at = trip.Start();
  std::uint64_t seen = 0;
  for (auto _ : ioState) {
    at = MemoryTrip::Step(at, seen);
    benchmark::DoNotOptimize(at);
  }
  benchmark::DoNotOptimize(seen);
  ioState.counters["items"] = 1;
}

// Writes over more memory than the last-level cache holds, so that what a
// benchmark reads next comes from main memory.
void FlushCaches() {
  static std::vector<unsigned char> buffer(96u << 20);
  static unsigned char round = 0;
  ++round;
  for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = round;
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
}

// ---- Lookups ----------------------------------------------------------------

// Warm: the query list asked over and over in its order, so that at the
// smaller sizes what the queries touch stays in the caches.
template <class Table>
void LocateBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind, bool iHit) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = iHit ? world.Hits(iKind) : world.Misses(iKind);
  const double visited = IsTable<Table>() ? world.UuidRecordsVisited(keys) : -1;
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    QELBaseUnknown* object = nullptr;
    benchmark::DoNotOptimize(table.Locate(keys[i], object));
    Drop(object);
    if (++i == keys.size()) i = 0;
  }
  meter.Finish(1, visited);
}

template <class Table>
void GetTypeBench(benchmark::State& ioState, std::size_t iSize) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = world.Hits(KeyKind::kUuid);
  const double visited = IsTable<Table>() ? world.UuidRecordsVisited(keys) : -1;
  // A caller's string that has held a type name before: it has the room.
  QELUnicodeString type("ArvexConnectionReference, with room to spare");
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    benchmark::DoNotOptimize(table.GetType(keys[i], type));
    if (++i == keys.size()) i = 0;
  }
  meter.Finish(1, visited);
}

template <class Table>
void GetHistoUuidBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = world.Hits(iKind);
  const double visited = IsTable<Table>() ? world.UuidRecordsVisited(keys) : -1;
  _SEQUENCE_octet histo;
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    benchmark::DoNotOptimize(table.GetHistoUuid(keys[i], histo));
    if (++i == keys.size()) i = 0;
  }
  meter.Finish(1, visited);
}

// Cold: an iteration is one pass over the query list, each key asked once,
// after the caches were flushed (the clock stopped): what a query touches
// comes from main memory unless an earlier query of the same pass brought it.
template <class Table>
void ColdLocateBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind, bool iHit) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = iHit ? world.Hits(iKind) : world.Misses(iKind);
  const double visited = IsTable<Table>() ? world.UuidRecordsVisited(keys) : -1;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    meter.Pause();
    FlushCaches();
    meter.Resume();
    for (const _SEQUENCE_octet& key : keys) {
      QELBaseUnknown* object = nullptr;
      benchmark::DoNotOptimize(table.Locate(key, object));
      Drop(object);
    }
  }
  meter.Finish(static_cast<double>(keys.size()), visited);
}

// A whole walk of one group, to the S_FALSE at its end; returns the objects met.
template <class Table>
int WalkGroup(Table& ioTable, const _SEQUENCE_octet& iGroup) {
  void* cursor = nullptr;
  QELBaseUnknown* object = nullptr;
  int met = 0;
  HRESULT hr = ioTable.LocateFirstForHisto(iGroup, cursor, object);
  while (hr == S_OK) {
    ++met;
    Drop(object);
    hr = ioTable.LocateNextForHisto(cursor, object);
  }
  benchmark::DoNotOptimize(hr);
  return met;
}

// One operation: a whole walk of one group of four.
template <class Table>
void HistoWalkBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& groups =
      iKind == KeyKind::kUuid ? world.walkUuid_ : world.walkName_;
  if (groups.empty()) {
    ioState.SkipWithError("no history group of this kind");
    return;
  }
  const double visited = IsTable<Table>() ? world.HistoRecordsVisited(groups) : -1;
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    WalkGroup(table, groups[i]);
    if (++i == groups.size()) i = 0;
  }
  meter.Finish(1, visited);
}

// The walk of the one group of 1000 objects scattered over the table, the
// caches flushed before each walk; reported per object.
template <class Table>
void ColdWalkBench(benchmark::State& ioState, std::size_t iSize) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  if (world.coldGroup_.empty()) {
    ioState.SkipWithError("no cold group at this size");
    return;
  }
  const double objects = WalkGroup(table, world.coldGroup_[0]);
  const double visited =
      IsTable<Table>() ? world.HistoRecordsVisited(world.coldGroup_) / objects : -1;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    meter.Pause();
    FlushCaches();
    meter.Resume();
    WalkGroup(table, world.coldGroup_[0]);
  }
  meter.Finish(objects, visited);
}

// One iteration sweeps the whole table; reported per record.
template <class Table>
void CleanDicoBench(benchmark::State& ioState, std::size_t iSize) {
  Table& table = BenchWorld::Get(iSize).Filled<Table>();
  AllocationMeter meter(ioState);
  for (auto _ : ioState) table.CleanDico();
  meter.Finish(static_cast<double>(iSize));
}

// ---- Changes ----------------------------------------------------------------

// Each pass over the queries moves every queried record to another group's
// history key, the next pass moves it back; the run ends with every key back
// (only the keys left moved are moved back).
template <class Table>
void UpdateHistoBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = world.Hits(iKind);
  const std::vector<_SEQUENCE_octet>* targets[2] = {&world.altHisto_, &world.hitHisto_};
  std::size_t i = 0;
  int pass = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    benchmark::DoNotOptimize(table.UpdateHisto(keys[i], (*targets[pass])[i]));
    if (++i == keys.size()) {
      i = 0;
      pass ^= 1;
    }
  }
  meter.Finish();
  // Moved: the keys before i in an even pass, the keys from i on in an odd one.
  const std::size_t from = pass == 0 ? 0 : i, to = pass == 0 ? i : keys.size();
  for (std::size_t q = from; q < to; ++q) table.UpdateHisto(keys[q], world.hitHisto_[q]);
}

// A fixed number of removals, each by a key of the pool that no earlier
// removal of this side used (until the pool wraps), so that every removal
// finds its record where the filling left it; the records are registered
// again with the clock stopped.
template <class Table>
void RemoveBench(benchmark::State& ioState, std::size_t iSize, BenchWorld::Pool iPool) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::size_t count = static_cast<std::size_t>(ioState.max_iterations);
  const std::vector<BenchWorld::Registration> removals =
      world.TakeRemovals(SideOf<Table>(), iPool, count);
  AllocationMeter meter(ioState);
  while (ioState.KeepRunningBatch(static_cast<benchmark::IterationCount>(removals.size()))) {
    for (const BenchWorld::Registration& r : removals) {
      benchmark::DoNotOptimize(table.Remove(*r.key_));
    }
    meter.Pause();
    for (const BenchWorld::Registration& r : removals) world.Register(table, r.record_);
    meter.Resume();
  }
  meter.Finish();
}

// One operation: a Remove then an Append of the same key, which takes the
// record the Remove just freed (steady state, no growth). Keys come from a
// pool of their own: the records move to their chain heads.
template <class Table>
void AppendReuseBench(benchmark::State& ioState, std::size_t iSize) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<BenchWorld::Registration> cycle =
      world.TakeRemovals(SideOf<Table>(), BenchWorld::Pool::kReuse, 4096);
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    table.Remove(*cycle[i].key_);
    world.Register(table, cycle[i].record_);
    if (++i == cycle.size()) i = 0;
  }
  meter.Finish();
}

// Fills a fresh table with all the world's records, again and again.
template <class Table>
void AppendFreshBench(benchmark::State& ioState, std::size_t iSize) {
  BenchWorld& world = BenchWorld::Get(iSize);
  std::unique_ptr<Table> table;
  AllocationMeter meter(ioState);
  while (ioState.KeepRunningBatch(static_cast<benchmark::IterationCount>(iSize))) {
    meter.Pause();
    table.reset();
    table.reset(new Table);
    meter.Resume();
    for (std::size_t i = 0; i < iSize; ++i) world.Register(*table, i);
  }
  meter.Finish();
  double longKeys = 0;
  for (std::size_t i = 0; i < iSize; ++i) {
    longKeys += (world.uuids_[i].length() > _SEQUENCE_octet::kInlineOctets) +
                (world.histos_[i].length() > _SEQUENCE_octet::kInlineOctets);
  }
  ioState.counters["long_keys"] = longKeys / static_cast<double>(iSize);
}

// ---- Registration -----------------------------------------------------------

typedef std::function<void(benchmark::State&)> Body;

struct Settings {
  std::vector<std::size_t> sizes_;
  int repetitions_;
  double minTime_;
  // Removals per run of a Remove benchmark (a fixed count: see RemoveBench).
  int removals_;
  int coldWalks_;
  // Iterations of every benchmark, 0 for a measuring time (the default).
  int iterations_ = 0;
};

struct Planned {
  std::string name_;
  Body body_;
  int iterations_;  // 0: by measuring time
  // iterations_ stands whatever --iterations says (a cold row's passes).
  bool fixed_ = false;
};

// Sizes up to this one run the filling benchmark of a side. The table finds
// an Append's key in its UUID index and the map peers in their maps, O(1)
// each; the intrusive peer's Append walks one of its 10000 buckets, about
// n^2 / 20000 node visits for a fill: some 20 minutes at 10^7.
template <class Table>
constexpr std::size_t FreshUpTo() {
  return std::is_same<Table, IntrusiveTable>::value ? 1000000 : 10000000;
}

// Passes of a cold lookup row over its query list per repetition: enough
// queries to measure (about 2^16) at the small sizes, where a list is short.
int ColdPasses(std::size_t n) {
  const double queries = std::min(static_cast<double>(n) * 7 / 8, 262144.0);
  return static_cast<int>(std::max(1.0, std::min(8.0, 65536 / queries)));
}

template <class Table>
std::string At(std::size_t n) {
  return std::string("/") + SideOf<Table>() + "/" + std::to_string(n);
}

// Locate hit and miss by every key form, warm, and cold when iCold.
template <class Table>
void PlanLookups(std::size_t n, bool iCold, std::vector<Planned>& ioPlan) {
  const std::string at = At<Table>(n);
  const int passes = ColdPasses(n);
  for (KeyKind kind : kKeyKinds) {
    for (bool hit : {true, false}) {
      const std::string row = std::string(hit ? "LocateHit." : "LocateMiss.") + KindName(kind);
      ioPlan.push_back({row + ".warm" + at,
                        [=](benchmark::State& s) { LocateBench<Table>(s, n, kind, hit); }, 0});
      if (!iCold) continue;
      ioPlan.push_back({row + ".cold" + at,
                        [=](benchmark::State& s) { ColdLocateBench<Table>(s, n, kind, hit); },
                        passes, true});
    }
  }
}

// The removals, the walks and the filling of one side.
template <class Table>
void PlanChanges(std::size_t n, const Settings& iSettings, std::vector<Planned>& ioPlan) {
  const std::string at = At<Table>(n);
  auto add = [&](const std::string& iOperation, Body iBody, int iIterations = 0) {
    ioPlan.push_back({iOperation + at, std::move(iBody), iIterations});
  };
  add(
      "Remove.uuid",
      [=](benchmark::State& s) { RemoveBench<Table>(s, n, BenchWorld::Pool::kRemoveUuid); },
      iSettings.removals_);
  add(
      "Remove.name31",
      [=](benchmark::State& s) { RemoveBench<Table>(s, n, BenchWorld::Pool::kRemoveName); },
      iSettings.removals_);
  add("HistoWalk.uuid", [=](benchmark::State& s) { HistoWalkBench<Table>(s, n, KeyKind::kUuid); });
  add("HistoWalk.name",
      [=](benchmark::State& s) { HistoWalkBench<Table>(s, n, KeyKind::kName31); });
  if (n == 100000) {
    add(
        "ColdWalk", [=](benchmark::State& s) { ColdWalkBench<Table>(s, n); }, iSettings.coldWalks_);
  }
  if (n <= FreshUpTo<Table>()) {
    add("AppendFresh", [=](benchmark::State& s) { AppendFreshBench<Table>(s, n); });
  }
}

template <class Table>
void PlanFullService(std::size_t n, std::vector<Planned>& ioPlan) {
  const std::string at = At<Table>(n);
  auto add = [&](const std::string& iOperation, Body iBody) {
    ioPlan.push_back({iOperation + at, std::move(iBody), 0});
  };
  add("GetType", [=](benchmark::State& s) { GetTypeBench<Table>(s, n); });
  add("GetHistoUuid.uuid",
      [=](benchmark::State& s) { GetHistoUuidBench<Table>(s, n, KeyKind::kUuid); });
  add("GetHistoUuid.name65",
      [=](benchmark::State& s) { GetHistoUuidBench<Table>(s, n, KeyKind::kName65); });
  add("CleanDico", [=](benchmark::State& s) { CleanDicoBench<Table>(s, n); });
  add("UpdateHisto.uuid",
      [=](benchmark::State& s) { UpdateHistoBench<Table>(s, n, KeyKind::kUuid); });
  add("UpdateHisto.name65",
      [=](benchmark::State& s) { UpdateHistoBench<Table>(s, n, KeyKind::kName65); });
  add("AppendReuse", [=](benchmark::State& s) { AppendReuseBench<Table>(s, n); });
}

// Every side's benchmarks at size n, for the sides wanted: the table has
// them all; the plain flat maps the lookups, warm and cold; the grouped ones
// the removals, walks and filling; the reference peers up to kOldPeersUpTo,
// their lookups warm only.
void PlanSize(std::size_t n, const Settings& iSettings, std::vector<Planned>& ioPlan) {
  auto wanted = [](const char* iSide) { return BenchWorld::Wanted(iSide); };
  if (wanted("table")) {
    PlanLookups<QELPDMTOSManager>(n, true, ioPlan);
    PlanChanges<QELPDMTOSManager>(n, iSettings, ioPlan);
    PlanFullService<QELPDMTOSManager>(n, ioPlan);
  }
  if (wanted("boost")) PlanLookups<BoostFlatTable>(n, true, ioPlan);
  if (wanted("absl")) PlanLookups<AbslFlatTable>(n, true, ioPlan);
  if (wanted("gboost")) PlanChanges<BoostGroupedTable>(n, iSettings, ioPlan);
  if (wanted("gabsl")) PlanChanges<AbslGroupedTable>(n, iSettings, ioPlan);
  if (n > BenchWorld::kOldPeersUpTo) return;
  if (wanted("std")) {
    PlanLookups<StdTable>(n, false, ioPlan);
    PlanChanges<StdTable>(n, iSettings, ioPlan);
    PlanFullService<StdTable>(n, ioPlan);
  }
  if (wanted("intrusive")) {
    PlanLookups<IntrusiveTable>(n, false, ioPlan);
    PlanChanges<IntrusiveTable>(n, iSettings, ioPlan);
  }
  if (wanted("typical")) PlanLookups<TypicalTable>(n, false, ioPlan);
}

void RegisterAll(const Settings& iSettings) {
  std::mt19937_64 random(0xBE7C4);
  for (std::size_t n : iSettings.sizes_) {
    std::vector<Planned> plan;
    PlanSize(n, iSettings, plan);
    // Two calibrations per round: the trip is the noisiest figure of all.
    for (int c = 0; c < 2; ++c) {
      plan.push_back({"MemoryTrip/trip/" + std::to_string(n),
                      [=](benchmark::State& s) { MemoryTripBench(s, n); }, 0});
    }
    for (int r = 0; r < iSettings.repetitions_; ++r) {
      std::shuffle(plan.begin(), plan.end(), random);
      for (const Planned& p : plan) {
        const std::string name = p.name_ + "/rep:" + std::to_string(r);
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(name.c_str(), p.body_)->Unit(benchmark::kNanosecond);
        if (p.fixed_ || (iSettings.iterations_ == 0 && p.iterations_ > 0)) {
          b->Iterations(p.iterations_);
        } else if (iSettings.iterations_ > 0) {
          b->Iterations(iSettings.iterations_);
        } else {
          b->MinTime(iSettings.minTime_);
        }
      }
    }
  }
}

// Peak resident memory per record of a size's run (every side filled, the
// keys, the query lists, and beside them a filling benchmark's fresh table
// or the calibration's blocks), measured at 10^7 records with a fifth to
// spare: 8.4 GiB (PeakResidentMiB, printed at the end of a run; the
// reference peers stop at 10^6). Sizes below kGuardFrom are not checked:
// 10^6 records peak at 1.8 GiB.
constexpr double kMemoryPerRecord = 1100;
constexpr std::size_t kGuardFrom = 10000000;

// Memory the system can still give, in octets (/proc/meminfo's
// MemAvailable; -1 when unknown).
double AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  double kib = 0;
  std::string unit;
  while (meminfo >> name >> kib >> unit) {
    if (name == "MemAvailable:") return kib * 1024;
  }
  return -1;
}

// The process's peak resident memory in MiB (/proc's VmHWM; -1 unknown).
double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}

// Leaves out, with a line on stderr, each large size the system cannot give
// the memory for now (the smaller sizes' worlds are gone by the time a
// larger one is built). An unknown amount available leaves every size in.
void KeepSizesThatFit(std::vector<std::size_t>& ioSizes) {
  const double available = AvailableMemory();
  std::vector<std::size_t> kept;
  for (std::size_t n : ioSizes) {
    const double needed = kMemoryPerRecord * static_cast<double>(n);
    if (n < kGuardFrom || available < 0 || needed <= available) {
      kept.push_back(n);
      continue;
    }
    std::fprintf(stderr, "%zu records left out: they need %.1f GiB, %.1f GiB available\n", n,
                 needed / (1u << 30), available / (1u << 30));
  }
  ioSizes = kept;
}

// Takes the program's own options out of the arguments.
Settings TakeSettings(int& ioArgc, char** ioArgv, std::string& oCsv) {
  bool quick = false;
  int repetitions = 0;
  int iterations = 0;
  std::vector<std::size_t> sizes;
  int kept = 1;
  for (int k = 1; k < ioArgc; ++k) {
    if (std::strcmp(ioArgv[k], "--quick") == 0) {
      quick = true;
    } else if (std::strncmp(ioArgv[k], "--repetitions=", 14) == 0) {
      repetitions = std::atoi(ioArgv[k] + 14);
    } else if (std::strncmp(ioArgv[k], "--iterations=", 13) == 0) {
      iterations = std::atoi(ioArgv[k] + 13);
    } else if (std::strncmp(ioArgv[k], "--sides=", 8) == 0) {
      std::vector<std::string> sides;
      std::string list = ioArgv[k] + 8;
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) sides.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
      BenchWorld::Only(sides);
    } else if (std::strncmp(ioArgv[k], "--summary_csv=", 14) == 0) {
      oCsv = ioArgv[k] + 14;
    } else if (std::strncmp(ioArgv[k], "--sizes=", 8) == 0) {
      for (const char* at = ioArgv[k] + 8; *at;) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(at, &end, 10);
        if (n > 0) sizes.push_back(static_cast<std::size_t>(n));
        at = *end == ',' ? end + 1 : end + std::strlen(end);
      }
    } else {
      ioArgv[kept++] = ioArgv[k];
    }
  }
  ioArgc = kept;
  const char* env = std::getenv("QELPDMTOS_BENCH_QUICK");
  quick = quick || (env && *env && std::strcmp(env, "0") != 0);
  Settings settings;
  if (quick) {
    settings = {{1000, 10000}, 3, 0.008, 200, 2};
  } else {
    settings = {{1000, 10000, 100000, 1000000, 10000000}, 5, 0.1, 2000, 10};
  }
  if (!sizes.empty()) settings.sizes_ = sizes;
  KeepSizesThatFit(settings.sizes_);
  if (repetitions > 0) settings.repetitions_ = repetitions;
  if (iterations > 0) settings.iterations_ = iterations;
  return settings;
}

}  // namespace
}  // namespace qelbench

int main(int argc, char** argv) {
  std::string csv;
  const qelbench::Settings settings = qelbench::TakeSettings(argc, argv, csv);
  qelbench::RegisterAll(settings);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qelbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.SetHeap(qelbench::BenchWorld::HeapPerRecord());
  reporter.PrintSummary(std::cout);
  std::fprintf(stderr, "peak resident %.0f MiB\n", qelbench::PeakResidentMiB());
  if (!csv.empty()) {
    std::ofstream out(csv);
    reporter.WriteCsv(out);
    if (!out) {
      std::cerr << "cannot write " << csv << "\n";
      return 1;
    }
  }
  benchmark::Shutdown();
  return 0;
}
