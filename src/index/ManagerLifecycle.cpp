// Construction and destruction of the manager.
#include "CheckedBuild.h"
#include "QELPDMTOSManager.h"

QELPDMTOSManager::QELPDMTOSManager()
    : _HashSize(10000),
      _FirstInUuidCell(nullptr),
      _FirstInHistoUuidCell(nullptr),
      _FirstBucket(nullptr),
      _FirstFreeRecord(nullptr) {
  QELPDMTOS_CALL("QELPDMTOSManager");
  // Throwing allocations: a failure propagates out of the constructor, and the
  // first array does not outlive a failure of the second.
  _FirstInUuidCell = new QELPDMTOSRecord*[_HashSize]();
  try {
    _FirstInHistoUuidCell = new QELPDMTOSRecord*[_HashSize]();
  } catch (...) {
    delete[] _FirstInUuidCell;
    throw;
  }
}

QELPDMTOSManager::~QELPDMTOSManager() {
  QELPDMTOS_CALL("~QELPDMTOSManager");
  _HashSize = -1;
  delete[] _FirstInUuidCell;
  _FirstInUuidCell = nullptr;
  delete[] _FirstInHistoUuidCell;
  _FirstInHistoUuidCell = nullptr;
  QELPDMTOSBucket* bucket = _FirstBucket;
  while (bucket) {
    QELPDMTOSBucket* next = bucket->_Next;
    delete bucket;
    bucket = next;
  }
  _FirstFreeRecord = nullptr;
  _FirstBucket = nullptr;
}
