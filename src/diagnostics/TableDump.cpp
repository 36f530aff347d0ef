// The table dump: every live record with its place in the buckets and chains,
// its type and name, and its keys; then the free-list count check.
#include <cstdint>

#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "capture/CaptureHooks.h"

namespace {

// A live record's place: its chain and its neighbours' positions in each index.
struct Places {
  int cell_, prevCell_, nextCell_;
  int hCell_, prevHCell_, nextHCell_;
};

void PrintHeader(QELPDMTrace* iTrace) {
  QELPDMTOS_TRACE_PRINT(*iTrace, " Table of Object In Session\n");
  QELPDMTOS_TRACE_PRINT(
      *iTrace,
      "   Index  | Cell  PrevCell  NextCell          | HCell   PrevHCell  NextHCell     | Type "
      "       Name   \n");
  QELPDMTOS_TRACE_PRINT(
      *iTrace,
      "          | UUID                              | HISTOUUID                        |\n");
}

void PrintPlaces(QELPDMTrace* iTrace, const Places& iPlaces, bool iMasked) {
  const char* format = "%5d %9d %9d          |%5d %7d %7d             | ";
  if (iMasked) {
    QELPDMTOS_TRACE_PRINT(*iTrace, format, 999, 999, 999, 999, 999, 999);
  } else {
    QELPDMTOS_TRACE_PRINT(*iTrace, format, iPlaces.cell_, iPlaces.prevCell_, iPlaces.nextCell_,
                          iPlaces.hCell_, iPlaces.prevHCell_, iPlaces.nextHCell_);
  }
}

void PrintOctets(QELPDMTrace* iTrace, const _SEQUENCE_octet& iOctets) {
  for (std::uint32_t k = 0; k < iOctets.length(); ++k)
    QELPDMTOS_TRACE_PRINT(*iTrace, "%2.2x", iOctets[k]);
}

// The key line: the UUID key and the reduced history key.
void PrintKeys(QELPDMTrace* iTrace, const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHisto) {
  QELPDMTOS_TRACE_PRINT(*iTrace, "          | ");
  PrintOctets(iTrace, iUuid);
  QELPDMTOS_TRACE_PRINT(*iTrace, "  | ");
  _SEQUENCE_octet history;
  QELPDMTOSManager::ExtractUuidInLS(iHisto, history);
  PrintOctets(iTrace, history);
  QELPDMTOS_TRACE_PRINT(*iTrace, " |\n");
}

}  // namespace

void QELPDMTOSManager::Dump(QELPDMTrace* iTrace, unsigned char iFullDetail, int iMode) const {
  QELPDMTOS_CAPTURE_CALL(Dump, this, iTrace, iFullDetail, iMode);
  if (!iTrace) return;
  if (!iTrace->IsActive()) return;
  PrintHeader(iTrace);

  // Asked once, and only when mode 1 does not force the detail.
  bool masked = false;
  if (iMode != 1)
    masked = QELPDMTOS_CAPTURE_ANSWER(Harness, nullptr, QELPDMTrace::IsRunningXTH()) != 0 &&
             iFullDetail == 0;

  // The index of a linked record in whichever bucket holds it (of the record
  // it points into, for an address inside one); 0 for a null link or an
  // address outside every bucket.
  auto positionOf = [this](const QELPDMTOSRecord* iRecord) {
    long long position = 0;
    int bucketIndex = 0;
    if (iRecord) ComputeIndex(iRecord, bucketIndex, position);
    return static_cast<int>(position);
  };

  long long emptyRecords = 0;
  long long totalRecords = 0;
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (QELPDMTOSRecord* r = GetNextTOSRecord(bucket, index, 1); r;
       r = GetNextTOSRecord(bucket, index, 1)) {
    ++totalRecords;
    if (!r->_Object) {
      ++emptyRecords;
      continue;
    }
    QELPDMTOS_TRACE_PRINT(*iTrace, "%3d %5d |", static_cast<int>(bucket->_Id), index - 1);
    const Places places = {HashFunction(r->_Uuid),
                           positionOf(r->_PrevInUuidCell),
                           positionOf(r->_NextInUuidCell),
                           FullHashFunction(r->_HistoUuid),
                           positionOf(r->_PrevInHistoUuidCell),
                           positionOf(r->_NextInHistoUuidCell)};
    PrintPlaces(iTrace, places, masked);
    QELUnicodeString name;
    QELPDMTrace::GetPSTreeName(r->_Object, name);
    QELPDMTOS_CAPTURE_PSNAME(r->_Object, name);
    const QELUnicodeString type = r->GetType();
    QELPDMTOS_TRACE_PRINT(*iTrace, "%10s %s\n", type.ConvertToChar(), name.ConvertToChar());
    if (masked) {
      QELPDMTOS_TRACE_PRINT(*iTrace, "           #####\n");
    } else {
      PrintKeys(iTrace, r->_Uuid, r->_HistoUuid);
    }
  }

  // Bounded by the records that exist, so a free list corrupted into a cycle
  // still ends (and then shows as a discrepancy).
  long long freeRecords = 0;
  for (const QELPDMTOSRecord* f = _FirstFreeRecord; f && freeRecords <= totalRecords;
       f = f->_NextInUuidCell)
    ++freeRecords;
  if (freeRecords != emptyRecords) QELPDMTOS_SYSLOG("Empty record count discrepency");
}
