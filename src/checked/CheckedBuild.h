// The checked build's hooks in the table's code.
//
// What the checked build checks, why, and its messages: docs/design.md ("The
// checked build"). The hooks here, by kind:
//   - CallScope (QELPDMTOS_CALL), at the entry of every public operation: a
//     call that begins while another thread is inside the library;
//   - ReferenceTaken, ReferenceHandedOut, ReferencePassedOver, ReferenceGiven
//     (the QELPDMTOS_REFERENCE_* wrappers of AddRef and Release): an answer
//     that no registered object can give;
//   - ReportLink, from the chain algorithm's steps: a link that does not
//     point back where it must.
// Built without QELPDMTOS_CHECKED, each is an empty inline function, the bare
// call it wraps, or a test behind kChecked (a false constant).
//
// Thread rules: CallScope and the reports may run on any thread; the state
// they share is atomic. Reports from the reference and link checks run on the
// thread inside the library, as the table's own code does.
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

// Marks the calling thread as inside the library for the scope of one public
// operation. Cost: a thread-local count up and down and, for the outermost
// call of a thread, one compare-and-swap in and one store out.
class CallScope {
 public:
  explicit CallScope(const char* iOperation);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  bool claimed_;
};

// The number the system gives the calling thread (what a debugger shows).
std::uint64_t ThisThreadNumber();
// The outermost public operation the calling thread is in, or null.
const char* CurrentOperation();

// Reference checks: each takes the count the object answered, reports when
// no registered object can answer it, and returns the count.
// The table took its reference (registration): 0 or a wrapped count.
ULONG ReferenceTaken(ULONG iCount);
// A reference added for the caller while the table holds its own: below 2.
ULONG ReferenceHandedOut(const QELPDMTOSBucket* iBuckets, const QELPDMTOSRecord* iRecord,
                         ULONG iCount);
// A walk's reference given back while the record still holds the object: 0.
ULONG ReferencePassedOver(const QELPDMTOSBucket* iBuckets, const QELPDMTOSRecord* iRecord,
                          ULONG iCount);
// The table gave its own reference back: a wrapped count (released too often).
ULONG ReferenceGiven(ULONG iCount);

}  // namespace qelpdmtos

#define QELPDMTOS_CALL(iOperation) const qelpdmtos::CallScope qelpdmtosCallScope(iOperation)
#define QELPDMTOS_REFERENCE_TAKEN(iObject) qelpdmtos::ReferenceTaken((iObject)->AddRef())
#define QELPDMTOS_REFERENCE_HANDED_OUT(iBuckets, iRecord, iObject) \
  qelpdmtos::ReferenceHandedOut(iBuckets, iRecord, (iObject)->AddRef())
#define QELPDMTOS_REFERENCE_PASSED_OVER(iBuckets, iRecord, iObject) \
  qelpdmtos::ReferencePassedOver(iBuckets, iRecord, (iObject)->Release())
#define QELPDMTOS_REFERENCE_GIVEN(iObject) qelpdmtos::ReferenceGiven((iObject)->Release())

#else

#define QELPDMTOS_CALL(iOperation) static_cast<void>(0)
#define QELPDMTOS_REFERENCE_TAKEN(iObject) (iObject)->AddRef()
#define QELPDMTOS_REFERENCE_HANDED_OUT(iBuckets, iRecord, iObject) (iObject)->AddRef()
#define QELPDMTOS_REFERENCE_PASSED_OVER(iBuckets, iRecord, iObject) (iObject)->Release()
#define QELPDMTOS_REFERENCE_GIVEN(iObject) (iObject)->Release()

#endif

#endif
