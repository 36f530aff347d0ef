// The peer table on absl::flat_hash_map.
#include "AbslTable.h"

#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include <algorithm>

#include "QELBaseUnknown_var.h"
#include "QELPDMTOSManager.h"

namespace qelbench {

std::size_t AbslTable::KeyHash::operator()(const _SEQUENCE_octet& iKey) const {
  return absl::Hash<absl::string_view>()(
      absl::string_view(reinterpret_cast<const char*>(iKey.data()), iKey.length()));
}

AbslTable::~AbslTable() {
  for (auto& entry : byUuid_) entry.second._Object->Release();
}

void AbslTable::Erase(ByUuid::iterator iEntry) {
  auto group = byHisto_.find(iEntry->second._HistoUuid);
  if (group != byHisto_.end()) {
    std::vector<_SEQUENCE_octet>& keys = group->second;
    auto at = std::find(keys.begin(), keys.end(), iEntry->first);
    if (at != keys.end()) keys.erase(at);
    if (keys.empty()) byHisto_.erase(group);
  }
  QELBaseUnknown* object = iEntry->second._Object;
  byUuid_.erase(iEntry);
  object->Release();
}

HRESULT AbslTable::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                          QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SEQUENCE_octet uuid, histo;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  if (QELPDMTOSManager::ExtractUuidInLS(iHistoUuid, histo) < 0) return E_INVALIDARG;
  auto inserted = byUuid_.try_emplace(uuid, Entry{iObject, iType, iHistoUuid});
  if (!inserted.second) return S_OK;
  iObject->AddRef();
  // Newest first, as the table walks.
  std::vector<_SEQUENCE_octet>& keys = byHisto_[iHistoUuid];
  keys.insert(keys.begin(), uuid);
  return S_OK;
}

HRESULT AbslTable::Remove(const _SEQUENCE_octet& iUuid) {
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return S_FALSE;
  Erase(it);
  return S_OK;
}

HRESULT AbslTable::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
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
  oObject->AddRef();
  return S_OK;
}

HRESULT AbslTable::StepWalk(void*& oCursor, QELBaseUnknown*& oObject) {
  while (walkGroup_ != byHisto_.end() && walkAt_ < walkGroup_->second.size()) {
    auto entry = byUuid_.find(walkGroup_->second[walkAt_]);
    QELBaseUnknown_var alive(entry->second._Object);
    if (!!alive) {
      oObject = entry->second._Object;
      oObject->AddRef();
      ++walkAt_;
      oCursor = this;
      return S_OK;
    }
    // Dead: dropped, and the next key slides into its place (or the group
    // goes, and the walk with it).
    const _SEQUENCE_octet key = walkGroup_->first;
    Erase(entry);
    walkGroup_ = byHisto_.find(key);
  }
  oCursor = nullptr;
  return S_FALSE;
}

HRESULT AbslTable::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                       QELBaseUnknown*& oObject) {
  oObject = nullptr;
  walkGroup_ = byHisto_.find(iHistoUuid);
  walkAt_ = 0;
  return StepWalk(oCursor, oObject);
}

HRESULT AbslTable::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  if (ioCursor != this) return E_INVALIDARG;
  return StepWalk(ioCursor, oObject);
}

}  // namespace qelbench
