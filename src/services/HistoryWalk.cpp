// History walks: all session objects that share one history key, newest
// first, with dead records purged on the way.
#include <cstdint>

#include "QELBaseUnknown_var.h"
#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "host/PublicCall.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"

namespace host = qelpdmtos::host;

HRESULT QELPDMTOSManager::StepToLiveRecord(QELPDMTOSRecord* iCandidate, void*& oCursor,
                                           QELBaseUnknown*& oObject) {
  QELPDMTOSRecord* r = iCandidate;
  while (r) {
    QELBaseUnknown_var alive = host::Alive(r->_Object);
    if (!!alive) {
      // The liveness handle goes before the caller's reference is added: the
      // object sees QueryInterface, Release, AddRef, and its count never
      // stands higher than the table's and the caller's references.
      // oObject names the object only once its reference is added: an AddRef
      // that throws hands nothing out.
      alive.Release();
      QELBaseUnknown* object = r->_Object;
      host::HandOut(_FirstBucket, r, object);
      oObject = object;
      oCursor = r;
      return S_OK;
    }
    // The next one is found while r's links are still in place.
    QELPDMTOSRecord* next = nullptr;
    RetrieveRecordByHistoUuid(r->_HistoUuid, r, next);
    Remove(r);
    r = next;
  }
  oCursor = nullptr;
  return S_FALSE;
}

HRESULT QELPDMTOSManager::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                              QELBaseUnknown*& oObject) {
  return host::PublicCall(host::FirstCall{this, iHistoUuid, oCursor, oObject}, [&] {
    oObject = nullptr;
    QELPDMTOSRecord* candidate = nullptr;
    RetrieveRecordByHistoUuid(iHistoUuid, nullptr, candidate);
    return StepToLiveRecord(candidate, oCursor, oObject);
  });
}

HRESULT QELPDMTOSManager::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  return host::PublicCall(host::NextCall{this, _FirstBucket, ioCursor, oObject}, [&] {
    oObject = nullptr;
    if (!ioCursor) return E_INVALIDARG;
    // The cursor comes from the caller: nothing is read through it before it is
    // known to be the start of one of this manager's records.
    const QELPDMTOSRecord* claimed = static_cast<const QELPDMTOSRecord*>(ioCursor);
    // The directory of bucket address ranges places it in O(log buckets), with
    // ComputeIndex's answer; without one, ComputeIndex walks the bucket list.
    const qelpdmtos::SideIndexes* a = qelpdmtos::HeadArrayExtras::SideIndexesOf(*this);
    if (a && a->Usable(*this)) {
      const long long position = a->PositionOf(claimed);
      if (position < 0) return E_INVALIDARG;
      // The group links give what the history chain walk from the cursor's
      // record, with its own key, gives.
      if (a->GroupsBuilt()) {
        QELPDMTOSRecord* next = a->GroupNext(static_cast<std::uint32_t>(position));
        return StepToLiveRecord(next, ioCursor, oObject);
      }
    } else {
      int bucketIndex = 0;
      long long recordIndex = 0;
      if (ComputeIndex(claimed, bucketIndex, recordIndex) != S_OK) return E_INVALIDARG;
    }
    QELPDMTOSRecord* cursor = static_cast<QELPDMTOSRecord*>(ioCursor);
    QELPDMTOSRecord* candidate = nullptr;
    RetrieveRecordByHistoUuid(cursor->_HistoUuid, cursor, candidate);
    return StepToLiveRecord(candidate, ioCursor, oObject);
  });
}

HRESULT QELPDMTOSManager::GetObjectFromHistoUUid(const _SEQUENCE_octet& iHistoUuid,
                                                 QELIProduct* iProduct, QELBaseUnknown*& oObject,
                                                 int iMode) {
  return host::PublicCall(host::PickCall{this, iHistoUuid, iProduct, oObject, iMode}, [&] {
    oObject = nullptr;
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    HRESULT hr = LocateFirstForHisto(iHistoUuid, cursor, object);
    if (hr < 0) return hr;
    while (object) {
      HRESULT valid;
      try {
        valid = IsValidPointed(iProduct, object, iMode);
      } catch (...) {
        host::Release(object);  // the walk's reference, not handed out
        throw;
      }
      if (valid == S_OK) {
        oObject = object;
        return S_OK;
      }
      host::PassOver(_FirstBucket, static_cast<QELPDMTOSRecord*>(cursor), object);
      object = nullptr;
      hr = LocateNextForHisto(cursor, object);
      if (hr < 0) return hr;
    }
    return S_FALSE;
  });
}
