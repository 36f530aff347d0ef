// SideIndexCheck: the structures beside the chains (index/SideIndexes.h)
// checked against the chains, for the whole-table checker
// (QELPDMTOSCheckTable), which calls it after its own checks of the chains.
//
// Each fault is one line handed to a sink (a line longer than kCheckLineRoom
// is cut short); none when the structures agree with the chains (or are off,
// or describe a manager that has changed by hand since: the chains serve
// then, and nothing is wrong). Allocates nothing; writes nothing but the
// lines.
#ifndef SideIndexCheck_h
#define SideIndexCheck_h

#include "QELPDMTOSManager.h"

namespace qelpdmtos {

// Receives one fault line (null-terminated, without a newline).
typedef void (*CheckSink)(void* iContext, const char* iLine);
// Octets of a fault line, its terminating null included.
constexpr int kCheckLineRoom = 256;

// Effects: each fault of the manager's side indexes (none without them)
// against its chains, one line to iSink (null: only counted). Returns their
// number.
int CheckSideIndexes(const QELPDMTOSManager& iManager, CheckSink iSink, void* iContext);

}  // namespace qelpdmtos

#endif
