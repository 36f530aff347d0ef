// The dual-chain index: linking, unlinking, re-keying and finding records in
// the UUID chains and the history chains.
//
// Every hash an operation needs is computed before the first link changes:
// the history hash reduces its key, which copies it and may throw, and a
// record must never be left half-linked.
#include "CheckedBuild.h"
#include "QELPDMTOSManager.h"

int QELPDMTOSManager::HeadHashUuid(const QELPDMTOSRecord* iRecord) const {
  return iRecord->_PrevInUuidCell ? -1 : HashFunction(iRecord->_Uuid);
}

int QELPDMTOSManager::HeadHashHisto(const QELPDMTOSRecord* iRecord) const {
  return iRecord->_PrevInHistoUuidCell ? -1 : FullHashFunction(iRecord->_HistoUuid);
}

void QELPDMTOSManager::PushUuid(QELPDMTOSRecord* iRecord, int iHash) {
  QELPDMTOSRecord* head = _FirstInUuidCell[iHash];
  iRecord->_PrevInUuidCell = nullptr;
  iRecord->_NextInUuidCell = head;
  if (head) head->_PrevInUuidCell = iRecord;
  _FirstInUuidCell[iHash] = iRecord;
}

void QELPDMTOSManager::PushHisto(QELPDMTOSRecord* iRecord, int iHash) {
  QELPDMTOSRecord* head = _FirstInHistoUuidCell[iHash];
  iRecord->_PrevInHistoUuidCell = nullptr;
  iRecord->_NextInHistoUuidCell = head;
  if (head) head->_PrevInHistoUuidCell = iRecord;
  _FirstInHistoUuidCell[iHash] = iRecord;
}

void QELPDMTOSManager::UnlinkUuid(QELPDMTOSRecord* iRecord, int iHeadHash) {
  QELPDMTOSRecord* prev = iRecord->_PrevInUuidCell;
  QELPDMTOSRecord* next = iRecord->_NextInUuidCell;
  if (prev) {
    prev->_NextInUuidCell = next;
  } else {
    _FirstInUuidCell[iHeadHash] = next;
  }
  if (next) next->_PrevInUuidCell = prev;
}

void QELPDMTOSManager::UnlinkHisto(QELPDMTOSRecord* iRecord, int iHeadHash) {
  QELPDMTOSRecord* prev = iRecord->_PrevInHistoUuidCell;
  QELPDMTOSRecord* next = iRecord->_NextInHistoUuidCell;
  if (prev) {
    prev->_NextInHistoUuidCell = next;
  } else {
    _FirstInHistoUuidCell[iHeadHash] = next;
  }
  if (next) next->_PrevInHistoUuidCell = prev;
}

void QELPDMTOSManager::Append(QELPDMTOSRecord* iRecord) {
  if (!iRecord) return;
  const int h = HashFunction(iRecord->_Uuid);
  const int hh = FullHashFunction(iRecord->_HistoUuid);
  PushUuid(iRecord, h);
  PushHisto(iRecord, hh);
}

void QELPDMTOSManager::Remove(QELPDMTOSRecord*& ioRecord) {
  if (!ioRecord) return;
  const int h = HeadHashUuid(ioRecord);
  const int hh = HeadHashHisto(ioRecord);
  UnlinkUuid(ioRecord, h);
  UnlinkHisto(ioRecord, hh);
  ioRecord->Clear();
  AddRecordToFreeList(ioRecord);
  ioRecord = nullptr;
}

void QELPDMTOSManager::UpdateRecord(QELPDMTOSRecord* iRecord, QELBaseUnknown* iObject,
                                    const _SEQUENCE_octet& iUuid,
                                    const _SEQUENCE_octet& iHistoUuid) {
  if (!iRecord) return;
  if (iObject != iRecord->_Object) {
    // The new reference is taken before the old one goes.
    if (iObject) QELPDMTOS_REFERENCE_TAKEN(iObject);
    QELBaseUnknown* old = iRecord->_Object;
    iRecord->_Object = iObject;
    if (old) QELPDMTOS_REFERENCE_GIVEN(old);
  }
  if (iUuid != iRecord->_Uuid) {
    _SEQUENCE_octet key(iUuid);
    const int oldHead = HeadHashUuid(iRecord);
    const int h = HashFunction(key);
    UnlinkUuid(iRecord, oldHead);
    iRecord->_Uuid.swap(key);
    PushUuid(iRecord, h);
  }
  if (iHistoUuid != iRecord->_HistoUuid) {
    _SEQUENCE_octet key(iHistoUuid);
    const int oldHead = HeadHashHisto(iRecord);
    const int hh = FullHashFunction(key);
    UnlinkHisto(iRecord, oldHead);
    iRecord->_HistoUuid.swap(key);
    PushHisto(iRecord, hh);
  }
}

void QELPDMTOSManager::RetrieveRecordByUuid(const _SEQUENCE_octet& iUuid,
                                            QELPDMTOSRecord*& oRecord) const {
  QELPDMTOSRecord* r = _FirstInUuidCell[HashFunction(iUuid)];
  while (r && r->_Uuid != iUuid) r = r->_NextInUuidCell;
  oRecord = r;
}

void QELPDMTOSManager::RetrieveRecordByHistoUuid(const _SEQUENCE_octet& iHistoUuid,
                                                 QELPDMTOSRecord* iStartRecord,
                                                 QELPDMTOSRecord*& oRecord) const {
  QELPDMTOSRecord* r = iStartRecord ? iStartRecord->_NextInHistoUuidCell
                                    : _FirstInHistoUuidCell[FullHashFunction(iHistoUuid)];
  while (r && r->_HistoUuid != iHistoUuid) r = r->_NextInHistoUuidCell;
  oRecord = r;
}
