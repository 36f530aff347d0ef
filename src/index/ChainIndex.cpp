// The dual-chain index: linking, unlinking, re-keying and finding records in
// the UUID chains and the history chains, through the one chain algorithm.
#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "index/ChainLinks.h"
#include "index/HeadArrayExtras.h"
#include "index/SideIndexes.h"
#include "index/UuidLookup.h"

using qelpdmtos::HistoChain;
using qelpdmtos::UuidChain;

void QELPDMTOSManager::Append(QELPDMTOSRecord* iRecord) {
  if (!iRecord) return;
  const int h = UuidChain::Hash(*this, iRecord->_Uuid);
  const int hh = HistoChain::Hash(*this, iRecord->_HistoUuid);
  UuidChain::Push(*this, *iRecord, h);
  HistoChain::Push(*this, *iRecord, hh);
}

void QELPDMTOSManager::Remove(QELPDMTOSRecord*& ioRecord) {
  if (!ioRecord) return;
  const int h = UuidChain::HeadHash(*this, *ioRecord);
  const int hh = HistoChain::HeadHash(*this, *ioRecord);
  UuidChain::Unlink(*this, *ioRecord, h);
  HistoChain::Unlink(*this, *ioRecord, hh);
  // The table's change is whole before the object hears of it: the record is
  // free and on the free list when its reference goes, so a Release that
  // throws leaves a sound table behind it.
  QELBaseUnknown* object = ioRecord->_Object;
  ioRecord->_Object = nullptr;
  ioRecord->Clear();
  AddRecordToFreeList(ioRecord);
  ioRecord = nullptr;
  if (object) qelpdmtos::host::GiveReference(object);
}

void QELPDMTOSManager::UpdateRecord(QELPDMTOSRecord* iRecord, QELBaseUnknown* iObject,
                                    const _SEQUENCE_octet& iUuid,
                                    const _SEQUENCE_octet& iHistoUuid) {
  if (!iRecord) return;
  if (iObject != iRecord->_Object) {
    // The new reference is taken before the old one goes.
    if (iObject) qelpdmtos::host::TakeReference(iObject);
    QELBaseUnknown* old = iRecord->_Object;
    iRecord->_Object = iObject;
    qelpdmtos::UuidObserver::ObjectReplaced(*this, *iRecord);
    if (old) qelpdmtos::host::GiveReference(old);
  }
  if (iUuid != iRecord->_Uuid) UuidChain::Rekey(*this, *iRecord, iUuid);
  if (iHistoUuid != iRecord->_HistoUuid) HistoChain::Rekey(*this, *iRecord, iHistoUuid);
}

void QELPDMTOSManager::RetrieveRecordByUuid(const _SEQUENCE_octet& iUuid,
                                            QELPDMTOSRecord*& oRecord) const {
  RetrieveRecordByUuid(_SHAREDSEQUENCE_octet(iUuid.data(), iUuid.length()), oRecord);
}

void QELPDMTOSManager::RetrieveRecordByUuid(const _SHAREDSEQUENCE_octet& iUuid,
                                            QELPDMTOSRecord*& oRecord) const {
  oRecord = qelpdmtos::FindByUuid(*this, iUuid);
}

void QELPDMTOSManager::RetrieveRecordByHistoUuid(const _SEQUENCE_octet& iHistoUuid,
                                                 QELPDMTOSRecord* iStartRecord,
                                                 QELPDMTOSRecord*& oRecord) const {
  const qelpdmtos::SideIndexes* a = qelpdmtos::HeadArrayExtras::SideIndexesOf(*this);
  if (a && a->GroupsOn(*this)) {
    if (!iStartRecord) {
      // The hash is asked for as the walk asks for it: it reports a key that
      // does not reduce.
      (void)HistoChain::Hash(*this, iHistoUuid);
      oRecord = a->FindGroup(iHistoUuid.data(), iHistoUuid.length());
      return;
    }
    // The group links serve a walk with the start record's own key, from a
    // record of the buckets.
    const long long position = a->PositionOf(iStartRecord);
    if (&iHistoUuid == &iStartRecord->_HistoUuid && position >= 0) {
      oRecord = a->GroupNext(static_cast<std::uint32_t>(position));
      return;
    }
  }
  QELPDMTOSRecord* from =
      iStartRecord ? HistoChain::Next(*iStartRecord) : HistoChain::First(*this, iHistoUuid);
  oRecord = HistoChain::Find(*this, iStartRecord, from, iHistoUuid);
}
