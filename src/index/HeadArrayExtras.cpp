// What the head arrays' extra entries hold, freed with the manager.
#include "index/HeadArrayExtras.h"

#include "index/MissFilter.h"
#include "index/SideIndexes.h"

namespace qelpdmtos {

// The entries convert between a structure's pointer and QELPDMTOSRecord*: the
// round trip gives the pointer back when a record is aligned no more strictly.
static_assert(alignof(QELPDMTOSRecord) <= alignof(SideIndexes),
              "a SideIndexes* must survive the UUID head array's entry");
static_assert(alignof(QELPDMTOSRecord) <= alignof(MissFilter),
              "a MissFilter* must survive the history head array's entry");

void HeadArrayExtras::Free(Manager& ioManager) {
  delete SideIndexesOf(ioManager);
  DropMissFilter(ioManager);
}

}  // namespace qelpdmtos
