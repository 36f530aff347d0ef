// Construction and destruction of the manager.
#include "QELPDMTOSManager.h"
#include "capture/CaptureHooks.h"
#include "checked/CheckedBuild.h"
#include "index/Acceleration.h"
#include "index/ChainAlgorithm.h"
#include "record/BucketList.h"
#include "record/FinalWrite.h"

QELPDMTOSManager::QELPDMTOSManager()
    : _HashSize(qelpdmtos::kChainCount),
      _FirstInUuidCell(nullptr),
      _FirstInHistoUuidCell(nullptr),
      _FirstBucket(nullptr),
      _FirstFreeRecord(nullptr),
      _Acceleration(nullptr) {
  QELPDMTOS_CALL("QELPDMTOSManager");
  QELPDMTOS_CAPTURE_CALL(Construct, this);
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
  QELPDMTOS_CAPTURE_CALL(Destroy, this);
  qelpdmtos::FinalWrite(_HashSize, -1);
  delete _Acceleration;
  qelpdmtos::FinalWrite<qelpdmtos::Acceleration*>(_Acceleration, nullptr);
  delete[] _FirstInUuidCell;
  qelpdmtos::FinalWrite<QELPDMTOSRecord**>(_FirstInUuidCell, nullptr);
  delete[] _FirstInHistoUuidCell;
  qelpdmtos::FinalWrite<QELPDMTOSRecord**>(_FirstInHistoUuidCell, nullptr);
  qelpdmtos::DeleteBucketList(_FirstBucket);
  qelpdmtos::FinalWrite<QELPDMTOSRecord*>(_FirstFreeRecord, nullptr);
  qelpdmtos::FinalWrite<QELPDMTOSBucket*>(_FirstBucket, nullptr);
}
