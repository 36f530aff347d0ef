// BenchWorld: the keys, objects and filled tables the benchmarks share.
//
// One world per table size n: n counted objects registered in the table
// (QELPDMTOSManager) and in each peer (the flat maps of FlatTable.h, plain and
// grouped, and, up to kOldPeersUpTo records, StdTable, IntrusiveTable and
// TypicalTable), in the same order and under the same keys: seven records in
// eight under a random bare UUID, the eighth under a whole-name key (a
// composite name of 35 octets whose second component is not empty, its own
// reduced key). Type names are the thirteen known ones in turn; history keys
// are shared by groups of four records (even groups a bare UUID, odd groups a
// composite name). At 10^5 records, 1000 records scattered over the table
// share one further history key instead, for the cold walk.
//
// Query lists are laid out in the order they are asked, so reading the next
// query never costs a memory trip of its own: hits in random order by bare
// UUID, by equivalent composite names of 31, 35 and 65 octets, and by
// whole-name key; misses likewise. Removals take their keys from pools of
// their own, a fresh key for every removal until the pool is used up; from
// 10^5 records on the pools are disjoint from the hit lists, so that the
// records a removal re-registers at its chain head are never looked up again.
// (Below that a chain holds one record or none and depth does not matter.)
//
// Only the sides named by Only (all when none is named) are filled: a
// profile of one side against another fills those two alone.
//
// The world for the size asked is built on first use and replaced when
// another size is asked: the benchmarks of one size run together, their
// repetitions interleaved among themselves. The sides are filled one after
// the other, so that each side's blocks lie together as they would in a
// program that keeps only that one (the intrusive peer through its fill's
// buckets: IntrusiveTable.h); building reports each fill's time and the heap
// octets per record it added, and the process's resident memory, on stderr;
// the heap octets per record are also kept for the summary (HeapPerRecord).
//
// What a query touches of the table's memory ("visited", each place one
// memory trip at most) is counted over the first kVisitSample keys of a list
// (the lists are in random order), as the table answers it: with the chains
// alone (the indexes beside them off), the chain's head entry and the records
// passed; once the indexes beside the chains are on, the slot, the record
// found and, for a history walk, the group's records and the lines of their
// links; in both, the heap block of a long stored key that a comparison
// reads. The caller's objects, whose liveness every side tests, are not
// counted.
//
// Ownership: the world owns the objects and the tables; tables are destroyed
// before the objects they refer to.
#ifndef BenchWorld_h
#define BenchWorld_h

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FlatTable.h"
#include "IntrusiveTable.h"
#include "MapTable.h"
#include "PlainObject.h"
#include "QELPDMTOSManager.h"

namespace qelbench {

// The thirteen type names the table knows, by index.
const QELUnicodeString& KnownType(std::size_t iIndex);

// The forms a lookup key takes.
enum class KeyKind { kUuid, kName31, kName35, kName65, kWhole };
constexpr KeyKind kKeyKinds[] = {KeyKind::kUuid, KeyKind::kName31, KeyKind::kName35,
                                 KeyKind::kName65, KeyKind::kWhole};
// "uuid", "name31", "name35", "name65", "whole".
const char* KindName(KeyKind iKind);

struct BenchWorld {
  // The largest size with the peers kept for reference (std, intrusive,
  // typical): beyond, their lookups are memory trips and chain walks, and
  // their memory would crowd out the sides the targets compare.
  static constexpr std::size_t kOldPeersUpTo = 1000000;
  static constexpr std::size_t kVisitSample = 16384;

  // The world of size iSize, built if needed.
  static BenchWorld& Get(std::size_t iSize);
  // The sides to fill from now on, by name ("table", "boost", ...); empty:
  // every side.
  static void Only(const std::vector<std::string>& iSides);
  static bool Wanted(const std::string& iSide);
  // Heap octets per record each fill added, by size and side, for every
  // world built so far.
  static const std::map<std::pair<std::size_t, std::string>, double>& HeapPerRecord();

  // The table or a peer of this world.
  template <class Table>
  Table& Filled();

  // Mean number of places of the table's memory a lookup by each key of
  // iKeys touches. With the chains alone: the head entry of its UUID chain
  // and the records up to the hit (a miss walks the whole chain). With the
  // UUID slot table: the slot, and for a hit the record. Either way, plus the
  // heap block of a long stored key compared past its length. Computed from
  // the table as it is when first asked for iKeys, over its first
  // kVisitSample keys, then remembered.
  double UuidRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const;
  // The same for a walk of each group key of iKeys to its end. With the
  // chains alone: the head entry and the whole history chain the group lies
  // in. With the group
  // index: the slot, the group's records and the lines of their links.
  // Remembered like UuidRecordsVisited.
  double HistoRecordsVisited(const std::vector<_SEQUENCE_octet>& iKeys) const;

  const std::vector<_SEQUENCE_octet>& Hits(KeyKind iKind) const;
  const std::vector<_SEQUENCE_octet>& Misses(KeyKind iKind) const;

  // Removal pools: one for removals by bare UUID, one for removals by names
  // of 31 octets reducing to them, one for the remove-and-append cycle.
  enum class Pool { kRemoveUuid, kRemoveName, kReuse };
  // The next iCount keys of a pool for side iSide, with the record each
  // removes; wraps around when the pool is used up.
  struct Registration {
    const _SEQUENCE_octet* key_;
    std::size_t record_;
  };
  std::vector<Registration> TakeRemovals(const std::string& iSide, Pool iPool, std::size_t iCount);
  // Registers record iRecord of this world in iTable again.
  template <class Table>
  void Register(Table& ioTable, std::size_t iRecord) {
    ioTable.Append(uuids_[iRecord], histos_[iRecord], &objects_[iRecord], KnownType(iRecord));
  }

  std::size_t _Size = 0;
  std::vector<PlainObject> objects_;
  // In registration order.
  std::vector<_SEQUENCE_octet> uuids_;
  std::vector<_SEQUENCE_octet> histos_;
  // Queries, in asking order, by key kind.
  std::vector<_SEQUENCE_octet> hitKeys_[5], missKeys_[5];
  // The history key of each bare-UUID hit, and of another hit for each
  // (targets for re-keying).
  std::vector<_SEQUENCE_octet> hitHisto_, altHisto_;
  // History group keys in walking order: bare ones and composite ones.
  std::vector<_SEQUENCE_octet> walkUuid_, walkName_;
  // The key of the 1000-record group (10^5 records only; else empty).
  std::vector<_SEQUENCE_octet> coldGroup_;

  // Null when not wanted; the reference peers also beyond kOldPeersUpTo.
  std::unique_ptr<QELPDMTOSManager> table_;
  std::unique_ptr<BoostFlatTable> boost_;
  std::unique_ptr<AbslFlatTable> absl_;
  std::unique_ptr<BoostGroupedTable> gboost_;
  std::unique_ptr<AbslGroupedTable> gabsl_;
  std::unique_ptr<StdTable> std_;
  std::unique_ptr<IntrusiveTable> intrusive_;
  std::unique_ptr<TypicalTable> typical_;

 private:
  void Build(std::size_t iSize);
  double CountUuidVisits(const std::vector<_SEQUENCE_octet>& iKeys) const;
  double CountHistoVisits(const std::vector<_SEQUENCE_octet>& iKeys) const;

  // Removal pools: record numbers, and the keys to remove them by.
  std::vector<std::size_t> poolRecord_[3];
  std::vector<_SEQUENCE_octet> poolKey_[3];
  std::map<std::string, std::size_t> poolAt_;
  mutable std::map<const void*, double> visited_;
};

template <>
inline QELPDMTOSManager& BenchWorld::Filled<QELPDMTOSManager>() {
  return *table_;
}
template <>
inline StdTable& BenchWorld::Filled<StdTable>() {
  return *std_;
}
template <>
inline BoostFlatTable& BenchWorld::Filled<BoostFlatTable>() {
  return *boost_;
}
template <>
inline AbslFlatTable& BenchWorld::Filled<AbslFlatTable>() {
  return *absl_;
}
template <>
inline BoostGroupedTable& BenchWorld::Filled<BoostGroupedTable>() {
  return *gboost_;
}
template <>
inline AbslGroupedTable& BenchWorld::Filled<AbslGroupedTable>() {
  return *gabsl_;
}
template <>
inline IntrusiveTable& BenchWorld::Filled<IntrusiveTable>() {
  return *intrusive_;
}
template <>
inline TypicalTable& BenchWorld::Filled<TypicalTable>() {
  return *typical_;
}

}  // namespace qelbench

#endif
