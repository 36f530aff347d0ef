// The checked build's link checks in the chain algorithm, and what its other
// checks share.
//
// What the checked build checks, why, and its messages: docs/design.md ("The
// checked build"). The chain algorithm (index/ChainAlgorithm.h) names each
// step and fault with the enums here and calls ReportLink when a link does
// not point back where it must; built without QELPDMTOS_CHECKED, ReportLink
// is an empty inline function and every check sits behind kChecked (a false
// constant), so none is compiled. The thread and reference checks are the
// checked build's definitions of the host seam (host/PublicCall.h,
// host/Host.h), in CallerThreadCheck.cpp and CheckReports.cpp.
//
// Thread rules: the thread check may run on any thread; the state it shares
// is atomic. The reports run on the thread inside the library, as the
// table's own code does.
#ifndef CheckedBuild_h
#define CheckedBuild_h

#include "QELStatus.h"

class QELPDMTOSBucket;
class QELPDMTOSRecord;

namespace qelpdmtos {

#if defined(QELPDMTOS_CHECKED)
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif

// What a link check saw, in every build (the chain algorithm names its steps
// with them; only the checked build looks).
// kGroup: the links between the records of one history key, kept beside the
// history chains (index/SideIndexes.h).
enum class ChainKind { kUuid, kHistory, kGroup };
enum class Step { kPush, kUnlink, kReKey, kWalk };
enum class LinkFault {
  kHeadHasPrevious,  // the chain head it is linked in front of has a previous link
  kPreviousAstray,   // its previous record's next link does not name it
  kNextAstray,       // its next record's previous link does not name it
  kNotHead,          // no previous link, yet the head entry is another record
  kBackLinkAstray,   // met by a walk: its previous link does not name where the walk came from
};

#if defined(QELPDMTOS_CHECKED)
// Link checks: reports what a chain step found wrong about the record it was
// at. Only called when a check has failed.
void ReportLink(Step iStep, ChainKind iChain, LinkFault iFault, const QELPDMTOSBucket* iBuckets,
                const QELPDMTOSRecord* iRecord);
#else
inline void ReportLink(Step, ChainKind, LinkFault, const QELPDMTOSBucket*, const QELPDMTOSRecord*) {
}
#endif

}  // namespace qelpdmtos

#if defined(QELPDMTOS_CHECKED)

#include <cstdint>

namespace qelpdmtos {

// The text every checked-build message begins with.
constexpr const char kCheckPrefix[] = "QELPDMTOS check: ";

// The number the system gives the calling thread (what a debugger shows).
std::uint64_t ThisThreadNumber();
// The outermost public operation the calling thread is in, or null.
const char* CurrentOperation();

}  // namespace qelpdmtos

#endif

#endif
