// Building the benchmark worlds and counting the records their queries visit.
#include "BenchWorld.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "BenchKeys.h"
#include "KnownTypes.h"
#include "QELPDMTOSInspector.h"

namespace qelbench {

namespace {

// Enough queries to defeat every cache at the largest size while keeping the
// query lists themselves small.
constexpr std::size_t kMaxQueries = 1u << 18;
// Keys per removal pool once the pools are kept apart from the hit lists.
constexpr std::size_t kPoolSize = 12000;
constexpr std::size_t kColdWorld = 100000;
constexpr std::size_t kColdGroup = 1000;

// Names that reduce to iUuid (second component empty), and whole-name keys.
_SEQUENCE_octet NameOf(const _SEQUENCE_octet& iUuid, KeyKind iKind) {
  switch (iKind) {
    case KeyKind::kName31:
      return Name(iUuid, 0, 4, 6);
    case KeyKind::kName35:
      return Name(iUuid, 0, 6, 8);
    case KeyKind::kName65:
      return Name(iUuid, 0, 20, 24);
    case KeyKind::kWhole:
      return Name(iUuid, 4, 4, 6);
    case KeyKind::kUuid:
      break;
  }
  return iUuid;
}

// Octets the heap has handed out and not taken back (glibc's count, which
// freed memory kept for reuse does not blur as it blurs the resident size);
// 0 where it is not known.
double HeapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
#else
  return 0;
#endif
}

// The process's resident memory in MiB, from /proc (0 where there is none).
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * 4096.0 / (1024.0 * 1024.0);
}

// The intrusive peer is filled in buckets of its own (IntrusiveTable.h); the
// other sides take their Appends as they come.
template <class Table>
void BeginFill(Table&, std::size_t) {}
template <class Table>
void EndFill(Table&) {}
void BeginFill(IntrusiveTable& ioTable, std::size_t iRecords) { ioTable.BeginFill(iRecords); }
void EndFill(IntrusiveTable& ioTable) { ioTable.EndFill(); }

}  // namespace

const QELUnicodeString& KnownType(std::size_t iIndex) {
  static const std::vector<QELUnicodeString> types = [] {
    std::vector<QELUnicodeString> names;
    for (const KnownTypeCode& t : kKnownTypes) names.emplace_back(t.name_);
    return names;
  }();
  return types[iIndex % kKnownTypeCount];
}

const char* KindName(KeyKind iKind) {
  static const char* const kNames[] = {"uuid", "name31", "name35", "name65", "whole"};
  return kNames[static_cast<int>(iKind)];
}

namespace {

std::vector<std::string>& OnlySides() {
  static std::vector<std::string> sides;
  return sides;
}

std::map<std::pair<std::size_t, std::string>, double>& HeapFigures() {
  static std::map<std::pair<std::size_t, std::string>, double> figures;
  return figures;
}

}  // namespace

void BenchWorld::Only(const std::vector<std::string>& iSides) { OnlySides() = iSides; }

bool BenchWorld::Wanted(const std::string& iSide) {
  const std::vector<std::string>& only = OnlySides();
  return only.empty() || std::find(only.begin(), only.end(), iSide) != only.end();
}

const std::map<std::pair<std::size_t, std::string>, double>& BenchWorld::HeapPerRecord() {
  return HeapFigures();
}

BenchWorld& BenchWorld::Get(std::size_t iSize) {
  static std::unique_ptr<BenchWorld> current;
  if (!current || current->_Size != iSize) {
    current.reset();  // the old world's memory goes before the new one is built
    current.reset(new BenchWorld);
    current->Build(iSize);
  }
  return *current;
}

const std::vector<_SEQUENCE_octet>& BenchWorld::Hits(KeyKind iKind) const {
  return hitKeys_[static_cast<int>(iKind)];
}

const std::vector<_SEQUENCE_octet>& BenchWorld::Misses(KeyKind iKind) const {
  return missKeys_[static_cast<int>(iKind)];
}

void BenchWorld::Build(std::size_t iSize) {
  const auto start = std::chrono::steady_clock::now();
  _Size = iSize;
  std::mt19937_64 random(0x5EED0000 + iSize);
  objects_.resize(iSize);
  uuids_.reserve(iSize);
  histos_.reserve(iSize);
  std::vector<std::size_t> bare, whole;
  _SEQUENCE_octet group;
  for (std::size_t i = 0; i < iSize; ++i) {
    const _SEQUENCE_octet uuid = RandomUuid(random);
    if (i % 8 == 7) {
      uuids_.push_back(NameOf(uuid, KeyKind::kWhole));
      whole.push_back(i);
    } else {
      uuids_.push_back(uuid);
      bare.push_back(i);
    }
    if (i % 4 == 0) {
      const _SEQUENCE_octet histo = RandomUuid(random);
      group = (i / 4) % 2 == 0 ? histo : Name(histo, 4, 0, 0);
    }
    histos_.push_back(group);
  }
  if (iSize == kColdWorld) {
    const _SEQUENCE_octet cold = RandomUuid(random);
    coldGroup_.push_back(cold);
    std::vector<std::size_t> all(iSize);
    for (std::size_t i = 0; i < iSize; ++i) all[i] = i;
    std::shuffle(all.begin(), all.end(), random);
    for (std::size_t k = 0; k < kColdGroup; ++k) histos_[all[k]] = cold;
  }

  // One side after the other, so that each side's blocks lie together as in
  // a program that keeps only that one, and each fill is timed.
  // Each fill also reports what it added to the resident memory, per record.
  std::string fills;
  auto fill = [&](auto& oSide, const char* iName) {
    if (!Wanted(iName)) return;
    const auto from = std::chrono::steady_clock::now();
    const double before = HeapInUse();
    oSide.reset(new typename std::decay_t<decltype(oSide)>::element_type);
    BeginFill(*oSide, iSize);
    for (std::size_t i = 0; i < iSize; ++i) Register(*oSide, i);
    EndFill(*oSide);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - from;
    const double heap = (HeapInUse() - before) / static_cast<double>(iSize);
    if (heap > 0) HeapFigures()[{iSize, iName}] = heap;
    char text[96];
    std::snprintf(text, sizeof text, "%s%s %.1f s %.0f octets/record", fills.empty() ? "" : ", ",
                  iName, took.count(), heap);
    fills += text;
  };
  fill(table_, "table");
  fill(boost_, "boost");
  fill(absl_, "absl");
  fill(gboost_, "gboost");
  fill(gabsl_, "gabsl");
  if (iSize <= kOldPeersUpTo) {
    fill(std_, "std");
    fill(intrusive_, "intrusive");
    fill(typical_, "typical");
  }

  std::shuffle(bare.begin(), bare.end(), random);
  std::shuffle(whole.begin(), whole.end(), random);
  // From 10^5 records on, the removal pools come from the end of the shuffled
  // records and the hit lists from the start, apart. Below, every list draws
  // on all records.
  const bool apart = bare.size() >= 6 * kPoolSize;
  const std::size_t hitRoom = apart ? bare.size() - 3 * kPoolSize : bare.size();
  const std::size_t queries = std::min(hitRoom, kMaxQueries);
  for (std::size_t q = 0; q < queries; ++q) {
    const std::size_t i = bare[q];
    for (KeyKind kind : kKeyKinds) {
      if (kind == KeyKind::kWhole) continue;
      hitKeys_[static_cast<int>(kind)].push_back(NameOf(uuids_[i], kind));
      missKeys_[static_cast<int>(kind)].push_back(NameOf(RandomUuid(random), kind));
    }
    hitHisto_.push_back(histos_[i]);
  }
  for (std::size_t q = 0; q < queries; ++q) altHisto_.push_back(hitHisto_[(q + 1) % queries]);
  const std::size_t wholeQueries = std::min(whole.size(), kMaxQueries);
  for (std::size_t q = 0; q < wholeQueries; ++q) {
    hitKeys_[static_cast<int>(KeyKind::kWhole)].push_back(uuids_[whole[q]]);
    missKeys_[static_cast<int>(KeyKind::kWhole)].push_back(
        NameOf(RandomUuid(random), KeyKind::kWhole));
  }
  for (int pool = 0; pool < 3; ++pool) {
    const std::size_t size = apart ? kPoolSize : bare.size();
    for (std::size_t k = 0; k < size; ++k) {
      const std::size_t i = apart ? bare[hitRoom + pool * kPoolSize + k] : bare[k];
      poolRecord_[pool].push_back(i);
      poolKey_[pool].push_back(pool == static_cast<int>(Pool::kRemoveName)
                                   ? NameOf(uuids_[i], KeyKind::kName31)
                                   : uuids_[i]);
    }
  }

  std::vector<std::size_t> groups(iSize / 4);
  for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = g;
  std::shuffle(groups.begin(), groups.end(), random);
  for (std::size_t g : groups) {
    if (!coldGroup_.empty() && histos_[g * 4] == coldGroup_[0]) continue;
    (g % 2 == 0 ? walkUuid_ : walkName_).push_back(histos_[g * 4]);
  }
  // A side that lost records in its fill would time misses as hits: every
  // side must find the first hits of each key form and none of the misses.
  // A profile (QELPDMTOS_BENCH_PROFILE set) counts the calls of its row
  // alone, and goes without.
  const char* profile = std::getenv("QELPDMTOS_BENCH_PROFILE");
  auto check = [&](auto& ioSide, const char* iName) {
    if (!ioSide || (profile && *profile)) return;
    for (KeyKind kind : kKeyKinds) {
      const std::size_t sample = std::min<std::size_t>(Hits(kind).size(), 256);
      for (std::size_t q = 0; q < sample; ++q) {
        QELBaseUnknown* object = nullptr;
        const bool hit = ioSide->Locate(Hits(kind)[q], object) == S_OK;
        if (object) object->Release();
        const bool miss = ioSide->Locate(Misses(kind)[q], object) == S_FALSE;
        if (!hit || !miss) {
          std::fprintf(stderr, "%s at %zu records: query %zu by %s answers wrongly\n", iName, iSize,
                       q, KindName(kind));
          std::abort();
        }
      }
    }
  };
  check(table_, "table");
  check(boost_, "boost");
  check(absl_, "absl");
  check(gboost_, "gboost");
  check(gabsl_, "gabsl");
  check(std_, "std");
  check(intrusive_, "intrusive");
  check(typical_, "typical");
  // The grouped peers and the std peer must walk a group as the table does:
  // the same objects, newest first.
  auto walk = [](auto& ioSide, const _SEQUENCE_octet& iGroup) {
    std::vector<QELBaseUnknown*> met;
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    for (HRESULT hr = ioSide.LocateFirstForHisto(iGroup, cursor, object); hr == S_OK;
         hr = ioSide.LocateNextForHisto(cursor, object)) {
      met.push_back(object);
      object->Release();
    }
    return met;
  };
  auto checkWalks = [&](auto& ioSide, const char* iName) {
    if (!ioSide || !table_ || (profile && *profile)) return;
    for (const std::vector<_SEQUENCE_octet>* groups : {&walkUuid_, &walkName_}) {
      for (std::size_t q = 0; q < std::min<std::size_t>(groups->size(), 64); ++q) {
        if (walk(*ioSide, (*groups)[q]) == walk(*table_, (*groups)[q])) continue;
        std::fprintf(stderr, "%s at %zu records: the walk of group %zu differs from the table's\n",
                     iName, iSize, q);
        std::abort();
      }
    }
  };
  checkWalks(gboost_, "gboost");
  checkWalks(gabsl_, "gabsl");
  checkWalks(std_, "std");

  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "world of %zu records built in %.1f s (filling %s); resident %.0f MiB\n",
               iSize, took.count(), fills.c_str(), ResidentMiB());
}

std::vector<BenchWorld::Registration> BenchWorld::TakeRemovals(const std::string& iSide, Pool iPool,
                                                               std::size_t iCount) {
  const int pool = static_cast<int>(iPool);
  const std::size_t size = poolRecord_[pool].size();
  std::size_t& at = poolAt_[iSide + "/" + std::to_string(pool)];
  std::vector<Registration> taken;
  taken.reserve(iCount);
  for (std::size_t k = 0; k < iCount && size > 0; ++k) {
    taken.push_back({&poolKey_[pool][at], poolRecord_[pool][at]});
    if (++at == size) at = 0;
  }
  return taken;
}

double BenchWorld::UuidRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const {
  auto known = visited_.find(&iKeys);
  if (known != visited_.end()) return known->second;
  return visited_[&iKeys] = CountUuidVisits(iKeys);
}

double BenchWorld::HistoRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const {
  auto known = visited_.find(&iKeys);
  if (known != visited_.end()) return known->second;
  return visited_[&iKeys] = CountHistoVisits(iKeys);
}

namespace {

// A stored key longer than a sequence's inline room lives in a heap block of
// its own, which a comparison that gets past the lengths reads.
bool OnHeap(const _SEQUENCE_octet& iKey) { return iKey.length() > _SEQUENCE_octet::kInlineOctets; }

// What comparing iStored with a key of iLength octets reads besides the
// record: its heap block, when the lengths agree and the key lives there.
double KeyBlock(const _SEQUENCE_octet& iStored, std::uint32_t iLength) {
  return iStored.length() == iLength && OnHeap(iStored) ? 1 : 0;
}

}  // namespace

double BenchWorld::CountUuidVisits(const std::vector<_SEQUENCE_octet>& iKeys) const {
  const std::size_t count = std::min(iKeys.size(), kVisitSample);
  if (count == 0) return 0;
  const bool indexed = QELPDMTOSInspector::UuidIndexOn(*table_);
  double total = 0;
  _SEQUENCE_octet uuid;
  for (std::size_t q = 0; q < count; ++q) {
    const _SEQUENCE_octet& key = iKeys[q];
    QELPDMTOSManager::ExtractUuidInLS(key, uuid);
    if (indexed) {
      // The run of slots from the key's home (one line, or two adjacent),
      // then the record its fingerprint names: the hit. A miss reads no
      // record: its 32-bit fingerprint matches another key's about once in
      // 10^9 probes.
      ++total;
      if (const QELPDMTOSRecord* r = QELPDMTOSInspector::RetrieveRecordByUuid(*table_, uuid)) {
        total += 1 + KeyBlock(QELPDMTOSInspector::Uuid(*r), uuid.length());
      }
      continue;
    }
    // The chain's head entry, then the records passed.
    ++total;
    const int h = QELPDMTOSInspector::HashFunction(*table_, uuid);
    for (const QELPDMTOSRecord* r = QELPDMTOSInspector::FirstInUuidCell(*table_, h); r;
         r = r->GetNextInUuidCell()) {
      total += 1 + KeyBlock(QELPDMTOSInspector::Uuid(*r), uuid.length());
      if (QELPDMTOSInspector::Uuid(*r) == uuid) break;
    }
  }
  return total / static_cast<double>(count);
}

double BenchWorld::CountHistoVisits(const std::vector<_SEQUENCE_octet>& iKeys) const {
  const std::size_t count = std::min(iKeys.size(), kVisitSample);
  if (count == 0) return 0;
  const bool indexed = QELPDMTOSInspector::GroupIndexOn(*table_);
  double total = 0;
  std::vector<long long> linkLines;
  for (std::size_t q = 0; q < count; ++q) {
    const _SEQUENCE_octet& key = iKeys[q];
    if (indexed) {
      // The group's slot, its newest record (whose key is compared), then
      // from each record its link to the next older one: the group's records
      // and the lines of their links (eight to a line, in the record's
      // bucket and order: the links of neighbouring records share one).
      ++total;
      linkLines.clear();
      QELPDMTOSRecord* r = QELPDMTOSInspector::RetrieveRecordByHistoUuid(*table_, key, nullptr);
      if (r) total += KeyBlock(QELPDMTOSInspector::HistoUuid(*r), key.length());
      for (; r; r = QELPDMTOSInspector::RetrieveRecordByHistoUuid(
                    *table_, QELPDMTOSInspector::HistoUuid(*r), r)) {
        ++total;
        linkLines.push_back(QELPDMTOSInspector::IndexPosition(*table_, r) >> 3);
      }
      std::sort(linkLines.begin(), linkLines.end());
      total +=
          static_cast<double>(std::unique(linkLines.begin(), linkLines.end()) - linkLines.begin());
      continue;
    }
    // The chain's head entry and the whole history chain the group lies in:
    // a walk to its end passes every record of it.
    ++total;
    const int h = QELPDMTOSInspector::FullHashFunction(*table_, key);
    for (const QELPDMTOSRecord* r = QELPDMTOSInspector::FirstInHistoUuidCell(*table_, h); r;
         r = r->GetNextInHistoUuidCell()) {
      total += 1 + KeyBlock(QELPDMTOSInspector::HistoUuid(*r), key.length());
    }
  }
  return total / static_cast<double>(count);
}

}  // namespace qelbench
