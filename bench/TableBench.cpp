// The table of objects in session against a standard-container baseline.
//
// Every operation runs on both sides, baseline first, at each size, after a
// pointer-chasing calibration over the table's footprint at that size. See
// RatioReporter.h for the names and counters, BenchWorld.h for the data.
//
//   QELPDMTOSBench [--quick] [benchmark options]
//
// --quick (or QELPDMTOS_BENCH_QUICK=1 in the environment) limits the run to
// 10^3 and 10^4 records with short measuring times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BaselineTable.h"
#include "BenchWorld.h"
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
      : _State(ioState), _Start(TestAllocator::Allocations()) {}
  void Pause() {
    _State.PauseTiming();
    _PausedAt = TestAllocator::Allocations();
  }
  void Resume() {
    _Excluded += TestAllocator::Allocations() - _PausedAt;
    _State.ResumeTiming();
  }
  // Call right after the measuring loop. iItems: operations per iteration;
  // iVisited: records visited per operation, negative when not counted.
  void Finish(double iItems = 1, double iVisited = -1) {
    const double allocations =
        static_cast<double>(TestAllocator::Allocations() - _Start - _Excluded);
    const double operations = static_cast<double>(_State.iterations()) * iItems;
    _State.counters["items"] = iItems;
    _State.counters["allocs"] = operations > 0 ? allocations / operations : 0;
    if (iVisited >= 0) _State.counters["visited"] = iVisited;
  }

 private:
  benchmark::State& _State;
  std::uint64_t _Start;
  std::uint64_t _PausedAt = 0;
  std::uint64_t _Excluded = 0;
};

template <class Table>
constexpr bool IsTable() {
  return std::is_same<Table, QELPDMTOSManager>::value;
}

void Drop(QELBaseUnknown* iObject) {
  if (iObject) iObject->Release();
}

enum class KeyKind { kUuid, kName };

const std::vector<_SEQUENCE_octet>& HitKeys(const BenchWorld& iWorld, KeyKind iKind) {
  return iKind == KeyKind::kUuid ? iWorld._HitUuid : iWorld._HitName;
}

// ---- Calibration ------------------------------------------------------------

void MemoryTripBench(benchmark::State& ioState, std::size_t iSize) {
  const MemoryTrip list(iSize * sizeof(QELPDMTOSRecord));
  const MemoryTrip::Node* at = list.Start();
  for (auto _ : ioState) {
    at = at->_Next;
    benchmark::DoNotOptimize(at);
  }
  ioState.counters["items"] = 1;
}

// ---- Lookups ----------------------------------------------------------------

template <class Table>
void LocateBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind, bool iHit) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys =
      iHit ? HitKeys(world, iKind) : (iKind == KeyKind::kUuid ? world._MissUuid : world._MissName);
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
  const double visited = IsTable<Table>() ? world.UuidRecordsVisited(world._HitUuid) : -1;
  QELUnicodeString type;
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    benchmark::DoNotOptimize(table.GetType(world._HitUuid[i], type));
    if (++i == world._HitUuid.size()) i = 0;
  }
  meter.Finish(1, visited);
}

template <class Table>
void GetHistoUuidBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = HitKeys(world, iKind);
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

// One operation: a whole walk of one group of four, to the S_FALSE at its end.
template <class Table>
void HistoWalkBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& groups =
      iKind == KeyKind::kUuid ? world._WalkUuid : world._WalkName;
  if (groups.empty()) {
    ioState.SkipWithError("no history group of this kind");
    return;
  }
  const double visited = IsTable<Table>() ? world.HistoRecordsVisited(groups) : -1;
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    HRESULT hr = table.LocateFirstForHisto(groups[i], cursor, object);
    while (hr == S_OK) {
      Drop(object);
      hr = table.LocateNextForHisto(cursor, object);
    }
    benchmark::DoNotOptimize(hr);
    if (++i == groups.size()) i = 0;
  }
  meter.Finish(1, visited);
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
// history key, the next pass moves it back; the run ends with every key back.
template <class Table>
void UpdateHistoBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = HitKeys(world, iKind);
  const std::vector<_SEQUENCE_octet>* targets[2] = {&world._AltHisto, &world._HitHisto};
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
  for (std::size_t q = 0; q < keys.size(); ++q) table.UpdateHisto(keys[q], world._HitHisto[q]);
}

template <class Table>
void AppendQuery(Table& ioTable, const BenchWorld& iWorld, std::size_t iQuery) {
  ioTable.Append(iWorld._HitUuid[iQuery], iWorld._HitHisto[iQuery], iWorld._HitObject[iQuery],
                 KnownType(iWorld._HitType[iQuery]));
}

// Removes run in batches; each batch is registered again with the clock stopped.
template <class Table>
void RemoveBench(benchmark::State& ioState, std::size_t iSize, KeyKind iKind) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  const std::vector<_SEQUENCE_octet>& keys = HitKeys(world, iKind);
  const std::size_t batch = keys.size() < 1000 ? keys.size() : 1000;
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  while (ioState.KeepRunningBatch(static_cast<benchmark::IterationCount>(batch))) {
    const std::size_t first = i;
    for (std::size_t k = 0; k < batch; ++k) {
      benchmark::DoNotOptimize(table.Remove(keys[i]));
      if (++i == keys.size()) i = 0;
    }
    meter.Pause();
    for (std::size_t k = 0, q = first; k < batch; ++k) {
      AppendQuery(table, world, q);
      if (++q == keys.size()) q = 0;
    }
    meter.Resume();
  }
  meter.Finish();
}

// One operation: a Remove then an Append of the same key, which takes the
// record the Remove just freed (steady state, no growth).
template <class Table>
void AppendReuseBench(benchmark::State& ioState, std::size_t iSize) {
  BenchWorld& world = BenchWorld::Get(iSize);
  Table& table = world.Filled<Table>();
  std::size_t i = 0;
  AllocationMeter meter(ioState);
  for (auto _ : ioState) {
    table.Remove(world._HitUuid[i]);
    AppendQuery(table, world, i);
    if (++i == world._HitUuid.size()) i = 0;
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
    for (std::size_t i = 0; i < iSize; ++i) {
      table->Append(world._Uuids[i], world._Histos[i], &world._Objects[i], KnownType(i));
    }
  }
  meter.Finish();
}

// ---- Registration -----------------------------------------------------------

typedef std::function<void(benchmark::State&)> Body;

void Register(const std::string& iName, Body iBody, double iMinTime) {
  benchmark::RegisterBenchmark(iName.c_str(), std::move(iBody))
      ->MinTime(iMinTime)
      ->Unit(benchmark::kNanosecond);
}

template <class Table>
Body BodyOf(const std::string& iOperation, std::size_t n) {
  if (iOperation == "LocateHit.uuid")
    return [=](benchmark::State& s) { LocateBench<Table>(s, n, KeyKind::kUuid, true); };
  if (iOperation == "LocateHit.name")
    return [=](benchmark::State& s) { LocateBench<Table>(s, n, KeyKind::kName, true); };
  if (iOperation == "LocateMiss.uuid")
    return [=](benchmark::State& s) { LocateBench<Table>(s, n, KeyKind::kUuid, false); };
  if (iOperation == "LocateMiss.name")
    return [=](benchmark::State& s) { LocateBench<Table>(s, n, KeyKind::kName, false); };
  if (iOperation == "GetType") return [=](benchmark::State& s) { GetTypeBench<Table>(s, n); };
  if (iOperation == "GetHistoUuid.uuid")
    return [=](benchmark::State& s) { GetHistoUuidBench<Table>(s, n, KeyKind::kUuid); };
  if (iOperation == "GetHistoUuid.name")
    return [=](benchmark::State& s) { GetHistoUuidBench<Table>(s, n, KeyKind::kName); };
  if (iOperation == "HistoWalk.uuid")
    return [=](benchmark::State& s) { HistoWalkBench<Table>(s, n, KeyKind::kUuid); };
  if (iOperation == "HistoWalk.name")
    return [=](benchmark::State& s) { HistoWalkBench<Table>(s, n, KeyKind::kName); };
  if (iOperation == "CleanDico") return [=](benchmark::State& s) { CleanDicoBench<Table>(s, n); };
  if (iOperation == "UpdateHisto.uuid")
    return [=](benchmark::State& s) { UpdateHistoBench<Table>(s, n, KeyKind::kUuid); };
  if (iOperation == "UpdateHisto.name")
    return [=](benchmark::State& s) { UpdateHistoBench<Table>(s, n, KeyKind::kName); };
  if (iOperation == "Remove.uuid")
    return [=](benchmark::State& s) { RemoveBench<Table>(s, n, KeyKind::kUuid); };
  if (iOperation == "Remove.name")
    return [=](benchmark::State& s) { RemoveBench<Table>(s, n, KeyKind::kName); };
  if (iOperation == "AppendReuse")
    return [=](benchmark::State& s) { AppendReuseBench<Table>(s, n); };
  return [=](benchmark::State& s) { AppendFreshBench<Table>(s, n); };
}

// Order matters: operations that reorder chains come after those whose
// visited counts are taken from the chains.
const char* const kOperations[] = {
    "LocateHit.uuid", "LocateHit.name",    "LocateMiss.uuid",   "LocateMiss.name",
    "GetType",        "GetHistoUuid.uuid", "GetHistoUuid.name", "HistoWalk.uuid",
    "HistoWalk.name", "CleanDico",         "UpdateHisto.uuid",  "UpdateHisto.name",
    "Remove.uuid",    "Remove.name",       "AppendReuse",       "AppendFresh",
};

void RegisterAll(bool iQuick) {
  const std::vector<std::size_t> sizes =
      iQuick ? std::vector<std::size_t>{1000, 10000}
             : std::vector<std::size_t>{1000, 10000, 100000, 1000000};
  const double minTime = iQuick ? 0.02 : 0.2;
  for (std::size_t n : sizes) {
    const std::string size = "/" + std::to_string(n);
    Register(
        "MemoryTrip/trip" + size, [=](benchmark::State& s) { MemoryTripBench(s, n); }, minTime);
    for (const char* op : kOperations) {
      Register(std::string(op) + "/baseline" + size, BodyOf<BaselineTable>(op, n), minTime);
      Register(std::string(op) + "/table" + size, BodyOf<QELPDMTOSManager>(op, n), minTime);
    }
  }
}

// Removes --quick from the arguments; true when it or the environment asks
// for the quick run.
bool TakeQuickFlag(int& ioArgc, char** ioArgv) {
  bool quick = false;
  int kept = 1;
  for (int k = 1; k < ioArgc; ++k) {
    if (std::strcmp(ioArgv[k], "--quick") == 0) {
      quick = true;
    } else {
      ioArgv[kept++] = ioArgv[k];
    }
  }
  ioArgc = kept;
  const char* env = std::getenv("QELPDMTOS_BENCH_QUICK");
  return quick || (env && *env && std::strcmp(env, "0") != 0);
}

}  // namespace
}  // namespace qelbench

int main(int argc, char** argv) {
  qelbench::RegisterAll(qelbench::TakeQuickFlag(argc, argv));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qelbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary(std::cout);
  benchmark::Shutdown();
  return 0;
}
