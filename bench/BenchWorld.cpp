// Building the benchmark world and counting the records its queries visit.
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

_SEQUENCE_octet RandomUuid(std::mt19937_64& ioRandom) {
  unsigned char octets[16];
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t word = ioRandom();
    for (int k = 0; k < 8; ++k) octets[half * 8 + k] = static_cast<unsigned char>(word >> (8 * k));
  }
  return _SEQUENCE_octet(octets, sizeof octets);
}

_SEQUENCE_octet Name(const _SEQUENCE_octet& iUuid, std::initializer_list<unsigned char> iSecond,
                     std::initializer_list<unsigned char> iThird,
                     std::initializer_list<unsigned char> iFourth) {
  _SEQUENCE_octet second(iSecond.begin(), static_cast<std::uint32_t>(iSecond.size()));
  _SEQUENCE_octet third(iThird.begin(), static_cast<std::uint32_t>(iThird.size()));
  _SEQUENCE_octet fourth(iFourth.begin(), static_cast<std::uint32_t>(iFourth.size()));
  _SEQUENCE_octet name;
  QELBuildName_B(iUuid, second, third, fourth, name);
  return name;
}

// The name Locate reduces to iUuid: empty second component, 31 octets in all.
_SEQUENCE_octet NameOf(const _SEQUENCE_octet& iUuid) {
  return Name(iUuid, {}, {1, 2, 3, 4}, {5, 6, 7, 8, 9, 10});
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

BenchWorld& BenchWorld::Get(std::size_t iSize) {
  static std::unique_ptr<BenchWorld> current;
  if (!current || current->_Size != iSize) {
    current.reset();  // the old world's memory goes before the new one is built
    current.reset(new BenchWorld);
    current->Build(iSize);
  }
  return *current;
}

void BenchWorld::Build(std::size_t iSize) {
  _Size = iSize;
  std::mt19937_64 random(0x5EED0000 + iSize);
  _Objects.resize(iSize);
  _Uuids.reserve(iSize);
  _Histos.reserve(iSize);
  _SEQUENCE_octet group;
  for (std::size_t i = 0; i < iSize; ++i) {
    _Uuids.push_back(RandomUuid(random));
    if (i % 4 == 0) {
      const _SEQUENCE_octet uuid = RandomUuid(random);
      group = (i / 4) % 2 == 0 ? uuid : Name(uuid, {0xA1, 0xA2, 0xA3, 0xA4}, {}, {});
    }
    _Histos.push_back(group);
  }

  _Table.reset(new QELPDMTOSManager);
  _Baseline.reset(new BaselineTable);
  for (std::size_t i = 0; i < iSize; ++i) {
    _Table->Append(_Uuids[i], _Histos[i], &_Objects[i], KnownType(i));
    _Baseline->Append(_Uuids[i], _Histos[i], &_Objects[i], KnownType(i));
  }

  std::vector<std::size_t> order(iSize);
  for (std::size_t i = 0; i < iSize; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  const std::size_t queries = std::min(iSize, kMaxQueries);
  for (std::size_t q = 0; q < queries; ++q) {
    const std::size_t i = order[q];
    _HitUuid.push_back(_Uuids[i]);
    _HitName.push_back(NameOf(_Uuids[i]));
    _HitHisto.push_back(_Histos[i]);
    _HitObject.push_back(&_Objects[i]);
    _HitType.push_back(static_cast<std::uint8_t>(i % kKnownTypeCount));
    _MissUuid.push_back(RandomUuid(random));
    _MissName.push_back(NameOf(_MissUuid.back()));
  }
  for (std::size_t q = 0; q < queries; ++q) _AltHisto.push_back(_HitHisto[(q + 1) % queries]);

  std::vector<std::size_t> groups(iSize / 4);
  for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = g;
  std::shuffle(groups.begin(), groups.end(), random);
  for (std::size_t g : groups) (g % 2 == 0 ? _WalkUuid : _WalkName).push_back(_Histos[g * 4]);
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
