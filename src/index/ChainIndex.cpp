// The dual-chain index: linking, unlinking, re-keying and finding records in
// the UUID chains and the history chains, through the one chain algorithm.
#include "ChainAlgorithm.h"
#include "HashOctets.h"
#include "QELPDMTOSManager.h"

void QELPDMTOSManager::Append(QELPDMTOSRecord* iRecord) {
  if (!iRecord) return;
  const int h = QELPDMTOSUuidChain::Hash(*this, iRecord->_Uuid);
  const int hh = QELPDMTOSHistoChain::Hash(*this, iRecord->_HistoUuid);
  QELPDMTOSUuidChain::Push(*this, *iRecord, h);
  QELPDMTOSHistoChain::Push(*this, *iRecord, hh);
}

void QELPDMTOSManager::Remove(QELPDMTOSRecord*& ioRecord) {
  if (!ioRecord) return;
  const int h = QELPDMTOSUuidChain::HeadHash(*this, *ioRecord);
  const int hh = QELPDMTOSHistoChain::HeadHash(*this, *ioRecord);
  QELPDMTOSUuidChain::Unlink(*this, *ioRecord, h);
  QELPDMTOSHistoChain::Unlink(*this, *ioRecord, hh);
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
  if (iUuid != iRecord->_Uuid) QELPDMTOSUuidChain::Rekey(*this, *iRecord, iUuid);
  if (iHistoUuid != iRecord->_HistoUuid) QELPDMTOSHistoChain::Rekey(*this, *iRecord, iHistoUuid);
}

void QELPDMTOSManager::RetrieveRecordByUuid(const _SEQUENCE_octet& iUuid,
                                            QELPDMTOSRecord*& oRecord) const {
  RetrieveRecordByUuid(_SHAREDSEQUENCE_octet(iUuid.data(), iUuid.length()), oRecord);
}

void QELPDMTOSManager::RetrieveRecordByUuid(const _SHAREDSEQUENCE_octet& iUuid,
                                            QELPDMTOSRecord*& oRecord) const {
  // HashFunction's chain, from the octets the view designates.
  const int h = qelpdmtos::HashOctets(iUuid.data(), iUuid.length(), _HashSize);
  oRecord = QELPDMTOSUuidChain::Find(*this, nullptr, QELPDMTOSUuidChain::Head(*this, h), iUuid);
}

void QELPDMTOSManager::RetrieveRecordByHistoUuid(const _SEQUENCE_octet& iHistoUuid,
                                                 QELPDMTOSRecord* iStartRecord,
                                                 QELPDMTOSRecord*& oRecord) const {
  QELPDMTOSRecord* from = iStartRecord ? QELPDMTOSHistoChain::Next(*iStartRecord)
                                       : QELPDMTOSHistoChain::First(*this, iHistoUuid);
  oRecord = QELPDMTOSHistoChain::Find(*this, iStartRecord, from, iHistoUuid);
}
