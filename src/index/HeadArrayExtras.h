// HeadArrayExtras: the entries of the manager's two head arrays past their
// chains, where the structures beside the chains hang.
//
// Each head array has kChainCount entries for its chains and one more,
// kExtraEntry, that no chain number reaches: the UUID head array's holds the
// manager's side indexes (index/SideIndexes.h), the history head array's its
// miss filter (index/MissFilter.h); null while there is none. They are not
// fields of the manager, whose five fields and size are the data model's:
// code built against earlier headers allocates managers of that size. A push
// reaches the arrays already, so the structures cost one load beside the head
// the push writes. Neither the dump, nor the checker, nor the statistics read
// past _HashSize entries.
//
// Ownership: the manager allocates the arrays kHeadArrayLength entries long
// (index/ManagerLifecycle.cpp); what the extra entries hold is made and
// dropped by its own structure, and freed by Free when the manager goes.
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
class MissFilter;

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
  // The manager's miss filter; null without one or without the array.
  static MissFilter* MissFilterOf(const Manager& iManager) {
    Record** heads = iManager.*TableAccess::kHistoHeads;
    return heads ? reinterpret_cast<MissFilter*>(heads[kExtraEntry]) : nullptr;
  }
  static void SetMissFilter(Manager& ioManager, MissFilter* iFilter) {
    (ioManager.*TableAccess::kHistoHeads)[kExtraEntry] = reinterpret_cast<Record*>(iFilter);
  }

  // Effects: what both entries hold is freed (the manager's destructor, before
  // it frees the arrays).
  static void Free(Manager& ioManager);
};

}  // namespace qelpdmtos

#endif
