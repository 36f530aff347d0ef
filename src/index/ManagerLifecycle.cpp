// Construction and destruction of the manager.
#include "ChainAlgorithm.h"
#include "CheckedBuild.h"
#include "FinalWrite.h"
#include "QELPDMTOSManager.h"

QELPDMTOSManager::QELPDMTOSManager()
    : _HashSize(kQELPDMTOSChainCount),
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
  FinalWrite(_HashSize, -1);
  delete[] _FirstInUuidCell;
  FinalWrite<QELPDMTOSRecord**>(_FirstInUuidCell, nullptr);
  delete[] _FirstInHistoUuidCell;
  FinalWrite<QELPDMTOSRecord**>(_FirstInHistoUuidCell, nullptr);
  QELPDMTOSBucket* bucket = _FirstBucket;
  while (bucket) {
    QELPDMTOSBucket* next = bucket->_Next;
    delete bucket;
    bucket = next;
  }
  FinalWrite<QELPDMTOSRecord*>(_FirstFreeRecord, nullptr);
  FinalWrite<QELPDMTOSBucket*>(_FirstBucket, nullptr);
}
