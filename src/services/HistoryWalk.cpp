// History walks: all session objects that share one history key, newest
// first, with dead records purged on the way.
#include <cstdint>

#include "QELBaseUnknown_var.h"
#include "QELPDMTOSManager.h"
#include "capture/CaptureHooks.h"
#include "checked/CheckedBuild.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"

HRESULT QELPDMTOSManager::StepToLiveRecord(QELPDMTOSRecord* iCandidate, void*& oCursor,
                                           QELBaseUnknown*& oObject) {
  QELPDMTOSRecord* r = iCandidate;
  while (r) {
    QELBaseUnknown_var alive(r->_Object);
    QELPDMTOS_CAPTURE_ALIVE(r->_Object, alive);
    if (!!alive) {
      // The liveness handle goes before the caller's reference is added: the
      // object sees QueryInterface, Release, AddRef, and its count never
      // stands higher than the table's and the caller's references.
      // oObject names the object only once its reference is added: an AddRef
      // that throws hands nothing out.
      alive.Release();
      QELBaseUnknown* object = r->_Object;
      QELPDMTOS_REFERENCE_HANDED_OUT(_FirstBucket, r, object);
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
  QELPDMTOS_CALL("LocateFirstForHisto");
  QELPDMTOS_CAPTURE_CALL(First, this, iHistoUuid, oCursor, oObject);
  oObject = nullptr;
  QELPDMTOSRecord* candidate = nullptr;
  RetrieveRecordByHistoUuid(iHistoUuid, nullptr, candidate);
  return QELPDMTOS_STATUS(StepToLiveRecord(candidate, oCursor, oObject));
}

HRESULT QELPDMTOSManager::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  QELPDMTOS_CALL("LocateNextForHisto");
  QELPDMTOS_CAPTURE_CALL(Next, this, _FirstBucket, ioCursor, oObject);
  oObject = nullptr;
  if (!ioCursor) return QELPDMTOS_STATUS(E_INVALIDARG);
  // The cursor comes from the caller: nothing is read through it before it is
  // known to be the start of one of this manager's records.
  const QELPDMTOSRecord* claimed = static_cast<const QELPDMTOSRecord*>(ioCursor);
  // The directory of bucket address ranges places it in O(log buckets), with
  // ComputeIndex's answer; without one, ComputeIndex walks the bucket list.
  const qelpdmtos::SideIndexes* a = qelpdmtos::HeadArrayExtras::SideIndexesOf(*this);
  if (a && a->Usable(*this)) {
    const long long position = a->PositionOf(claimed);
    if (position < 0) return QELPDMTOS_STATUS(E_INVALIDARG);
    // The group links give what the history chain walk from the cursor's
    // record, with its own key, gives.
    if (a->GroupsBuilt()) {
      QELPDMTOSRecord* next = a->GroupNext(static_cast<std::uint32_t>(position));
      return QELPDMTOS_STATUS(StepToLiveRecord(next, ioCursor, oObject));
    }
  } else {
    int bucketIndex = 0;
    long long recordIndex = 0;
    if (ComputeIndex(claimed, bucketIndex, recordIndex) != S_OK)
      return QELPDMTOS_STATUS(E_INVALIDARG);
  }
  QELPDMTOSRecord* cursor = static_cast<QELPDMTOSRecord*>(ioCursor);
  QELPDMTOSRecord* candidate = nullptr;
  RetrieveRecordByHistoUuid(cursor->_HistoUuid, cursor, candidate);
  return QELPDMTOS_STATUS(StepToLiveRecord(candidate, ioCursor, oObject));
}

HRESULT QELPDMTOSManager::GetObjectFromHistoUUid(const _SEQUENCE_octet& iHistoUuid,
                                                 QELIProduct* iProduct, QELBaseUnknown*& oObject,
                                                 int iMode) {
  QELPDMTOS_CALL("GetObjectFromHistoUUid");
  QELPDMTOS_CAPTURE_CALL(Pick, this, iHistoUuid, iProduct, oObject, iMode);
  oObject = nullptr;
  void* cursor = nullptr;
  QELBaseUnknown* object = nullptr;
  HRESULT hr = LocateFirstForHisto(iHistoUuid, cursor, object);
  if (hr < 0) return QELPDMTOS_STATUS(hr);
  while (object) {
    HRESULT valid;
    try {
      valid = IsValidPointed(iProduct, object, iMode);
    } catch (...) {
      object->Release();  // the walk's reference, not handed out
      throw;
    }
    if (valid == S_OK) {
      oObject = object;
      return QELPDMTOS_STATUS(S_OK);
    }
    QELPDMTOS_REFERENCE_PASSED_OVER(_FirstBucket, static_cast<QELPDMTOSRecord*>(cursor), object);
    object = nullptr;
    hr = LocateNextForHisto(cursor, object);
    if (hr < 0) return QELPDMTOS_STATUS(hr);
  }
  return QELPDMTOS_STATUS(S_FALSE);
}
