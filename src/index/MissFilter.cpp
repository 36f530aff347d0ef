// The miss filter's making and dropping, at bucket time and at destruction.
#include "index/MissFilter.h"

#include <new>

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSManager.h"
#include "index/Acceleration.h"
#include "index/ChainAlgorithm.h"

namespace qelpdmtos {

void DropMissFilter(QELPDMTOSManager& ioManager) {
  MissFilter* f = Acceleration::FilterOf(ioManager);
  if (!f) return;
  Acceleration::SetFilter(ioManager, nullptr);
  delete f;
}

void MissFilterBucketAdded(QELPDMTOSManager& ioManager) {
  // AddBucket has just put the new bucket first. Only a table of that one
  // bucket, without indexes, has a filter: from two buckets on the indexes
  // answer, and a chain holds more records than eight tags describe.
  const QELPDMTOSBucket* first = ioManager.*UuidLinks::kBuckets;
  const int chains = Acceleration::ChainCountOf(ioManager);
  const bool wanted = !first->_Next && !Acceleration::Of(ioManager) &&
                      static_cast<unsigned>(chains - 1) < static_cast<unsigned>(kChainCount);
  DropMissFilter(ioManager);
  if (!wanted) return;
  // Every chain is empty: records live in buckets, and this is the first.
  MissFilter* f = new (std::nothrow) MissFilter();
  if (!f) return;  // the chains answer alone
  f->hashSize_ = chains;
  Acceleration::SetFilter(ioManager, f);
}

}  // namespace qelpdmtos
