// TableCheck: the whole-table checker, and the part of it that one operation
// can upset.
//
// QELPDMTOSCheckTable (QELPDMTOSDiagnostics.h) is CheckTable. CheckChains is
// for a caller that checks the table after every operation (the fuzzer): the
// bucket list, the chains named and the head of the free list, with the same
// finding lines. Neither follows a link before knowing it is the start of one
// of the manager's records, and neither aborts.
//
// Thread rules: as the table's (one thread at a time).
#ifndef TableCheck_h
#define TableCheck_h

#include <vector>

#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSManager.h"

namespace qelpdmtos {

// Effects: the findings of the whole table, one line each to iSink (null:
// only counted); their number, 0 for a sound table. Throws: what iSink throws.
int CheckTable(const QELPDMTOSManager& iManager, QELPDMTOSLineSink iSink, void* iContext);

// Effects: as CheckTable for the bucket list, the UUID chains and history
// chains numbered (numbers out of range ignored) and the free list's head.
int CheckChains(const QELPDMTOSManager& iManager, const std::vector<int>& iUuidChains,
                const std::vector<int>& iHistoChains, QELPDMTOSLineSink iSink, void* iContext);

}  // namespace qelpdmtos

#endif
