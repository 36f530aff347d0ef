// The baseline table on standard containers.
#include "BaselineTable.h"

#include "QELBaseUnknown_var.h"
#include "QELIPDMDataObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSManager.h"

namespace qelbench {

// Keeps registered objects findable by reduced UUID and by history key. byUuid_ owns the entries
// and their references; byHisto_ holds plain pointers to those entries, which stay valid because
// unordered_map nodes do not move on rehash. A link must therefore go no later than its entry.
// Lookups and the sweep drop entries whose object fails the liveness test, and a history walk
// resumes from the iterators kept in the table.
BaselineTable::~BaselineTable() {
  for (auto& entry : byUuid_) entry.second._Object->Release();
}

void BaselineTable::EraseHistoLink(ByUuid::value_type* iEntry) {
  auto range = byHisto_.equal_range(iEntry->second._HistoUuid);
  // Entries can share a history key, so the link is recognised by the entry's address, not by the
  // key.
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == iEntry) {
      byHisto_.erase(it);
      return;
    }
  }
}

BaselineTable::ByUuid::iterator BaselineTable::Erase(ByUuid::iterator iEntry) {
  // The link goes first: finding it reads the history key still stored in the entry.
  EraseHistoLink(&*iEntry);
  QELBaseUnknown* object = iEntry->second._Object;
  auto next = byUuid_.erase(iEntry);
  // Released last, through the saved pointer, when neither map refers to the object any more.
  object->Release();
  return next;
}

HRESULT BaselineTable::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                              QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SEQUENCE_octet uuid, histo;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  // histo only proves that the key can be reduced; the entry and the link keep the history key as
  // given.
  if (QELPDMTOSManager::ExtractUuidInLS(iHistoUuid, histo) < 0) return E_INVALIDARG;
  auto inserted = byUuid_.try_emplace(uuid, Entry{iObject, iType, iHistoUuid});
  // A UUID already present keeps its first object, type and history key; the call still answers
  // S_OK and takes no reference.
  if (!inserted.second) return S_OK;
  iObject->AddRef();
  byHisto_.emplace(iHistoUuid, &*inserted.first);
  return S_OK;
}

HRESULT BaselineTable::Remove(const _SEQUENCE_octet& iUuid) {
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return S_FALSE;
  Erase(it);
  return S_OK;
}

HRESULT BaselineTable::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return S_FALSE;
  QELBaseUnknown_var alive(it->second._Object);
  if (!alive) {
    Erase(it);
    return S_FALSE;
  }
  oObject = it->second._Object;
  // This reference is the caller's, apart from the one the table holds.
  oObject->AddRef();
  return S_OK;
}

HRESULT BaselineTable::UpdateHisto(const _SEQUENCE_octet& iUuid,
                                   const _SEQUENCE_octet& iHistoUuid) {
  _SEQUENCE_octet uuid, histo;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  if (QELPDMTOSManager::ExtractUuidInLS(iHistoUuid, histo) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return E_FAIL;
  if (it->second._HistoUuid == iHistoUuid) return S_OK;
  // Must precede the assignment below, since the link is searched under the old history key.
  EraseHistoLink(&*it);
  it->second._HistoUuid = iHistoUuid;
  byHisto_.emplace(iHistoUuid, &*it);
  return S_OK;
}

HRESULT BaselineTable::GetType(const _SEQUENCE_octet& iUuid, QELUnicodeString& oType) const {
  oType = "NotFoundInMOVRASession";
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return E_FAIL;
  oType = it->second._Type;
  return S_OK;
}

HRESULT BaselineTable::GetHistoUuid(const _SEQUENCE_octet& iUuid,
                                    _SEQUENCE_octet& oHistoUuid) const {
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return E_FAIL;
  oHistoUuid = it->second._HistoUuid;
  return S_OK;
}

HRESULT BaselineTable::StepWalk(void*& oCursor, QELBaseUnknown*& oObject) {
  // With A live, B dead and C live in a group, the first call returns A, the second drops B and
  // returns C, and the third gives S_FALSE and a null cursor.
  while (walkAt_ != walkEnd_) {
    ByUuid::value_type* entry = walkAt_->second;
    QELBaseUnknown_var alive(entry->second._Object);
    if (!!alive) {
      oObject = entry->second._Object;
      oObject->AddRef();
      // Stepping on before returning lets the next call resume after this object.
      ++walkAt_;
      oCursor = this;
      return S_OK;
    }
    // Dead: its history link is the one under the walk, dropped here so the
    // walk goes on from the next one.
    walkAt_ = byHisto_.erase(walkAt_);
    QELBaseUnknown* object = entry->second._Object;
    byUuid_.erase(entry->first);
    object->Release();
  }
  oCursor = nullptr;
  return S_FALSE;
}

HRESULT BaselineTable::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                           QELBaseUnknown*& oObject) {
  oObject = nullptr;
  // The key is looked up as given, matching how Append and UpdateHisto store it.
  auto range = byHisto_.equal_range(iHistoUuid);
  walkAt_ = range.first;
  walkEnd_ = range.second;
  return StepWalk(oCursor, oObject);
}

HRESULT BaselineTable::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  if (ioCursor != this) return E_INVALIDARG;
  return StepWalk(ioCursor, oObject);
}

void BaselineTable::CleanDico() {
  for (auto it = byUuid_.begin(); it != byUuid_.end();) {
    QELBaseUnknown* object = it->second._Object;
    QELBaseUnknown_var alive(object);
    if (!alive) {
      // Erase returns the following entry, so the loop skips its own increment.
      it = Erase(it);
      continue;
    }
    QELIPDMDataObject_var data(object);
    if (!!data && data->GetPDMIdentifier().length() < 1) {
      it = Erase(it);
      QELLinkablePDMAdapter::ResetPDMAdapterDelegation(data.Ptr());
      continue;
    }
    ++it;
  }
}

}  // namespace qelbench
