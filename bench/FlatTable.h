// FlatTable and GroupedTable: the table's service on an open-addressing flat
// map (boost::unordered_flat_map, absl::flat_hash_map), written as a careful
// user writes it for this key format, the peers the targets are set against.
//
// Keys: a key is reduced in place into a view of the caller's octets
// (PeerKeys.h, no copy, no call into the library). A reduced key of 16 octets
// (every bare UUID and every name whose second component is empty) is held
// by value, two 64-bit words, in the slot of the short map; a longer reduced
// key (a whole-name key, one record in eight in the benchmark) goes to the
// long map, which holds a heap copy of its octets and is searched with the
// view (heterogeneous lookup, no copy of the query).
//
// FlatTable: the reduced key to the counted object, nothing else: a slot is
// the key and a pointer. It serves Locate (and Append and Remove to fill and
// empty it): the lookup peer.
//
// GroupedTable: the reduced key to the object and the number of its group; a
// group per history key as given (compared octet for octet, as the table
// compares them) lists its members oldest first, so that a walk reads it from
// the back, newest first as the table walks, each member holding the object
// and the member's key: a walk step reads the member and the object, no
// lookup. The members lie in the group itself up to four (the library's
// small vector), the key beside them. A group is found from its history key by a third flat map
// whose keys view the group's own copy of its key; groups live in a deque, which never moves them,
// and a group that empties is put on a free list. It serves Append, Remove and the history walk
// (and Locate, for the fill's check).
//
// Both: liveness is the framework handle test, a reference is taken at
// Append and at each object a lookup or a walk returns and given back at
// removal and destruction, dead entries a lookup or a walk meets are dropped
// (as the table and every other peer do). The type name is checked (at least
// one character) and not kept: no peer of this kind is asked for it. The walk
// keeps its position inside the table: one walk at a time, and the cursor is
// only a token.
//
// The Maps policy names the map: BoostFlat or AbslFlat. The member functions
// are defined in FlatTableImpl.h and instantiated each in the translation unit
// of its map (BoostFlatTable.cpp, AbslFlatTable.cpp): whoever includes this
// header sees declarations only, so nothing of a peer is inlined into the
// benchmark's loops.
//
// Invariants (GroupedTable):
//   1. Every entry of the short and long maps is a member of exactly the
//      group its group_ names, and each group's members are entries.
//   2. The history map holds exactly the groups that have members; a group on
//      the free list has none.
#ifndef FlatTable_h
#define FlatTable_h

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "PeerKeys.h"
#include "QELBaseUnknown.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"

namespace qelbench {

// A reduced key of 16 octets, by value.
struct Uuid16 {
  std::uint64_t lo_, hi_;
  bool operator==(const Uuid16& iOther) const { return lo_ == iOther.lo_ && hi_ == iOther.hi_; }
};

// A run of octets someone else owns.
struct OctetsView {
  const unsigned char* data_;
  std::uint32_t length_;
};

// A longer reduced key, its octets in a heap block of its own, which stays
// where it is when the key moves with its slot. The map's owner frees the
// block when it erases the key (a plain pointer: the slots stay trivially
// movable).
struct HeldKey {
  const unsigned char* octets_;
  std::uint32_t length_;
};

// Octet runs compared as the other careful peers compare them (SameOctets):
// for long keys and history keys, by view.
struct OctetsEqual {
  using is_transparent = void;
  static OctetsView Of(const OctetsView& iKey) { return iKey; }
  static OctetsView Of(const HeldKey& iKey) { return {iKey.octets_, iKey.length_}; }
  template <class A, class B>
  bool operator()(const A& iA, const B& iB) const {
    const OctetsView a = Of(iA), b = Of(iB);
    return SameOctets(a.data_, a.length_, b.data_, b.length_);
  }
};

// The hashes of each map's kind, defined in its translation unit: for the
// short map's keys, and a transparent one for octet runs; and the library's
// small vector for a group's members.
struct BoostFlat {
  struct UuidHash {
    std::size_t operator()(const Uuid16& iKey) const;
  };
  struct OctetsHash {
    using is_transparent = void;
    std::size_t operator()(const OctetsView& iKey) const;
    std::size_t operator()(const HeldKey& iKey) const { return (*this)(OctetsEqual::Of(iKey)); }
  };
  template <class K, class V, class H, class E = std::equal_to<K>>
  using Map = boost::unordered_flat_map<K, V, H, E>;
  template <class T>
  using Members = boost::container::small_vector<T, 4>;
};

struct AbslFlat {
  struct UuidHash {
    std::size_t operator()(const Uuid16& iKey) const;
  };
  struct OctetsHash {
    using is_transparent = void;
    std::size_t operator()(const OctetsView& iKey) const;
    std::size_t operator()(const HeldKey& iKey) const { return (*this)(OctetsEqual::Of(iKey)); }
  };
  template <class K, class V, class H, class E = std::equal_to<K>>
  using Map = absl::flat_hash_map<K, V, H, E>;
  template <class T>
  using Members = absl::InlinedVector<T, 4>;
};

template <class Maps>
class FlatTable {
 public:
  FlatTable() = default;
  ~FlatTable();
  FlatTable(const FlatTable&) = delete;
  FlatTable& operator=(const FlatTable&) = delete;

  HRESULT Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                 QELBaseUnknown* iObject, const QELUnicodeString& iType);
  HRESULT Remove(const _SEQUENCE_octet& iUuid);
  HRESULT Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject);

 private:
  typedef typename Maps::template Map<Uuid16, QELBaseUnknown*, typename Maps::UuidHash> ShortMap;
  typedef
      typename Maps::template Map<HeldKey, QELBaseUnknown*, typename Maps::OctetsHash, OctetsEqual>
          LongMap;

  ShortMap short_;
  LongMap long_;
};

template <class Maps>
class GroupedTable {
 public:
  GroupedTable() = default;
  ~GroupedTable();
  GroupedTable(const GroupedTable&) = delete;
  GroupedTable& operator=(const GroupedTable&) = delete;

  HRESULT Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                 QELBaseUnknown* iObject, const QELUnicodeString& iType);
  HRESULT Remove(const _SEQUENCE_octet& iUuid);
  HRESULT Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject);
  HRESULT LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                              QELBaseUnknown*& oObject);
  HRESULT LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject);

 private:
  struct Entry {
    QELBaseUnknown* object_;
    std::uint32_t group_;
  };
  // A group's member: its object, and its key (long_ set for a long key,
  // viewing the long map's heap copy; else uuid_).
  struct Member {
    QELBaseUnknown* object_;
    OctetsView long_;
    Uuid16 uuid_;
  };
  // Up to four members inline (the groups of the benchmark hold four; a
  // larger group moves its members to the heap).
  struct Group {
    _SEQUENCE_octet key_;                              // the history key as given
    typename Maps::template Members<Member> members_;  // oldest first
  };
  typedef typename Maps::template Map<Uuid16, Entry, typename Maps::UuidHash> ShortMap;
  typedef typename Maps::template Map<HeldKey, Entry, typename Maps::OctetsHash, OctetsEqual>
      LongMap;
  typedef
      typename Maps::template Map<OctetsView, std::uint32_t, typename Maps::OctetsHash, OctetsEqual>
          HistoMap;
  static constexpr std::uint32_t kNoGroup = ~std::uint32_t{0};

  // The group of iHistoUuid, made (or taken from the free list) if none.
  std::uint32_t GroupFor(const _SEQUENCE_octet& iHistoUuid);
  // Takes the member iMember out of group iGroup, and the group out of the
  // history map when it empties.
  void Unlink(std::uint32_t iGroup, const Member& iMember);
  // Drops the entry of iMember's key: unlinked, erased, its reference given
  // back (what Remove does once it has found the entry).
  void Erase(std::uint32_t iGroup, const Member& iMember);
  HRESULT StepWalk(void*& oCursor, QELBaseUnknown*& oObject);

  ShortMap short_;
  LongMap long_;
  HistoMap histo_;
  std::deque<Group> groups_;
  std::vector<std::uint32_t> freeGroups_;
  // The walk under way: its group, and how many of its members (from the
  // front) are still to be met, newest (the back) first.
  std::uint32_t walkGroup_ = kNoGroup;
  std::size_t walkLeft_ = 0;
};

typedef FlatTable<BoostFlat> BoostFlatTable;
typedef FlatTable<AbslFlat> AbslFlatTable;
typedef GroupedTable<BoostFlat> BoostGroupedTable;
typedef GroupedTable<AbslFlat> AbslGroupedTable;

extern template class FlatTable<BoostFlat>;
extern template class FlatTable<AbslFlat>;
extern template class GroupedTable<BoostFlat>;
extern template class GroupedTable<AbslFlat>;

}  // namespace qelbench

#endif
