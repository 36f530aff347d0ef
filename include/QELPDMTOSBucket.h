// QELPDMTOSBucket: one allocation of records for a manager.
//
// A bucket owns an array of _Size records, built fresh and handed to the free
// list by its manager, which reads and writes the fields directly. Buckets
// are chained newest first through _Next and live as long as their manager:
// records never move, so a record's address can serve as a cursor.
//
// Invariants:
//   1. _Id is the value the module-wide bucket counter had when the bucket was
//      built (16 bits, wrapping).
//   2. While alive, _Records is the array of _Size records (or null if it could
//      not be allocated); destroyed, _Size is -1 and the pointers null.
//
// Thread rules: none (the bucket counter is shared without synchronisation;
// the library is used by one thread at a time).
#ifndef QELPDMTOSBucket_h
#define QELPDMTOSBucket_h

#include <cstdint>

#include "QELPDMTOSRecord.h"

class QELPDMTOSBucket {
 public:
  // Effects: takes _Id from the bucket counter and advances it; allocates
  // iSize fresh records with new (std::nothrow), leaving _Records null when
  // that fails. A record constructor's exception propagates, nothing leaked.
  explicit QELPDMTOSBucket(int iSize);
  // Effects: destroys the records last to first (live ones release their
  // objects) and frees the array; then _Size -1, pointers null.
  ~QELPDMTOSBucket();
  QELPDMTOSBucket(const QELPDMTOSBucket&) = delete;
  QELPDMTOSBucket& operator=(const QELPDMTOSBucket&) = delete;

  std::int16_t _Id;           // the bucket counter's value when it was built
  std::int16_t _Size;         // records in _Records; -1 once destroyed
  QELPDMTOSRecord* _Records;  // the record array, or null
  QELPDMTOSBucket* _Next;     // the next older bucket of the manager, or null
};

#endif
