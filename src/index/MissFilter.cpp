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
  const QELPDMTOSBucket* first = ioManager.*UuidLinks::kBuckets;
  const int chains = Acceleration::ChainCountOf(ioManager);
  // Only a table of one bucket that has no indexes: from two buckets on the
  // indexes answer, and a chain holds more records than eight tags describe.
  const bool wanted = first && !first->_Next && !Acceleration::Of(ioManager) && chains >= 1 &&
                      chains <= kChainCount;
  const MissFilter* held = Acceleration::FilterOf(ioManager);
  if (!wanted || (held && held->hashSize_ != chains)) DropMissFilter(ioManager);
  if (!wanted || Acceleration::FilterOf(ioManager)) return;
  MissFilter* f = new (std::nothrow) MissFilter();
  if (!f) return;  // the chains answer alone
  f->hashSize_ = chains;
  // The records already chained: none in a table whose first bucket this is,
  // unless links were set by hand; a walk longer than the bucket has records
  // (a cycle) leaves the table without a filter.
  long steps = 0;
  for (int h = 0; h < chains; ++h) {
    for (QELPDMTOSRecord* r = UuidChain::Head(ioManager, h); r; r = UuidChain::Next(*r)) {
      if (++steps > first->_Size) {
        delete f;
        return;
      }
      f->Add(Acceleration::UuidOf(*r));
    }
  }
  Acceleration::SetFilter(ioManager, f);
}

}  // namespace qelpdmtos
