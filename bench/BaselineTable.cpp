// The baseline table on standard containers.
#include "BaselineTable.h"

#include "QELBaseUnknown_var.h"
#include "QELIPDMDataObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSManager.h"

namespace qelbench {

BaselineTable::~BaselineTable() {
  for (auto& entry : _ByUuid) entry.second._Object->Release();
}

void BaselineTable::EraseHistoLink(ByUuid::value_type* iEntry) {
  auto range = _ByHisto.equal_range(iEntry->second._HistoUuid);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == iEntry) {
      _ByHisto.erase(it);
      return;
    }
  }
}

BaselineTable::ByUuid::iterator BaselineTable::Erase(ByUuid::iterator iEntry) {
  EraseHistoLink(&*iEntry);
  QELBaseUnknown* object = iEntry->second._Object;
  auto next = _ByUuid.erase(iEntry);
  object->Release();
  return next;
}

HRESULT BaselineTable::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                              QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SEQUENCE_octet uuid, histo;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  if (QELPDMTOSManager::ExtractUuidInLS(iHistoUuid, histo) < 0) return E_INVALIDARG;
  auto inserted = _ByUuid.try_emplace(uuid, Entry{iObject, iType, iHistoUuid});
  if (!inserted.second) return S_OK;
  iObject->AddRef();
  _ByHisto.emplace(iHistoUuid, &*inserted.first);
  return S_OK;
}

HRESULT BaselineTable::Remove(const _SEQUENCE_octet& iUuid) {
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = _ByUuid.find(uuid);
  if (it == _ByUuid.end()) return S_FALSE;
  Erase(it);
  return S_OK;
}

HRESULT BaselineTable::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = _ByUuid.find(uuid);
  if (it == _ByUuid.end()) return S_FALSE;
  QELBaseUnknown_var alive(it->second._Object);
  if (!alive) {
    Erase(it);
    return S_FALSE;
  }
  oObject = it->second._Object;
  oObject->AddRef();
  return S_OK;
}

HRESULT BaselineTable::UpdateHisto(const _SEQUENCE_octet& iUuid,
                                   const _SEQUENCE_octet& iHistoUuid) {
  _SEQUENCE_octet uuid, histo;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  if (QELPDMTOSManager::ExtractUuidInLS(iHistoUuid, histo) < 0) return E_INVALIDARG;
  auto it = _ByUuid.find(uuid);
  if (it == _ByUuid.end()) return E_FAIL;
  if (it->second._HistoUuid == iHistoUuid) return S_OK;
  EraseHistoLink(&*it);
  it->second._HistoUuid = iHistoUuid;
  _ByHisto.emplace(iHistoUuid, &*it);
  return S_OK;
}

HRESULT BaselineTable::GetType(const _SEQUENCE_octet& iUuid, QELUnicodeString& oType) const {
  oType = "NotFoundInMOVRASession";
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = _ByUuid.find(uuid);
  if (it == _ByUuid.end()) return E_FAIL;
  oType = it->second._Type;
  return S_OK;
}

HRESULT BaselineTable::GetHistoUuid(const _SEQUENCE_octet& iUuid,
                                    _SEQUENCE_octet& oHistoUuid) const {
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = _ByUuid.find(uuid);
  if (it == _ByUuid.end()) return E_FAIL;
  oHistoUuid = it->second._HistoUuid;
  return S_OK;
}

HRESULT BaselineTable::StepWalk(void*& oCursor, QELBaseUnknown*& oObject) {
  while (_WalkAt != _WalkEnd) {
    ByUuid::value_type* entry = _WalkAt->second;
    QELBaseUnknown_var alive(entry->second._Object);
    if (!!alive) {
      oObject = entry->second._Object;
      oObject->AddRef();
      ++_WalkAt;
      oCursor = this;
      return S_OK;
    }
    // Dead: its history link is the one under the walk, dropped here so the
    // walk goes on from the next one.
    _WalkAt = _ByHisto.erase(_WalkAt);
    QELBaseUnknown* object = entry->second._Object;
    _ByUuid.erase(entry->first);
    object->Release();
  }
  oCursor = nullptr;
  return S_FALSE;
}

HRESULT BaselineTable::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                           QELBaseUnknown*& oObject) {
  oObject = nullptr;
  auto range = _ByHisto.equal_range(iHistoUuid);
  _WalkAt = range.first;
  _WalkEnd = range.second;
  return StepWalk(oCursor, oObject);
}

HRESULT BaselineTable::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  if (ioCursor != this) return E_INVALIDARG;
  return StepWalk(ioCursor, oObject);
}

void BaselineTable::CleanDico() {
  for (auto it = _ByUuid.begin(); it != _ByUuid.end();) {
    QELBaseUnknown* object = it->second._Object;
    QELBaseUnknown_var alive(object);
    if (!alive) {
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
