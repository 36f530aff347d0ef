// HeadArrayExtras: the entry of the manager's UUID head array past its
// chains, where the structures beside the chains hang.
//
// Each head array has kChainCount entries for its chains and one more,
// kExtraEntry, that no chain number reaches: the UUID head array's holds the
// manager's side indexes (index/SideIndexes.h), null while there are none; the
// history head array's is spare and stays null (both arrays keep one length,
// so a manager allocates what it always has). The side indexes are not a
// field of the manager, whose five fields and size are the data model's: code
// built against earlier headers allocates managers of that size. A push
// reaches the array already, so the structures cost one load beside the head
// the push writes. Neither the dump, nor the checker, nor the statistics read
// past _HashSize entries.
//
// Ownership: the manager allocates the arrays kHeadArrayLength entries long
// (index/ManagerLifecycle.cpp); what the extra entry holds is made and
// dropped by the side indexes, and freed by Free when the manager goes.
//
// Thread rules: as the manager's (one thread at a time).
#ifndef HeadArrayExtras_h
#define HeadArrayExtras_h

#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "index/HashOctets.h"
#include "record/TableAccess.h"

namespace qelpdmtos {

class SideIndexes;

constexpr int kExtraEntry = kChainCount;
constexpr int kHeadArrayLength = kChainCount + 1;

class HeadArrayExtras {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  // The manager's side indexes, or null.
  static SideIndexes* SideIndexesOf(const Manager& iManager) {
    return reinterpret_cast<SideIndexes*>((iManager.*TableAccess::kUuidHeads)[kExtraEntry]);
  }
  // Gives the manager iIndexes (null: none); the caller frees the old ones.
  static void SetSideIndexes(Manager& ioManager, SideIndexes* iIndexes) {
    (ioManager.*TableAccess::kUuidHeads)[kExtraEntry] = reinterpret_cast<Record*>(iIndexes);
  }

  // Effects: what the extra entry holds is freed (the manager's destructor,
  // before it frees the arrays).
  static void Free(Manager& ioManager);
};

}  // namespace qelpdmtos

#endif
