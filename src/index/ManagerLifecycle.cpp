// Construction and destruction of the manager.
#include "QELPDMTOSManager.h"
#include "host/Host.h"
#include "host/PublicCall.h"
#include "index/HeadArrayExtras.h"
#include "record/Buckets.h"
#include "record/FinalWrite.h"

QELPDMTOSManager::QELPDMTOSManager()
    : _HashSize(qelpdmtos::kChainCount),
      _FirstInUuidCell(nullptr),
      _FirstInHistoUuidCell(nullptr),
      _FirstBucket(nullptr),
      _FirstFreeRecord(nullptr) {
  const qelpdmtos::host::CallScope call(qelpdmtos::host::ConstructCall{this});
  // Throwing allocations: a failure propagates out of the constructor, and the
  // first array does not outlive a failure of the second.
  // Each head array has one entry past the chains: the UUID array's holds the
  // side indexes, the history array's is spare (index/HeadArrayExtras.h).
  _FirstInUuidCell = new QELPDMTOSRecord*[qelpdmtos::kHeadArrayLength]();
  try {
    _FirstInHistoUuidCell = new QELPDMTOSRecord*[qelpdmtos::kHeadArrayLength]();
  } catch (...) {
    delete[] _FirstInUuidCell;
    throw;
  }
}

QELPDMTOSManager::~QELPDMTOSManager() {
  const qelpdmtos::host::CallScope call(qelpdmtos::host::DestroyCall{this});
  qelpdmtos::FinalWrite(_HashSize, -1);
  qelpdmtos::HeadArrayExtras::Free(*this);
  delete[] _FirstInUuidCell;
  qelpdmtos::FinalWrite<QELPDMTOSRecord**>(_FirstInUuidCell, nullptr);
  delete[] _FirstInHistoUuidCell;
  qelpdmtos::FinalWrite<QELPDMTOSRecord**>(_FirstInHistoUuidCell, nullptr);
  // The manager gives every live record's reference back itself, in the order
  // the record arrays' destruction would (buckets newest first, each one's
  // records last to first), each pointer nulled before its Release. A
  // destructor cannot fail: a Release that throws is swallowed, and the
  // others are given back all the same; the records then release nothing.
  for (QELPDMTOSBucket* bucket = _FirstBucket; bucket; bucket = bucket->_Next) {
    if (!bucket->_Records) continue;
    for (int i = bucket->_Size; i-- > 0;) {
      QELBaseUnknown* object = bucket->_Records[i]._Object;
      if (!object) continue;
      bucket->_Records[i]._Object = nullptr;
      try {
        qelpdmtos::host::GiveReference(object);
      } catch (...) {
      }
    }
  }
  qelpdmtos::DeleteBucketList(_FirstBucket);
  qelpdmtos::FinalWrite<QELPDMTOSRecord*>(_FirstFreeRecord, nullptr);
  qelpdmtos::FinalWrite<QELPDMTOSBucket*>(_FirstBucket, nullptr);
}
