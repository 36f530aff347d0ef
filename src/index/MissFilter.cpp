// The miss filter's making and dropping, at bucket time and at destruction.
#include "index/MissFilter.h"

#include <new>

#include "QELPDMTOSBucket.h"

namespace qelpdmtos {

void DropMissFilter(QELPDMTOSManager& ioManager) {
  MissFilter* f = HeadArrayExtras::MissFilterOf(ioManager);
  if (!f) return;
  HeadArrayExtras::SetMissFilter(ioManager, nullptr);
  delete f;
}

void MissFilterBucketAdded(QELPDMTOSManager& ioManager) {
  // AddBucket has just put the new bucket first. Only a table of that one
  // bucket, without side indexes, has a filter: from two buckets on the
  // indexes answer, and a chain holds more records than eight tags describe.
  const QELPDMTOSBucket* first = TableAccess::FirstBucket(ioManager);
  const int chains = TableAccess::HashSize(ioManager);
  const bool wanted = !first->_Next && !HeadArrayExtras::SideIndexesOf(ioManager) &&
                      static_cast<unsigned>(chains - 1) < static_cast<unsigned>(kChainCount);
  DropMissFilter(ioManager);
  if (!wanted) return;
  // Every chain is empty: records live in buckets, and this is the first.
  MissFilter* f = new (std::nothrow) MissFilter(chains);
  if (!f) return;  // the chains answer alone
  HeadArrayExtras::SetMissFilter(ioManager, f);
}

}  // namespace qelpdmtos
