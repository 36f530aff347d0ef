// Buckets: one allocation of records each, numbered by the module-wide counter.
#include "QELPDMTOSBucket.h"

#include <new>

#include "record/Buckets.h"
#include "record/FinalWrite.h"

// Constant-initialised: no dynamic initialiser of its own.
std::uint16_t BucketCounter = 0;

QELPDMTOSBucket::QELPDMTOSBucket(int iSize)
    : _Id(static_cast<std::int16_t>(BucketCounter++)),
      _Size(static_cast<std::int16_t>(iSize)),
      // new[] destroys the records already built, last to first, and frees the
      // array when a record's constructor throws; nothrow covers the allocation.
      _Records(iSize > 0 ? new (std::nothrow) QELPDMTOSRecord[static_cast<std::size_t>(iSize)]
                         : nullptr),
      _Next(nullptr) {}

QELPDMTOSBucket::~QELPDMTOSBucket() {
  delete[] _Records;
  qelpdmtos::FinalWrite<std::int16_t>(_Size, -1);
  qelpdmtos::FinalWrite<QELPDMTOSRecord*>(_Records, nullptr);
  qelpdmtos::FinalWrite<QELPDMTOSBucket*>(_Next, nullptr);
}

void qelpdmtos::DeleteBucketList(QELPDMTOSBucket* iFirst) {
  QELPDMTOSBucket* bucket = iFirst;
  while (bucket) {
    QELPDMTOSBucket* next = bucket->_Next;
    delete bucket;
    bucket = next;
  }
}
