// What the UUID head array's extra entry holds, freed with the manager.
#include "index/HeadArrayExtras.h"

#include "index/SideIndexes.h"

namespace qelpdmtos {

// The entry converts between the structure's pointer and QELPDMTOSRecord*: the
// round trip gives the pointer back when a record is aligned no more strictly.
static_assert(alignof(QELPDMTOSRecord) <= alignof(SideIndexes),
              "a SideIndexes* must survive the UUID head array's entry");

void HeadArrayExtras::Free(Manager& ioManager) { delete SideIndexesOf(ioManager); }

}  // namespace qelpdmtos
