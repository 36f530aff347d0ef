// The member functions of FlatTable and GroupedTable, for the translation
// units that instantiate them (one per map: see FlatTable.h).
#ifndef FlatTableImpl_h
#define FlatTableImpl_h

#include <cstring>
#include <type_traits>
#include <utility>

#include "FlatTable.h"
#include "QELBaseUnknown_var.h"

namespace qelbench {

namespace flat {

// Reads octets 0 to 7 into lo_ and 8 to 15 into hi_, so the caller must have checked that 16
// octets are there; WithMap does.
inline Uuid16 Uuid16Of(const unsigned char* iOctets) {
  return {LoadWord64(iOctets), LoadWord64(iOctets + 8)};
}

inline OctetsView ViewOf(const _SHAREDSEQUENCE_octet& iKey) { return {iKey.data(), iKey.length()}; }

// The caller takes ownership of the block: once the key is in a map, only EraseHeld or the table's
// destructor frees it. new[] gives a non-null pointer even for length 0, which lets GroupedTable
// use a non-null long_.data_ as the mark of a long key.
inline HeldKey Hold(const OctetsView& iKey) {
  unsigned char* octets = new unsigned char[iKey.length_];
  std::memcpy(octets, iKey.data_, iKey.length_);
  return {octets, iKey.length_};
}

// Erases iAt from a map of held keys, and frees its key's block.
template <class Map, class It>
void EraseHeld(Map& ioMap, It iAt) {
  // The pointer is read first, since the erase invalidates iAt and the slot that holds it.
  const unsigned char* octets = iAt->first.octets_;
  ioMap.erase(iAt);
  delete[] octets;
}

// Erases iAt from a map of either kind.
template <class Map, class It>
void EraseAt(Map& ioMap, It iAt) {
  if constexpr (std::is_same<typename Map::key_type, HeldKey>::value) {
    EraseHeld(ioMap, iAt);
  } else {
    ioMap.erase(iAt);
  }
}

// Calls iDo with the map a reduced key belongs in and the key as that map
// takes it: the short map and the key's two words, or the long map and the
// view.
template <class Short, class Long, class Do>
decltype(auto) WithMap(Short& ioShort, Long& ioLong, const _SHAREDSEQUENCE_octet& iKey, Do&& iDo) {
  // The reduced length decides, not the length given: a composite name of 35 octets that reduces
  // to its 16-octet UUID goes to the short map, while a 25-octet name that is its own reduced key
  // goes to the long one. iDo is instantiated for both maps, so its two forms must return the same
  // type.
  if (iKey.length() == 16) return iDo(ioShort, Uuid16Of(iKey.data()));
  return iDo(ioLong, ViewOf(iKey));
}

// Whether a history key and a UUID key are acceptable (the reduction's
// statuses), and the reduced UUID key.
inline bool Reduced(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet* iHistoUuid,
                    _SHAREDSEQUENCE_octet& oUuid) {
  // The reduced history key is thrown away, as only its status counts. Callers without a history
  // key pass null and skip that check.
  if (ReduceToView(iUuid, oUuid) < 0) return false;
  _SHAREDSEQUENCE_octet histo;
  return !iHistoUuid || ReduceToView(*iHistoUuid, histo) >= 0;
}

}  // namespace flat

// ---- FlatTable ----------------------------------------------------------------

template <class Maps>
FlatTable<Maps>::~FlatTable() {
  // One reference is given back per entry, matching the one taken by Append. HeldKey has no
  // destructor, so the long keys' blocks have to be freed here as well.
  for (auto& entry : short_) entry.second->Release();
  for (auto& entry : long_) {
    entry.second->Release();
    delete[] entry.first.octets_;
  }
}

// A key already present keeps its first object: the call still returns S_OK, but nothing is
// replaced and no reference is taken.
template <class Maps>
HRESULT FlatTable<Maps>::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                                QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SHAREDSEQUENCE_octet uuid;
  if (!flat::Reduced(iUuid, &iHistoUuid, uuid)) return E_INVALIDARG;
  const bool fresh = flat::WithMap(short_, long_, uuid, [&](auto& ioMap, const auto& iKey) {
    typedef std::decay_t<decltype(iKey)> K;
    if constexpr (std::is_same<K, Uuid16>::value) {
      return ioMap.try_emplace(iKey, iObject).second;
    } else {
      // The key's copy is made only when it is new (a second probe then:
      // one record in eight has a long key).
      if (ioMap.find(iKey) != ioMap.end()) return false;
      ioMap.emplace(flat::Hold(iKey), iObject);
      return true;
    }
  });
  if (fresh) iObject->AddRef();
  return S_OK;
}

template <class Maps>
HRESULT FlatTable<Maps>::Remove(const _SEQUENCE_octet& iUuid) {
  _SHAREDSEQUENCE_octet uuid;
  if (!flat::Reduced(iUuid, nullptr, uuid)) return E_INVALIDARG;
  // Null can stand for "not found" because Append refuses null objects, so no stored pointer is
  // null. The release waits until the entry is out of the map.
  QELBaseUnknown* object = flat::WithMap(short_, long_, uuid, [&](auto& ioMap, const auto& iKey) {
    const auto it = ioMap.find(iKey);
    if (it == ioMap.end()) return static_cast<QELBaseUnknown*>(nullptr);
    QELBaseUnknown* found = it->second;
    flat::EraseAt(ioMap, it);
    return found;
  });
  if (!object) return S_FALSE;
  object->Release();
  return S_OK;
}

template <class Maps>
HRESULT FlatTable<Maps>::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  _SHAREDSEQUENCE_octet uuid;
  if (!flat::Reduced(iUuid, nullptr, uuid)) return E_INVALIDARG;
  return flat::WithMap(short_, long_, uuid, [&](auto& ioMap, const auto& iKey) {
    const auto it = ioMap.find(iKey);
    if (it == ioMap.end()) return S_FALSE;
    QELBaseUnknown* object = it->second;
    QELBaseUnknown_var alive(object);
    // A dead object's entry is removed on the spot and the table's reference given back. The
    // caller sees S_FALSE and a null object, just as for an unknown key.
    if (!alive) {
      flat::EraseAt(ioMap, it);
      object->Release();
      return S_FALSE;
    }
    oObject = object;
    oObject->AddRef();
    return S_OK;
  });
}

// ---- GroupedTable -------------------------------------------------------------

template <class Maps>
GroupedTable<Maps>::~GroupedTable() {
  // Group members repeat the pointers of the key maps without references of their own, so going
  // through the two key maps releases each object once per entry.
  for (auto& entry : short_) entry.second.object_->Release();
  for (auto& entry : long_) {
    entry.second.object_->Release();
    delete[] entry.first.octets_;
  }
}

template <class Maps>
std::uint32_t GroupedTable<Maps>::GroupFor(const _SEQUENCE_octet& iHistoUuid) {
  const OctetsView key{iHistoUuid.data(), iHistoUuid.length()};
  const auto found = histo_.find(key);
  if (found != histo_.end()) return found->second;
  std::uint32_t g;
  if (!freeGroups_.empty()) {
    g = freeGroups_.back();
    freeGroups_.pop_back();
  } else {
    g = static_cast<std::uint32_t>(groups_.size());
    groups_.emplace_back();
  }
  Group& group = groups_[g];
  // The key is copied into the group before the map entry is made, because the entry's view must
  // point at the group's copy and not at the caller's octets.
  group.key_ = iHistoUuid;
  histo_.emplace(OctetsView{group.key_.data(), group.key_.length()}, g);
  return g;
}

template <class Maps>
void GroupedTable<Maps>::Unlink(std::uint32_t iGroup, const Member& iMember) {
  Group& group = groups_[iGroup];
  auto& members = group.members_;
  // Newest first: a removal mostly takes a recent member.
  for (std::size_t k = members.size(); k-- > 0;) {
    const Member& m = members[k];
    // A long key is matched by the address of its held block, which is unique to its entry, so no
    // octets are compared. A short key must first rule out long members, whose uuid_ is mere
    // filler.
    const bool same = iMember.long_.data_ ? m.long_.data_ == iMember.long_.data_
                                          : !m.long_.data_ && m.uuid_ == iMember.uuid_;
    if (!same) continue;
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(k));
    break;
  }
  if (!members.empty()) return;
  // The view is looked up through key_, which must therefore still hold the old key here. It is
  // overwritten only when GroupFor takes the group off the free list again.
  histo_.erase(OctetsView{group.key_.data(), group.key_.length()});
  freeGroups_.push_back(iGroup);
}

template <class Maps>
void GroupedTable<Maps>::Erase(std::uint32_t iGroup, const Member& iMember) {
  const Member member = iMember;  // iMember may lie in the group's list
  Unlink(iGroup, member);
  // The long key's view points into the very block about to be freed. The find reads it first, and
  // EraseHeld deletes it only after the slot is gone.
  if (member.long_.data_) {
    flat::EraseHeld(long_, long_.find(member.long_));
  } else {
    short_.erase(member.uuid_);
  }
  member.object_->Release();
}

template <class Maps>
HRESULT GroupedTable<Maps>::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                                   QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SHAREDSEQUENCE_octet uuid;
  if (!flat::Reduced(iUuid, &iHistoUuid, uuid)) return E_INVALIDARG;
  Member member{iObject, {nullptr, 0}, {0, 0}};
  Entry* entry = flat::WithMap(short_, long_, uuid, [&](auto& ioMap, const auto& iKey) {
    typedef std::decay_t<decltype(iKey)> K;
    if constexpr (std::is_same<K, Uuid16>::value) {
      // The entry carries kNoGroup until GroupFor has supplied the number below.
      const auto inserted = ioMap.try_emplace(iKey, Entry{iObject, kNoGroup});
      member.uuid_ = iKey;
      return inserted.second ? &inserted.first->second : nullptr;
    } else {
      if (ioMap.find(iKey) != ioMap.end()) return static_cast<Entry*>(nullptr);
      const auto inserted = ioMap.emplace(flat::Hold(iKey), Entry{iObject, kNoGroup});
      // The member views the map's heap copy, which stays put when a rehash moves the slots; a
      // view of the caller's key could dangle after this call.
      member.long_ = OctetsEqual::Of(inserted.first->first);
      return &inserted.first->second;
    }
  });
  if (!entry) return S_OK;
  iObject->AddRef();
  // GroupFor touches neither key map: the entry stays where it is.
  const std::uint32_t g = GroupFor(iHistoUuid);
  entry->group_ = g;
  groups_[g].members_.push_back(member);
  return S_OK;
}

template <class Maps>
HRESULT GroupedTable<Maps>::Remove(const _SEQUENCE_octet& iUuid) {
  _SHAREDSEQUENCE_octet uuid;
  if (!flat::Reduced(iUuid, nullptr, uuid)) return E_INVALIDARG;
  return flat::WithMap(short_, long_, uuid, [&](auto& ioMap, const auto& iKey) {
    typedef std::decay_t<decltype(iKey)> K;
    const auto it = ioMap.find(iKey);
    if (it == ioMap.end()) return S_FALSE;
    const Entry entry = it->second;
    Member member{entry.object_, {nullptr, 0}, {0, 0}};
    if constexpr (std::is_same<K, Uuid16>::value) {
      member.uuid_ = iKey;
    } else {
      member.long_ = OctetsEqual::Of(it->first);
    }
    // Unlink leaves the key maps alone, so the iterator is still good for the erase that follows.
    // Holding it spares the second lookup that Erase would make.
    Unlink(entry.group_, member);
    flat::EraseAt(ioMap, it);
    entry.object_->Release();
    return S_OK;
  });
}

template <class Maps>
HRESULT GroupedTable<Maps>::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  _SHAREDSEQUENCE_octet uuid;
  if (!flat::Reduced(iUuid, nullptr, uuid)) return E_INVALIDARG;
  QELBaseUnknown* object = nullptr;
  std::uint32_t group = kNoGroup;
  Member member{nullptr, {nullptr, 0}, {0, 0}};
  // The lambda only gathers what was found. Erasing waits until the liveness test, and only a dead
  // entry pays for being searched again.
  flat::WithMap(short_, long_, uuid, [&](auto& ioMap, const auto& iKey) {
    typedef std::decay_t<decltype(iKey)> K;
    const auto it = ioMap.find(iKey);
    if (it == ioMap.end()) return 0;
    object = it->second.object_;
    group = it->second.group_;
    if constexpr (std::is_same<K, Uuid16>::value) {
      member.uuid_ = iKey;
    } else {
      member.long_ = OctetsEqual::Of(it->first);
    }
    return 0;
  });
  if (!object) return S_FALSE;
  QELBaseUnknown_var alive(object);
  if (!alive) {
    member.object_ = object;
    Erase(group, member);
    return S_FALSE;
  }
  oObject = object;
  oObject->AddRef();
  return S_OK;
}

// walkLeft_ is one past the index to read next. With four members it starts at 4: index 3 is read
// and walkLeft_ becomes 3. If that member is dead, erasing index 3 shifts nothing below it, and
// the loop goes on with index 2.
template <class Maps>
HRESULT GroupedTable<Maps>::StepWalk(void*& oCursor, QELBaseUnknown*& oObject) {
  while (walkGroup_ != kNoGroup && walkLeft_ > 0) {
    const Member& member = groups_[walkGroup_].members_[walkLeft_ - 1];
    QELBaseUnknown* object = member.object_;
    QELBaseUnknown_var alive(object);
    --walkLeft_;
    if (!!alive) {
      oObject = object;
      oObject->AddRef();
      oCursor = this;
      return S_OK;
    }
    // Dead: dropped; the members before it, still to be met, keep their
    // places. A group that empties ends the walk.
    const bool last = groups_[walkGroup_].members_.size() == 1;
    Erase(walkGroup_, member);
    if (last) walkGroup_ = kNoGroup;
  }
  oCursor = nullptr;
  return S_FALSE;
}

template <class Maps>
HRESULT GroupedTable<Maps>::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                                QELBaseUnknown*& oObject) {
  oObject = nullptr;
  // The history key is searched as given, without reduction. An unknown one leaves no group to
  // walk, so StepWalk returns S_FALSE with a null cursor. Any walk already under way is replaced.
  const auto found = histo_.find(OctetsView{iHistoUuid.data(), iHistoUuid.length()});
  walkGroup_ = found == histo_.end() ? kNoGroup : found->second;
  walkLeft_ = walkGroup_ == kNoGroup ? 0 : groups_[walkGroup_].members_.size();
  return StepWalk(oCursor, oObject);
}

template <class Maps>
HRESULT GroupedTable<Maps>::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  // StepWalk nulls the cursor at the end of a walk, so one more call after S_FALSE is refused
  // here.
  if (ioCursor != this) return E_INVALIDARG;
  return StepWalk(ioCursor, oObject);
}

}  // namespace qelbench

#endif
