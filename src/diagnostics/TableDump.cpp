// The table dump: every live record with its place in the buckets and chains,
// its type and name, and its keys; then the free-list count check. One body
// writes it, on a trace (QELPDMTOSManager::Dump, QELPDMTOSDumpTable) or into
// a caller's line sink (QELPDMTOSDumpTableLines), so the two texts are one.
#include <cstdint>

#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSManager.h"
#include "diagnostics/DumpOutput.h"
#include "diagnostics/LineWriter.h"
#include "host/ForwardedFormat.h"
#include "host/Host.h"
#include "host/PublicCall.h"
#include "record/TableAccess.h"

namespace host = qelpdmtos::host;

namespace {

typedef qelpdmtos::DumpOutput Output;

// Every piece of the dump with its format: to the trace's TraPrint, the call
// the dump has always made, or into the lines.
QELPDMTOS_FORWARDED_FORMAT_BEGIN
template <class... Args>
void Print(Output& ioOut, const char* iFormat, Args... iArgs) {
  if (ioOut.trace_) {
    host::Print(*ioOut.trace_, iFormat, iArgs...);
  } else {
    ioOut.lines_->Print(iFormat, iArgs...);
  }
}
QELPDMTOS_FORWARDED_FORMAT_END

// A live record's place: its chain and its neighbours' positions in each index.
struct Places {
  int cell_, prevCell_, nextCell_;
  int hCell_, prevHCell_, nextHCell_;
};

void PrintHeader(Output& ioOut) {
  Print(ioOut, " Table of Object In Session\n");
  Print(ioOut,
        "   Index  | Cell  PrevCell  NextCell          | HCell   PrevHCell  NextHCell     | Type "
        "       Name   \n");
  Print(ioOut,
        "          | UUID                              | HISTOUUID                        |\n");
}

void PrintPlaces(Output& ioOut, const Places& iPlaces, bool iMasked) {
  const char* format = "%5d %9d %9d          |%5d %7d %7d             | ";
  if (iMasked) {
    Print(ioOut, format, 999, 999, 999, 999, 999, 999);
  } else {
    Print(ioOut, format, iPlaces.cell_, iPlaces.prevCell_, iPlaces.nextCell_, iPlaces.hCell_,
          iPlaces.prevHCell_, iPlaces.nextHCell_);
  }
}

void PrintOctets(Output& ioOut, const _SEQUENCE_octet& iOctets) {
  for (std::uint32_t k = 0; k < iOctets.length(); ++k) Print(ioOut, "%2.2x", iOctets[k]);
}

// The key line: the UUID key and the reduced history key. The reduction is
// the dump's own, also in the dump into lines, which the capture build does
// not capture: not a call of the session's.
void PrintKeys(Output& ioOut, const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHisto) {
  Print(ioOut, "          | ");
  PrintOctets(ioOut, iUuid);
  Print(ioOut, "  | ");
  _SEQUENCE_octet history;
  {
    const host::CallScope quiet(host::UnrecordedCall{});
    QELPDMTOSManager::ExtractUuidInLS(iHisto, history);
  }
  PrintOctets(ioOut, history);
  Print(ioOut, " |\n");
}

}  // namespace

void qelpdmtos::TableAccess::Dump(const Manager& iManager, DumpOutput& ioOut,
                                  unsigned char iFullDetail, int iMode) {
  PrintHeader(ioOut);

  // Asked once, and only when mode 1 does not force the detail.
  bool masked = false;
  if (iMode != 1) masked = host::UnderHarness() != 0 && iFullDetail == 0;

  // The index of a linked record in whichever bucket holds it (of the record
  // it points into, for an address inside one); 0 for a null link or an
  // address outside every bucket.
  auto positionOf = [&iManager](const Record* iRecord) {
    long long position = 0;
    int bucketIndex = 0;
    if (iRecord) iManager.ComputeIndex(iRecord, bucketIndex, position);
    return static_cast<int>(position);
  };

  long long emptyRecords = 0;
  long long totalRecords = 0;
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (Record* r = iManager.GetNextTOSRecord(bucket, index, 1); r;
       r = iManager.GetNextTOSRecord(bucket, index, 1)) {
    ++totalRecords;
    if (!r->_Object) {
      ++emptyRecords;
      continue;
    }
    Print(ioOut, "%3d %5d |", static_cast<int>(bucket->_Id), index - 1);
    const Places places = {
        iManager.HashFunction(r->_Uuid),     positionOf(r->_PrevInUuidCell),
        positionOf(r->_NextInUuidCell),      iManager.FullHashFunction(r->_HistoUuid),
        positionOf(r->_PrevInHistoUuidCell), positionOf(r->_NextInHistoUuidCell)};
    PrintPlaces(ioOut, places, masked);
    QELUnicodeString name;
    host::PSName(r->_Object, name);
    const QELUnicodeString type = r->GetType();
    Print(ioOut, "%10s %s\n", type.ConvertToChar(), name.ConvertToChar());
    if (masked) {
      Print(ioOut, "           #####\n");
    } else {
      PrintKeys(ioOut, r->_Uuid, r->_HistoUuid);
    }
  }

  // Bounded by the records that exist, so a free list corrupted into a cycle
  // still ends (and then shows as a discrepancy).
  long long freeRecords = 0;
  for (const Record* f = iManager._FirstFreeRecord; f && freeRecords <= totalRecords;
       f = f->_NextInUuidCell)
    ++freeRecords;
  if (freeRecords != emptyRecords) host::SysLog("Empty record count discrepency");
}

void QELPDMTOSManager::Dump(QELPDMTrace* iTrace, unsigned char iFullDetail, int iMode) const {
  const host::CallScope call(host::DumpCall{this, iTrace, iFullDetail, iMode});
  if (!iTrace) return;
  if (!host::IsActive(*iTrace)) return;
  qelpdmtos::DumpOutput out = {iTrace, nullptr};
  qelpdmtos::TableAccess::Dump(*this, out, iFullDetail, iMode);
}

void QELPDMTOSDumpTable(const QELPDMTOSManager& iManager, QELPDMTrace* iTrace,
                        unsigned char iFullDetail, int iMode) {
  const host::CallScope call(host::DumpTableCall{});
  qelpdmtos::TableAccess::DumpOn(iManager, iTrace, iFullDetail, iMode);
}

void QELPDMTOSDumpTableLines(const QELPDMTOSManager& iManager, unsigned char iFullDetail, int iMode,
                             QELPDMTOSLineSink iSink, void* iContext) {
  const host::CallScope call(host::DumpLinesCall{});
  if (!iSink) return;
  qelpdmtos::LineWriter lines(iSink, iContext);
  qelpdmtos::DumpOutput out = {nullptr, &lines};
  qelpdmtos::TableAccess::Dump(iManager, out, iFullDetail, iMode);
  lines.Finish();
}
