// The member functions of MapTable, for the translation units that
// instantiate it (one per peer: see MapTable.h).
#ifndef MapTableImpl_h
#define MapTableImpl_h

#include <algorithm>
#include <iterator>

#include "MapTable.h"
#include "QELBaseUnknown_var.h"
#include "QELIPDMDataObject.h"
#include "QELLinkablePDMAdapter.h"

namespace qelbench {

// Keeps each object under its UUID in byUuid_ and lists the same entries by histo key in byHisto_,
// holding one reference per stored object. Calls by UUID reduce the key through Maps before they
// search; Erase is the one way out of both maps and gives the reference back. The histo walk keeps
// its position in the table itself (walkGroup_, walkAt_), so one walk runs at a time, and
// LocateFirstForHisto must start it before LocateNextForHisto.
template <class Maps>
MapTable<Maps>::~MapTable() {
  for (auto& entry : byUuid_) entry.second.object_->Release();
}

// Takes the entry out of its group only; byUuid_ and the reference are untouched. The group is
// found by histo_, so this must run while histo_ still names the old group.
template <class Maps>
void MapTable<Maps>::Unlink(typename ByUuid::iterator iEntry) {
  auto group = Maps::FindGroup(byHisto_, iEntry->second.histo_);
  if (group == byHisto_.end()) return;
  auto& members = group->second.members_;
  auto at = std::find_if(members.begin(), members.end(),
                         [&](const typename Maps::Member& m) { return Maps::Is(m, iEntry); });
  if (at != members.end()) members.erase(at);
  if (members.empty()) byHisto_.erase(group);
}

// Unlink needs the live entry, so it goes first, and the pointer is saved before the entry dies.
// Release is last: if it destroys the object, both maps have already forgotten it.
template <class Maps>
void MapTable<Maps>::Erase(typename ByUuid::iterator iEntry) {
  Unlink(iEntry);
  QELBaseUnknown* object = iEntry->second.object_;
  byUuid_.erase(iEntry);
  object->Release();
}

template <class Maps>
HRESULT MapTable<Maps>::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                               QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  Probe uuid, histo;
  if (Maps::Reduce(iUuid, uuid) < 0) return E_INVALIDARG;
  // Reduced only to reject a bad key; the maps below take iHistoUuid as given. Both checks precede
  // Insert, so a refused call changes nothing.
  if (Maps::Reduce(iHistoUuid, histo) < 0) return E_INVALIDARG;
  const auto inserted = Maps::Insert(byUuid_, uuid, iObject, iType, iHistoUuid);
  // A known UUID keeps its first object, type and histo, and no reference is taken.
  if (!inserted.second) return S_OK;
  iObject->AddRef();
  // Newest first, as the table walks.
  auto& members = Maps::GroupFor(byHisto_, iHistoUuid).members_;
  members.insert(members.begin(), Maps::MemberOf(inserted.first));
  return S_OK;
}

template <class Maps>
HRESULT MapTable<Maps>::Remove(const _SEQUENCE_octet& iUuid) {
  Probe uuid;
  if (Maps::Reduce(iUuid, uuid) < 0) return E_INVALIDARG;
  const auto it = Maps::Find(byUuid_, uuid);
  if (it == byUuid_.end()) return S_FALSE;
  Erase(it);
  return S_OK;
}

template <class Maps>
HRESULT MapTable<Maps>::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  Probe uuid;
  if (Maps::Reduce(iUuid, uuid) < 0) return E_INVALIDARG;
  const auto it = Maps::Find(byUuid_, uuid);
  if (it == byUuid_.end()) return S_FALSE;
  QELBaseUnknown* object = it->second.object_;
  QELBaseUnknown_var alive(object);
  // A lookup can change the table: a dead object's entry is dropped here and reported as not
  // found.
  if (!alive) {
    Erase(it);
    return S_FALSE;
  }
  oObject = object;
  oObject->AddRef();
  return S_OK;
}

template <class Maps>
HRESULT MapTable<Maps>::UpdateHisto(const _SEQUENCE_octet& iUuid,
                                    const _SEQUENCE_octet& iHistoUuid) {
  Probe uuid, histo;
  if (Maps::Reduce(iUuid, uuid) < 0) return E_INVALIDARG;
  if (Maps::Reduce(iHistoUuid, histo) < 0) return E_INVALIDARG;
  const auto it = Maps::Find(byUuid_, uuid);
  if (it == byUuid_.end()) return E_FAIL;
  // An unchanged histo returns early, so the entry keeps its place in the group instead of moving
  // to the front.
  if (Maps::Equal(it->second.histo_, iHistoUuid)) return S_OK;
  Unlink(it);
  it->second.histo_ = iHistoUuid;
  auto& members = Maps::GroupFor(byHisto_, iHistoUuid).members_;
  members.insert(members.begin(), Maps::MemberOf(it));
  return S_OK;
}

// On failure oType holds the not-found text, for a rejected key as well as for an unknown one.
template <class Maps>
HRESULT MapTable<Maps>::GetType(const _SEQUENCE_octet& iUuid, QELUnicodeString& oType) const {
  oType = "NotFoundInMOVRASession";
  Probe uuid;
  if (Maps::Reduce(iUuid, uuid) < 0) return E_INVALIDARG;
  const auto it = Maps::Find(byUuid_, uuid);
  if (it == byUuid_.end()) return E_FAIL;
  oType = it->second.type_;
  return S_OK;
}

template <class Maps>
HRESULT MapTable<Maps>::GetHistoUuid(const _SEQUENCE_octet& iUuid,
                                     _SEQUENCE_octet& oHistoUuid) const {
  Probe uuid;
  if (Maps::Reduce(iUuid, uuid) < 0) return E_INVALIDARG;
  const auto it = Maps::Find(byUuid_, uuid);
  if (it == byUuid_.end()) return E_FAIL;
  oHistoUuid = it->second.histo_;
  return S_OK;
}

template <class Maps>
HRESULT MapTable<Maps>::StepWalk(void*& oCursor, QELBaseUnknown*& oObject) {
  while (walkGroup_ != byHisto_.end() && walkAt_ < walkGroup_->second.members_.size()) {
    const typename Maps::Member& member = walkGroup_->second.members_[walkAt_];
    QELBaseUnknown* object = Maps::EntryOf(byUuid_, member).object_;
    QELBaseUnknown_var alive(object);
    if (!!alive) {
      oObject = object;
      oObject->AddRef();
      ++walkAt_;
      // The table's own address serves as the cursor; the end of the walk sets it to null, which
      // LocateNextForHisto then refuses.
      oCursor = this;
      return S_OK;
    }
    // Dead: dropped, and the next member slides into its place (or the group
    // goes, and the walk with it).
    const _SEQUENCE_octet key = Maps::GroupKey(walkGroup_);
    // member refers into the vector that Erase shrinks, so it must not be read after this call.
    Erase(Maps::IteratorOf(byUuid_, member));
    // Looked up again because Erase may have removed the group. With members {A dead, B} and
    // walkAt_ 0, {B} remains and B is tested next at 0.
    walkGroup_ = Maps::FindGroup(byHisto_, key);
  }
  oCursor = nullptr;
  return S_FALSE;
}

template <class Maps>
HRESULT MapTable<Maps>::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                            QELBaseUnknown*& oObject) {
  oObject = nullptr;
  walkGroup_ = Maps::FindGroup(byHisto_, iHistoUuid);
  walkAt_ = 0;
  return StepWalk(oCursor, oObject);
}

template <class Maps>
HRESULT MapTable<Maps>::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  if (ioCursor != this) return E_INVALIDARG;
  return StepWalk(ioCursor, oObject);
}

template <class Maps>
void MapTable<Maps>::CleanDico() {
  for (auto it = byUuid_.begin(); it != byUuid_.end();) {
    // Taken before Erase can end it.
    const auto next = std::next(it);
    QELBaseUnknown* object = it->second.object_;
    QELBaseUnknown_var alive(object);
    if (!alive) {
      Erase(it);
    } else {
      QELIPDMDataObject_var data(object);
      // A live object goes only when data is set and its identifier is empty; without data it
      // stays.
      if (!!data && data->GetPDMIdentifier().length() < 1) {
        Erase(it);
        QELLinkablePDMAdapter::ResetPDMAdapterDelegation(data.Ptr());
      }
    }
    it = next;
  }
}

}  // namespace qelbench

#endif
