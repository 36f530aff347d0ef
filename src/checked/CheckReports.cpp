// The reference and link checks (checked build): the host seam's reference
// calls, each count compared with what a registered object can answer, and
// the reports' message texts with the record positions they name. Nothing
// here runs beyond the AddRef or Release itself and one comparison unless a
// check has failed.
#include <cstdint>
#include <cstdio>

#include "QELPDMTOSBucket.h"
#include "QELSysLog.h"
#include "checked/CheckedBuild.h"
#include "host/Host.h"
#include "record/Buckets.h"

namespace qelpdmtos {

namespace {

// "bucket <id> record <index>", the way the dump numbers records, or a
// note that the address is in none of the manager's buckets.
void PositionText(const QELPDMTOSBucket* iBuckets, const QELPDMTOSRecord* iRecord, char* oText,
                  std::size_t iSize) {
  for (const QELPDMTOSBucket* b = iBuckets; b; b = b->_Next) {
    long long index = 0;
    if (SlotInBucket(*b, iRecord, index) == qelpdmtos::Slot::kOutside) continue;
    std::snprintf(oText, iSize, "bucket %d record %d", static_cast<int>(b->_Id),
                  static_cast<int>(index));
    return;
  }
  std::snprintf(oText, iSize, "a record outside every bucket");
}

const char* OperationText() {
  const char* operation = CurrentOperation();
  return operation ? operation : "a private call";
}

// A count no object can reach: its 32-bit form went below zero.
bool Wrapped(ULONG iCount) { return static_cast<std::uint32_t>(iCount) >= 0x80000000u; }

// iBuckets and iRecord name the record that holds the object; without a
// record, iWhen says what the table was doing.
void ReportReference(const char* iCall, ULONG iCount, const QELPDMTOSBucket* iBuckets,
                     const QELPDMTOSRecord* iRecord, const char* iWhen, const char* iWhy) {
  char where[96];
  if (iRecord) {
    char position[64];
    PositionText(iBuckets, iRecord, position, sizeof position);
    std::snprintf(where, sizeof where, "for the object of %s", position);
  } else {
    std::snprintf(where, sizeof where, "%s", iWhen);
  }
  char message[320];
  std::snprintf(message, sizeof message, "%sin %s, %s answered %lu %s: %s", kCheckPrefix,
                OperationText(), iCall, static_cast<unsigned long>(iCount), where, iWhy);
  QELSysLogAbend(message);
}

}  // namespace

// The table took its reference (registration): 0 or a wrapped count.
void host::TakeReference(QELBaseUnknown* iObject) {
  const ULONG count = iObject->AddRef();
  if (count == 0 || Wrapped(count))
    ReportReference("AddRef", count, nullptr, nullptr, "when the table took its reference",
                    "the object's count is broken");
}

// A reference added for the caller while the table holds its own: below 2.
void host::HandOut(const QELPDMTOSBucket* iBuckets, const QELPDMTOSRecord* iRecord,
                   QELBaseUnknown* iObject) {
  const ULONG count = iObject->AddRef();
  if (count < 2 || Wrapped(count))
    ReportReference("AddRef", count, iBuckets, iRecord, nullptr,
                    "a registered object counts the table's reference and the caller's");
}

// A walk's reference given back while the record still holds the object: 0.
void host::PassOver(const QELPDMTOSBucket* iBuckets, const QELPDMTOSRecord* iRecord,
                    QELBaseUnknown* iObject) {
  const ULONG count = iObject->Release();
  if (count == 0 || Wrapped(count))
    ReportReference("Release", count, iBuckets, iRecord, nullptr,
                    "the object is still registered, so the table's reference is missing");
}

// The table gave its own reference back: a wrapped count (released too often).
void host::GiveReference(QELBaseUnknown* iObject) {
  const ULONG count = iObject->Release();
  if (Wrapped(count))
    ReportReference("Release", count, nullptr, nullptr, "when the table gave its reference back",
                    "the object was released once too often");
}

void ReportLink(Step iStep, ChainKind iChain, LinkFault iFault, const QELPDMTOSBucket* iBuckets,
                const QELPDMTOSRecord* iRecord) {
  static const char* const kSteps[] = {"push on", "unlink from", "re-key in", "walk of"};
  static const char* const kFaults[] = {
      "the head it is pushed in front of has a previous link",
      "its previous record's next link does not name it",
      "its next record's previous link does not name it",
      "it has no previous link but another record heads the chain",
      "its previous link does not name the record the walk came from",
  };
  char position[64];
  PositionText(iBuckets, iRecord, position, sizeof position);
  char message[320];
  std::snprintf(message, sizeof message, "%sin %s, %s a %s chain at %s: %s", kCheckPrefix,
                OperationText(), kSteps[static_cast<int>(iStep)],
                iChain == ChainKind::kUuid      ? "UUID"
                : iChain == ChainKind::kHistory ? "history"
                                                : "history group",
                position, kFaults[static_cast<int>(iFault)]);
  QELSysLogAbend(message);
}

}  // namespace qelpdmtos
