// BucketList: the manager's buckets, newest first through _Next.
//
// The manager owns the list (_FirstBucket); each bucket owns its record
// array. Thread rules: as the manager's.
#ifndef BucketList_h
#define BucketList_h

#include "QELPDMTOSBucket.h"

namespace qelpdmtos {

// Effects: deletes every bucket from iFirst on, in list order (newest
// first); each live record releases its object once (the manager's
// destructor has given every reference back before: none is left).
// Complexity: every record of every bucket. Throws: nothing (a record's
// destructor swallows what a Release throws).
void DeleteBucketList(QELPDMTOSBucket* iFirst);

}  // namespace qelpdmtos

#endif
