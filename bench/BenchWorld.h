// BenchWorld: the keys, objects and two filled tables the benchmarks share.
//
// One world per table size n: n counted objects registered in both the table
// (QELPDMTOSManager) and the baseline (BaselineTable) under random bare UUIDs,
// with the thirteen known type names in turn and history keys shared by
// groups of four records (even groups a bare UUID, odd groups a composite
// name). Query lists are laid out in the order they are asked, so reading the
// next query never costs a memory trip of its own: hits in random order by
// bare UUID and by an equivalent composite name of 31 octets, misses likewise.
//
// The world for the size asked is built on first use and replaced when
// another size is asked; benchmarks are registered size by size.
//
// Ownership: the world owns the objects and both tables; tables are destroyed
// before the objects they refer to.
#ifndef BenchWorld_h
#define BenchWorld_h

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "BaselineTable.h"
#include "PlainObject.h"
#include "QELPDMTOSManager.h"

namespace qelbench {

// The thirteen type names the table knows, by index.
const QELUnicodeString& KnownType(std::size_t iIndex);

struct BenchWorld {
  // The world of size iSize, built if needed.
  static BenchWorld& Get(std::size_t iSize);

  // The table or the baseline of this world.
  template <class Table>
  Table& Filled();

  // Mean number of records a Locate visits in the table's UUID chains for
  // each query of iKeys (the hit itself counts one; a miss walks its whole
  // chain). Computed from the chains as they are when first asked for iKeys,
  // then remembered: benchmarks that reorder chains run after those that ask.
  double UuidRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const;
  // Mean length of the history chain each group key of iKeys lies in: a walk
  // to its end visits all of it. Remembered like UuidRecordsVisited.
  double HistoRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const;

  std::size_t _Size = 0;
  std::vector<PlainObject> _Objects;
  // In registration order.
  std::vector<_SEQUENCE_octet> _Uuids;
  std::vector<_SEQUENCE_octet> _Histos;
  // Queries, in asking order. _Hit* describe one registered record each.
  std::vector<_SEQUENCE_octet> _HitUuid, _HitName, _HitHisto, _AltHisto;
  std::vector<PlainObject*> _HitObject;
  std::vector<std::uint8_t> _HitType;
  std::vector<_SEQUENCE_octet> _MissUuid, _MissName;
  // History group keys in walking order: bare ones and composite ones.
  std::vector<_SEQUENCE_octet> _WalkUuid, _WalkName;

  std::unique_ptr<QELPDMTOSManager> _Table;
  std::unique_ptr<BaselineTable> _Baseline;

 private:
  void Build(std::size_t iSize);
  double CountUuidVisits(const std::vector<_SEQUENCE_octet>& iKeys) const;
  double CountHistoVisits(const std::vector<_SEQUENCE_octet>& iKeys) const;

  mutable std::map<const void*, double> _Visited;
};

template <>
inline QELPDMTOSManager& BenchWorld::Filled<QELPDMTOSManager>() {
  return *_Table;
}
template <>
inline BaselineTable& BenchWorld::Filled<BaselineTable>() {
  return *_Baseline;
}

}  // namespace qelbench

#endif
