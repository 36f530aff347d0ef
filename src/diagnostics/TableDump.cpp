// The table dump: every live record with its place in the buckets and chains,
// its type and name, and its keys; then the free-list count check.
#include <cstdint>

#include "QELPDMTOSManager.h"
#include "QELSysLog.h"

namespace {

// Index of a linked record in whichever bucket holds it; 0 for a null link or
// a record outside every bucket. Addresses are compared as integers.
int PositionOf(const QELPDMTOSBucket* iFirstBucket, const QELPDMTOSRecord* iRecord) {
  if (!iRecord) return 0;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(iRecord);
  for (const QELPDMTOSBucket* b = iFirstBucket; b; b = b->_Next) {
    if (!b->_Records || b->_Size <= 0) continue;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(b->_Records);
    const std::uintptr_t end =
        first + static_cast<std::uintptr_t>(b->_Size) * sizeof(QELPDMTOSRecord);
    if (address >= first && address < end)
      return static_cast<int>((address - first) / sizeof(QELPDMTOSRecord));
  }
  return 0;
}

void PrintOctets(QELPDMTrace* iTrace, const _SEQUENCE_octet& iOctets) {
  for (std::uint32_t k = 0; k < iOctets.length(); ++k) iTrace->TraPrint("%2.2x", iOctets[k]);
}

}  // namespace

void QELPDMTOSManager::Dump(QELPDMTrace* iTrace, unsigned char iFullDetail, int iMode) const {
  if (!iTrace) return;
  if (!iTrace->IsActive()) return;
  iTrace->TraPrint(" Table of Object In Session\n");
  iTrace->TraPrint(
      "   Index  | Cell  PrevCell  NextCell          | HCell   PrevHCell  NextHCell     | Type "
      "       Name   \n");
  iTrace->TraPrint(
      "          | UUID                              | HISTOUUID                        |\n");

  // Asked once, and only when mode 1 does not force the detail.
  bool masked = false;
  if (iMode != 1) masked = QELPDMTrace::IsRunningXTH() != 0 && iFullDetail == 0;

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
    iTrace->TraPrint("%3d %5d |", static_cast<int>(bucket->_Id), index - 1);
    const int cell = HashFunction(r->_Uuid);
    const int prevCell = PositionOf(_FirstBucket, r->_PrevInUuidCell);
    const int nextCell = PositionOf(_FirstBucket, r->_NextInUuidCell);
    const int hCell = FullHashFunction(r->_HistoUuid);
    const int prevHCell = PositionOf(_FirstBucket, r->_PrevInHistoUuidCell);
    const int nextHCell = PositionOf(_FirstBucket, r->_NextInHistoUuidCell);
    if (masked) {
      iTrace->TraPrint("%5d %9d %9d          |%5d %7d %7d             | ", 999, 999, 999, 999, 999,
                       999);
    } else {
      iTrace->TraPrint("%5d %9d %9d          |%5d %7d %7d             | ", cell, prevCell, nextCell,
                       hCell, prevHCell, nextHCell);
    }
    QELUnicodeString name;
    QELPDMTrace::GetPSTreeName(r->_Object, name);
    const QELUnicodeString type = r->GetType();
    iTrace->TraPrint("%10s %s\n", type.ConvertToChar(), name.ConvertToChar());
    if (masked) {
      iTrace->TraPrint("           #####\n");
    } else {
      iTrace->TraPrint("          | ");
      PrintOctets(iTrace, r->_Uuid);
      iTrace->TraPrint("  | ");
      _SEQUENCE_octet history;
      ExtractUuidInLS(r->_HistoUuid, history);
      PrintOctets(iTrace, history);
      iTrace->TraPrint(" |\n");
    }
  }

  // Bounded by the records that exist, so a free list corrupted into a cycle
  // still ends (and then shows as a discrepancy).
  long long freeRecords = 0;
  for (const QELPDMTOSRecord* f = _FirstFreeRecord; f && freeRecords <= totalRecords;
       f = f->_NextInUuidCell)
    ++freeRecords;
  if (freeRecords != emptyRecords) QELSysLogAbend("Empty record count discrepency");
}
