// Building the benchmark worlds and counting the records their queries visit.
#include "BenchWorld.h"

#include <algorithm>
#include <random>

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

_SEQUENCE_octet RandomUuid(std::mt19937_64& ioRandom) {
  unsigned char octets[16];
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t word = ioRandom();
    for (int k = 0; k < 8; ++k) octets[half * 8 + k] = static_cast<unsigned char>(word >> (8 * k));
  }
  return _SEQUENCE_octet(octets, sizeof octets);
}

_SEQUENCE_octet Run(std::uint32_t iCount, unsigned char iFirst) {
  _SEQUENCE_octet run;
  run.length(iCount);
  for (std::uint32_t i = 0; i < iCount; ++i) run[i] = static_cast<unsigned char>(iFirst + i);
  return run;
}

// The composite name of iUuid whose other components have the lengths given
// (21 octets more than their sum in all).
_SEQUENCE_octet Name(const _SEQUENCE_octet& iUuid, std::uint32_t iSecond, std::uint32_t iThird,
                     std::uint32_t iFourth) {
  _SEQUENCE_octet name;
  QELBuildName_B(iUuid, Run(iSecond, 0xA1), Run(iThird, 1), Run(iFourth, 0x41), name);
  return name;
}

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

}  // namespace

const QELUnicodeString& KnownType(std::size_t iIndex) {
  static const std::vector<QELUnicodeString> types = [] {
    std::vector<QELUnicodeString> names;
    for (const KnownTypeCode& t : kKnownTypes) names.emplace_back(t._Name);
    return names;
  }();
  return types[iIndex % kKnownTypeCount];
}

const char* KindName(KeyKind iKind) {
  static const char* const kNames[] = {"uuid", "name31", "name35", "name65", "whole"};
  return kNames[static_cast<int>(iKind)];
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
  return _HitKeys[static_cast<int>(iKind)];
}

const std::vector<_SEQUENCE_octet>& BenchWorld::Misses(KeyKind iKind) const {
  return _MissKeys[static_cast<int>(iKind)];
}

void BenchWorld::Build(std::size_t iSize) {
  _Size = iSize;
  std::mt19937_64 random(0x5EED0000 + iSize);
  _Objects.resize(iSize);
  _Uuids.reserve(iSize);
  _Histos.reserve(iSize);
  std::vector<std::size_t> bare, whole;
  _SEQUENCE_octet group;
  for (std::size_t i = 0; i < iSize; ++i) {
    const _SEQUENCE_octet uuid = RandomUuid(random);
    if (i % 8 == 7) {
      _Uuids.push_back(NameOf(uuid, KeyKind::kWhole));
      whole.push_back(i);
    } else {
      _Uuids.push_back(uuid);
      bare.push_back(i);
    }
    if (i % 4 == 0) {
      const _SEQUENCE_octet histo = RandomUuid(random);
      group = (i / 4) % 2 == 0 ? histo : Name(histo, 4, 0, 0);
    }
    _Histos.push_back(group);
  }
  if (iSize == kColdWorld) {
    const _SEQUENCE_octet cold = RandomUuid(random);
    _ColdGroup.push_back(cold);
    std::vector<std::size_t> all(iSize);
    for (std::size_t i = 0; i < iSize; ++i) all[i] = i;
    std::shuffle(all.begin(), all.end(), random);
    for (std::size_t k = 0; k < kColdGroup; ++k) _Histos[all[k]] = cold;
  }

  _Table.reset(new QELPDMTOSManager);
  _Baseline.reset(new BaselineTable);
  _Absl.reset(new AbslTable);
  _Intrusive.reset(new IntrusiveTable);
  for (std::size_t i = 0; i < iSize; ++i) {
    _Table->Append(_Uuids[i], _Histos[i], &_Objects[i], KnownType(i));
    _Baseline->Append(_Uuids[i], _Histos[i], &_Objects[i], KnownType(i));
    _Absl->Append(_Uuids[i], _Histos[i], &_Objects[i], KnownType(i));
    _Intrusive->Append(_Uuids[i], _Histos[i], &_Objects[i], KnownType(i));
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
      _HitKeys[static_cast<int>(kind)].push_back(NameOf(_Uuids[i], kind));
      _MissKeys[static_cast<int>(kind)].push_back(NameOf(RandomUuid(random), kind));
    }
    _HitHisto.push_back(_Histos[i]);
  }
  for (std::size_t q = 0; q < queries; ++q) _AltHisto.push_back(_HitHisto[(q + 1) % queries]);
  const std::size_t wholeQueries = std::min(whole.size(), kMaxQueries);
  for (std::size_t q = 0; q < wholeQueries; ++q) {
    _HitKeys[static_cast<int>(KeyKind::kWhole)].push_back(_Uuids[whole[q]]);
    _MissKeys[static_cast<int>(KeyKind::kWhole)].push_back(
        NameOf(RandomUuid(random), KeyKind::kWhole));
  }
  for (int pool = 0; pool < 3; ++pool) {
    const std::size_t size = apart ? kPoolSize : bare.size();
    for (std::size_t k = 0; k < size; ++k) {
      const std::size_t i = apart ? bare[hitRoom + pool * kPoolSize + k] : bare[k];
      _PoolRecord[pool].push_back(i);
      _PoolKey[pool].push_back(pool == static_cast<int>(Pool::kRemoveName)
                                   ? NameOf(_Uuids[i], KeyKind::kName31)
                                   : _Uuids[i]);
    }
  }

  std::vector<std::size_t> groups(iSize / 4);
  for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = g;
  std::shuffle(groups.begin(), groups.end(), random);
  for (std::size_t g : groups) {
    if (!_ColdGroup.empty() && _Histos[g * 4] == _ColdGroup[0]) continue;
    (g % 2 == 0 ? _WalkUuid : _WalkName).push_back(_Histos[g * 4]);
  }
}

std::vector<BenchWorld::Registration> BenchWorld::TakeRemovals(const std::string& iSide, Pool iPool,
                                                               std::size_t iCount) {
  const int pool = static_cast<int>(iPool);
  const std::size_t size = _PoolRecord[pool].size();
  std::size_t& at = _PoolAt[iSide + "/" + std::to_string(pool)];
  std::vector<Registration> taken;
  taken.reserve(iCount);
  for (std::size_t k = 0; k < iCount && size > 0; ++k) {
    taken.push_back({&_PoolKey[pool][at], _PoolRecord[pool][at]});
    if (++at == size) at = 0;
  }
  return taken;
}

double BenchWorld::UuidRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const {
  auto known = _Visited.find(&iKeys);
  if (known != _Visited.end()) return known->second;
  return _Visited[&iKeys] = CountUuidVisits(iKeys);
}

double BenchWorld::HistoRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const {
  auto known = _Visited.find(&iKeys);
  if (known != _Visited.end()) return known->second;
  return _Visited[&iKeys] = CountHistoVisits(iKeys);
}

double BenchWorld::CountUuidVisits(const std::vector<_SEQUENCE_octet>& iKeys) const {
  if (iKeys.empty()) return 0;
  double total = 0;
  _SEQUENCE_octet uuid;
  for (const _SEQUENCE_octet& key : iKeys) {
    QELPDMTOSManager::ExtractUuidInLS(key, uuid);
    const int h = QELPDMTOSInspector::HashFunction(*_Table, uuid);
    for (const QELPDMTOSRecord* r = QELPDMTOSInspector::FirstInUuidCell(*_Table, h); r;
         r = r->GetNextInUuidCell()) {
      ++total;
      if (QELPDMTOSInspector::Uuid(*r) == uuid) break;
    }
  }
  return total / static_cast<double>(iKeys.size());
}

double BenchWorld::CountHistoVisits(const std::vector<_SEQUENCE_octet>& iKeys) const {
  if (iKeys.empty()) return 0;
  double total = 0;
  for (const _SEQUENCE_octet& key : iKeys) {
    const int h = QELPDMTOSInspector::FullHashFunction(*_Table, key);
    for (const QELPDMTOSRecord* r = QELPDMTOSInspector::FirstInHistoUuidCell(*_Table, h); r;
         r = r->GetNextInHistoUuidCell()) {
      ++total;
    }
  }
  return total / static_cast<double>(iKeys.size());
}

}  // namespace qelbench
