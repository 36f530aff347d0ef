// The manager's record storage: buckets, the free list, the enumeration of
// all records and the lookup of a record by its address.
#include <new>

#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "record/Buckets.h"

HRESULT QELPDMTOSManager::AddBucket() {
  const int n = _HashSize;
  if (n < 1) {
    qelpdmtos::host::SysLog("Null Length  Alloc in Bucket");
    return E_OUTOFMEMORY;
  }
  QELPDMTOSBucket* bucket = new (std::nothrow) QELPDMTOSBucket(n);
  if (!bucket) return E_OUTOFMEMORY;
  if (!bucket->_Records) {
    delete bucket;
    return E_OUTOFMEMORY;
  }
  QELPDMTOSRecord* records = bucket->_Records;
  for (int i = 0; i < n; ++i) {
    records[i]._PrevInUuidCell = i > 0 ? &records[i - 1] : nullptr;
    records[i]._NextInUuidCell = i + 1 < n ? &records[i + 1] : nullptr;
  }
  // Replaces the free list instead of joining it, so a call is right only when the list is empty,
  // as in GetNextFreeRecord; records still on it would no longer be reachable through it.
  _FirstFreeRecord = &records[0];
  bucket->_Next = _FirstBucket;
  _FirstBucket = bucket;
  // After the bucket's own two allocations: the one moment the indexes beside
  // the chains may allocate.
  qelpdmtos::BucketAdded(*this);
  return S_OK;
}

HRESULT QELPDMTOSManager::GetNextFreeRecord(QELPDMTOSRecord*& oRecord) {
  // AddBucket's status is not looked at: the free list alone tells.
  if (!_FirstFreeRecord) AddBucket();
  if (!_FirstFreeRecord) return E_OUTOFMEMORY;
  QELPDMTOSRecord* head = _FirstFreeRecord;
  _FirstFreeRecord = head->_NextInUuidCell;
  head->_PrevInUuidCell = nullptr;
  head->_NextInUuidCell = nullptr;
  oRecord = head;
  return S_OK;
}

// Pushes at the head, so the record given back last is the next one handed out. The caller's
// pointer is nulled, leaving it no way to use the free record by mistake.
HRESULT QELPDMTOSManager::AddRecordToFreeList(QELPDMTOSRecord*& ioRecord) {
  if (!ioRecord) return E_INVALIDARG;
  if (_FirstFreeRecord) _FirstFreeRecord->_PrevInUuidCell = ioRecord;
  ioRecord->_NextInUuidCell = _FirstFreeRecord;
  _FirstFreeRecord = ioRecord;
  ioRecord = nullptr;
  return S_OK;
}

// ioBucket and ioIndex are the cursor: start with a null ioBucket, then pass both back unchanged.
// ioIndex already stands one past the record returned. At the end ioBucket is null again, so a
// further call starts over.
QELPDMTOSRecord* QELPDMTOSManager::GetNextTOSRecord(QELPDMTOSBucket*& ioBucket, int& ioIndex,
                                                    unsigned char iWithEmpty) const {
  if (!ioBucket) {
    ioBucket = _FirstBucket;
    ioIndex = 0;
    if (!ioBucket) return nullptr;
  }
  for (;;) {
    if (!(ioIndex < ioBucket->_Size)) {
      ioBucket = ioBucket->_Next;
      ioIndex = 0;
      if (!ioBucket) return nullptr;
      continue;
    }
    QELPDMTOSRecord* record = &ioBucket->_Records[ioIndex];
    ++ioIndex;
    if (iWithEmpty || record->_Object) return record;
  }
}

// Bucket 0 is the newest, so a record's bucket index grows by one with each bucket added later. An
// address inside a record but not at its start gives E_FAIL, though both indexes are then written.
HRESULT QELPDMTOSManager::ComputeIndex(const QELPDMTOSRecord* iRecord, int& oBucketIndex,
                                       long long& oRecordIndex) const {
  oBucketIndex = 0;
  for (const QELPDMTOSBucket* b = _FirstBucket; b; b = b->_Next, ++oBucketIndex) {
    const qelpdmtos::Slot slot = qelpdmtos::SlotInBucket(*b, iRecord, oRecordIndex);
    if (slot != qelpdmtos::Slot::kOutside) return slot == qelpdmtos::Slot::kRecord ? S_OK : E_FAIL;
  }
  return E_FAIL;
}
