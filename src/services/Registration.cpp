// Registration and lookup by UUID: Append, Remove, Locate, UpdateHisto,
// GetType, GetHistoUuid.
#include "QELBaseUnknown_var.h"
#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "host/PublicCall.h"
#include "index/ChainAlgorithm.h"
#include "index/KeyReduction.h"
#include "index/UuidLookup.h"
#include "module/CustomerTrace.h"

using qelpdmtos::HistoChain;
using qelpdmtos::UuidChain;
namespace host = qelpdmtos::host;

namespace {

// Reduces the UUID key into oUuid, a view of iUuid's own octets, and checks
// that the history key reduces too (the record keeps the history key as
// passed). E_INVALIDARG for either rejected, else S_OK. Copies nothing.
HRESULT ReduceKeys(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                   _SHAREDSEQUENCE_octet& oUuid) {
  if (qelpdmtos::ReduceKey(iUuid, oUuid) < 0) return E_INVALIDARG;
  _SHAREDSEQUENCE_octet histo;
  if (qelpdmtos::ReduceKey(iHistoUuid, histo) < 0) return E_INVALIDARG;
  return S_OK;
}

}  // namespace

HRESULT QELPDMTOSManager::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                                 QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  return host::PublicCall(host::AppendCall{this, iUuid, iHistoUuid, iObject, iType}, [&] {
    if (!iObject) return E_INVALIDARG;
    if (iType.GetLengthInChar() < 1) return E_INVALIDARG;
    _SHAREDSEQUENCE_octet reduced;
    if (ReduceKeys(iUuid, iHistoUuid, reduced) < 0) return E_INVALIDARG;
    QELPDMTOSRecord* existing = nullptr;
    RetrieveRecordByUuid(reduced, existing);
    if (existing) return S_OK;

    QELPDMTOSRecord* record = nullptr;
    if (GetNextFreeRecord(record) < 0 || !record) return E_OUTOFMEMORY;
    // A framework call may throw from here on: a key or type copy, or the name
    // query of the customer line. Then the record goes back to the free list as
    // it was, its reference given back and nothing linked.
    const bool neverUsed = record->_Type == "UNDEF";
    bool linked = false;
    try {
      _SEQUENCE_octet room;
      record->Init(qelpdmtos::ReducedSequence(iUuid, reduced, room), iHistoUuid, iObject, iType);
      Append(record);
      linked = true;
      qelpdmtos::TraceCustomerLine("Added in TOS : ", iObject);
    } catch (...) {
      // The record heads both its chains still: nothing was linked since.
      if (linked) {
        HistoChain::Unlink(*this, *record, HistoChain::HeadHash(*this, *record));
        UuidChain::Unlink(*this, *record, UuidChain::HeadHash(*this, *record));
      }
      // The record is back on the free list before the reference it took goes;
      // a Release that throws passes on in place of the first exception.
      QELBaseUnknown* taken = record->_Object;
      record->_Object = nullptr;
      record->Clear();
      if (neverUsed) record->_Type = "UNDEF";
      AddRecordToFreeList(record);
      if (taken) host::GiveReference(taken);
      throw;
    }
    return S_OK;
  });
}

HRESULT QELPDMTOSManager::Remove(const _SEQUENCE_octet& iUuid) {
  return host::PublicCall(host::RemoveCall{this, iUuid}, [&] {
    _SHAREDSEQUENCE_octet uuid;
    if (qelpdmtos::ReduceKey(iUuid, uuid) < 0) return E_INVALIDARG;
    QELPDMTOSRecord* record = nullptr;
    RetrieveRecordByUuid(uuid, record);
    if (!record) return S_FALSE;
    qelpdmtos::TraceCustomerLine("Removing from TOS : ", record->_Object);
    Remove(record);
    return S_OK;
  });
}

HRESULT QELPDMTOSManager::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  return host::PublicCall(host::LocateCall{this, iUuid, oObject}, [&] {
    oObject = nullptr;
    _SHAREDSEQUENCE_octet uuid;
    if (qelpdmtos::ReduceKey(iUuid, uuid) < 0) return E_INVALIDARG;
    // The object comes with the record, from the line that named it.
    const qelpdmtos::SideIndexes::UuidHit hit = qelpdmtos::FindHitByUuid(*this, uuid);
    QELPDMTOSRecord* record = hit.record_;
    if (!record) return S_FALSE;
    QELBaseUnknown_var alive = host::Alive(hit.object_);
    if (!alive) {
      Remove(record);
      return S_FALSE;
    }
    // The object sees QueryInterface, AddRef, Release. Whatever throws, oObject
    // stays null and the caller holds nothing: a reference added already is
    // given back before the exception goes on.
    QELBaseUnknown* object = hit.object_;
    host::HandOut(_FirstBucket, record, object);
    try {
      alive.Release();
    } catch (...) {
      host::Release(object);
      throw;
    }
    oObject = object;
    return S_OK;
  });
}

HRESULT QELPDMTOSManager::UpdateHisto(const _SEQUENCE_octet& iUuid,
                                      const _SEQUENCE_octet& iHistoUuid) {
  return host::PublicCall(host::UpdateHistoCall{this, iUuid, iHistoUuid}, [&] {
    _SHAREDSEQUENCE_octet uuid;
    if (ReduceKeys(iUuid, iHistoUuid, uuid) < 0) return E_INVALIDARG;
    QELPDMTOSRecord* record = nullptr;
    RetrieveRecordByUuid(uuid, record);
    if (!record) return E_FAIL;
    UpdateRecord(record, record->_Object, record->_Uuid, iHistoUuid);
    return S_OK;
  });
}

HRESULT QELPDMTOSManager::GetType(const _SEQUENCE_octet& iUuid, QELUnicodeString& oType) const {
  return host::PublicCall(host::GetTypeCall{this, iUuid, oType}, [&] {
    oType = "NotFoundInMOVRASession";
    _SHAREDSEQUENCE_octet uuid;
    if (qelpdmtos::ReduceKey(iUuid, uuid) < 0) return E_INVALIDARG;
    QELPDMTOSRecord* record = nullptr;
    RetrieveRecordByUuid(uuid, record);
    if (!record) return E_FAIL;
    // Written into the caller's string, whose room a full name usually fits:
    // no temporary string.
    oType = record->TypeText();
    return record->_Object ? S_OK : S_FALSE;
  });
}

HRESULT QELPDMTOSManager::GetHistoUuid(const _SEQUENCE_octet& iUuid,
                                       _SEQUENCE_octet& oHistoUuid) const {
  return host::PublicCall(host::GetHistoCall{this, iUuid, oHistoUuid}, [&] {
    _SHAREDSEQUENCE_octet uuid;
    if (qelpdmtos::ReduceKey(iUuid, uuid) < 0) return E_INVALIDARG;
    QELPDMTOSRecord* record = nullptr;
    RetrieveRecordByUuid(uuid, record);
    if (!record) return E_FAIL;
    oHistoUuid = record->_HistoUuid;
    return S_OK;
  });
}
