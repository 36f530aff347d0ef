// MapTable: the table's service on std::unordered_map, one template for the
// two reference peers, which differ only in how they handle keys.
//
// The reduced UUID key maps to an entry (the counted object, the type name as
// given, the history key as given); a second map takes a history key, as
// given, to its group: the entries registered with it, newest first, the
// order the table walks them in. Liveness is the framework handle test,
// references are taken and given back at the same points as the table's, dead
// entries met by a lookup or a walk are dropped, and the sweep asks the same
// PDM identifier.
//
// The Maps policy gives the maps and the key handling:
//   StdMaps      std::unordered_map written with care: keys reduced into views
//                (PeerKeys.h) and compared inline; the map is keyed by a view
//                of the key stored in the node's own entry (C++17 maps have no
//                heterogeneous lookup; nodes never move); std::hash over the
//                octets. A group lists its entries by node.
//   TypicalMaps  std::unordered_map as a typical user writes it: every key
//                copied through QELPDMTOSManager::ExtractUuidInLS into a fresh
//                sequence, the map keyed by sequences compared with the
//                framework's operator== (a memcmp of run-time length).
// The member functions are defined in MapTableImpl.h and instantiated each in
// a translation unit of its own (StdTable.cpp, TypicalTable.cpp):
// whoever includes this header sees declarations only.
//
// The history walk keeps its position inside the table: one walk at a time,
// and the cursor is only a token. Erasing an entry keeps the positions of
// every other entry and group in both maps (what CleanDico and the walk rely
// on).
//
// Ownership: one counted reference per registered object, given back at
// removal or destruction.
#ifndef MapTable_h
#define MapTable_h

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "PeerKeys.h"
#include "QELBaseUnknown.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"

namespace qelbench {

// An entry whose map key holds the reduced key itself.
struct KeyedEntry {
  KeyedEntry(QELBaseUnknown* iObject, const QELUnicodeString& iType,
             const _SEQUENCE_octet& iHistoUuid)
      : object_(iObject), type_(iType), histo_(iHistoUuid) {}
  QELBaseUnknown* object_;
  QELUnicodeString type_;
  _SEQUENCE_octet histo_;
};

struct StdMaps {
  typedef _SHAREDSEQUENCE_octet Probe;
  // A map key: a view of octets stored in the node's own value. It views the
  // caller's (equal) octets while the node is built and is re-pointed at the
  // node's copy as soon as the node exists.
  struct Key {
    mutable _SHAREDSEQUENCE_octet octets_;
  };
  // Not noexcept: the map then keeps each node's hash, and a walk compares
  // hashes before keys instead of hashing every node it passes.
  struct KeyHash {
    std::size_t operator()(const Key& iKey) const;
  };
  struct KeyEqual {
    bool operator()(const Key& iA, const Key& iB) const { return SameKey(iA.octets_, iB.octets_); }
  };
  struct Entry {
    Entry(const Probe& iUuid, QELBaseUnknown* iObject, const QELUnicodeString& iType,
          const _SEQUENCE_octet& iHistoUuid)
        : uuid_(iUuid.data(), iUuid.length()), object_(iObject), type_(iType), histo_(iHistoUuid) {}
    _SEQUENCE_octet uuid_;  // the octets the node's key views
    QELBaseUnknown* object_;
    QELUnicodeString type_;
    _SEQUENCE_octet histo_;
  };
  typedef std::unordered_map<Key, Entry, KeyHash, KeyEqual> ByUuid;
  typedef ByUuid::value_type* Member;
  struct Group {
    explicit Group(const _SEQUENCE_octet& iHistoUuid) : key_(iHistoUuid) {}
    _SEQUENCE_octet key_;  // the octets the group's key views
    std::vector<Member> members_;
  };
  typedef std::unordered_map<Key, Group, KeyHash, KeyEqual> ByHisto;

  static HRESULT Reduce(const _SEQUENCE_octet& iKey, Probe& oProbe);
  static ByUuid::iterator Find(ByUuid& ioMap, const Probe& iKey);
  static ByUuid::const_iterator Find(const ByUuid& iMap, const Probe& iKey);
  static std::pair<ByUuid::iterator, bool> Insert(ByUuid& ioMap, const Probe& iKey,
                                                  QELBaseUnknown* iObject,
                                                  const QELUnicodeString& iType,
                                                  const _SEQUENCE_octet& iHistoUuid);
  static Member MemberOf(ByUuid::iterator iEntry) { return &*iEntry; }
  static bool Is(const Member& iMember, ByUuid::iterator iEntry) { return iMember == &*iEntry; }
  static Entry& EntryOf(ByUuid&, const Member& iMember) { return iMember->second; }
  static ByUuid::iterator IteratorOf(ByUuid& ioMap, const Member& iMember);
  static Group& GroupFor(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid);
  static ByHisto::iterator FindGroup(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid);
  static const _SEQUENCE_octet& GroupKey(ByHisto::iterator iGroup) { return iGroup->second.key_; }
  static bool Equal(const _SEQUENCE_octet& iA, const _SEQUENCE_octet& iB) {
    return SameKey(iA, iB);
  }
};

struct TypicalMaps {
  typedef _SEQUENCE_octet Probe;
  struct KeyHash {
    std::size_t operator()(const _SEQUENCE_octet& iKey) const;
  };
  typedef KeyedEntry Entry;
  typedef std::unordered_map<_SEQUENCE_octet, Entry, KeyHash> ByUuid;
  typedef ByUuid::value_type* Member;
  struct Group {
    std::vector<Member> members_;
  };
  typedef std::unordered_map<_SEQUENCE_octet, Group, KeyHash> ByHisto;

  static HRESULT Reduce(const _SEQUENCE_octet& iKey, Probe& oProbe);
  static ByUuid::iterator Find(ByUuid& ioMap, const Probe& iKey);
  static ByUuid::const_iterator Find(const ByUuid& iMap, const Probe& iKey);
  static std::pair<ByUuid::iterator, bool> Insert(ByUuid& ioMap, const Probe& iKey,
                                                  QELBaseUnknown* iObject,
                                                  const QELUnicodeString& iType,
                                                  const _SEQUENCE_octet& iHistoUuid);
  static Member MemberOf(ByUuid::iterator iEntry) { return &*iEntry; }
  static bool Is(const Member& iMember, ByUuid::iterator iEntry) { return iMember == &*iEntry; }
  static Entry& EntryOf(ByUuid&, const Member& iMember) { return iMember->second; }
  static ByUuid::iterator IteratorOf(ByUuid& ioMap, const Member& iMember);
  static Group& GroupFor(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid);
  static ByHisto::iterator FindGroup(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid);
  static const _SEQUENCE_octet& GroupKey(ByHisto::iterator iGroup) { return iGroup->first; }
  static bool Equal(const _SEQUENCE_octet& iA, const _SEQUENCE_octet& iB) { return iA == iB; }
};

template <class Maps>
class MapTable {
 public:
  MapTable() = default;
  ~MapTable();
  MapTable(const MapTable&) = delete;
  MapTable& operator=(const MapTable&) = delete;

  HRESULT Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                 QELBaseUnknown* iObject, const QELUnicodeString& iType);
  HRESULT Remove(const _SEQUENCE_octet& iUuid);
  HRESULT Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject);
  HRESULT UpdateHisto(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid);
  HRESULT GetType(const _SEQUENCE_octet& iUuid, QELUnicodeString& oType) const;
  HRESULT GetHistoUuid(const _SEQUENCE_octet& iUuid, _SEQUENCE_octet& oHistoUuid) const;
  HRESULT LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                              QELBaseUnknown*& oObject);
  HRESULT LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject);
  void CleanDico();

 private:
  typedef typename Maps::Probe Probe;
  typedef typename Maps::ByUuid ByUuid;
  typedef typename Maps::ByHisto ByHisto;

  // Takes the entry out of its group (the group goes when it empties).
  void Unlink(typename ByUuid::iterator iEntry);
  // Unlinks the entry, drops it and gives its reference back.
  void Erase(typename ByUuid::iterator iEntry);
  // From the walk's position on, the first live entry; dead ones dropped.
  HRESULT StepWalk(void*& oCursor, QELBaseUnknown*& oObject);

  ByUuid byUuid_;
  ByHisto byHisto_;
  // The walk under way: its group and the next position in its list. Set by
  // LocateFirstForHisto before any use.
  typename ByHisto::iterator walkGroup_{};
  std::size_t walkAt_ = 0;
};

typedef MapTable<StdMaps> StdTable;
typedef MapTable<TypicalMaps> TypicalTable;

extern template class MapTable<StdMaps>;
extern template class MapTable<TypicalMaps>;

}  // namespace qelbench

#endif
