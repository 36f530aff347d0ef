// BucketAdded: what the storage tells the layers above when a bucket is added.
//
// AddBucket calls it once the new bucket heads the bucket list and its records
// are the free list: the one moment registration may allocate (the indexes
// beside the chains grow then, index/Acceleration.h). Declared here, so that
// the storage names no header above it; defined with the indexes.
//
// Thread rules: as the manager's.
#ifndef BucketAdded_h
#define BucketAdded_h

class QELPDMTOSManager;

namespace qelpdmtos {

// Effects: the indexes beside the chains take the new bucket in, or are built,
// grown or dropped. Never throws; allocates with new (std::nothrow) only.
void BucketAdded(QELPDMTOSManager& ioManager);

}  // namespace qelpdmtos

#endif
