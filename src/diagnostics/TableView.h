// TableView: what the library's public diagnostics (QELPDMTOSDiagnostics.h)
// read of a table's private fields.
//
// The one friend of QELPDMTOSManager and QELPDMTOSRecord inside the library
// besides the chain algorithm's link descriptors: the statistics, the
// whole-table check and the dump read the manager's head arrays, bucket list
// and free list and the records' keys and type through it, and write
// nothing. Links and keys of either index are read through the descriptors
// (index/ChainAlgorithm.h). Not exported: its members are inline, and the
// dump's body, defined in diagnostics/TableDump.cpp, is used only there.
//
// Thread rules: as the table's (one thread at a time).
#ifndef TableView_h
#define TableView_h

#include "QELBaseUnknown.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"

namespace qelpdmtos {

class LineWriter;

class TableView {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  static int HashSize(const Manager& iManager) { return iManager._HashSize; }
  static const QELPDMTOSBucket* FirstBucket(const Manager& iManager) {
    return iManager._FirstBucket;
  }
  static const Record* FirstFreeRecord(const Manager& iManager) {
    return iManager._FirstFreeRecord;
  }
  static QELBaseUnknown* Object(const Record& iRecord) { return iRecord._Object; }
  // The type as stored: a one-character code or the name itself.
  static const char* StoredType(const Record& iRecord) { return iRecord._Type.CastToCharPtr(); }
  static const _SEQUENCE_octet& Uuid(const Record& iRecord) { return iRecord._Uuid; }
  static const _SEQUENCE_octet& HistoUuid(const Record& iRecord) { return iRecord._HistoUuid; }

  // Where the dump's text goes: the trace's TraPrint, call for call, when
  // trace_ is set; else the lines.
  struct DumpOutput {
    QELPDMTrace* trace_;
    LineWriter* lines_;
  };
  // Effects: QELPDMTOSManager::Dump.
  static void DumpOn(const Manager& iManager, QELPDMTrace* iTrace, unsigned char iFullDetail,
                     int iMode) {
    iManager.Dump(iTrace, iFullDetail, iMode);
  }
  // Effects: the text of QELPDMTOSManager::Dump, past its test of the trace,
  // into ioOutput, and its system-log line. Throws: as Dump.
  static void Dump(const Manager& iManager, DumpOutput& ioOutput, unsigned char iFullDetail,
                   int iMode);
};

}  // namespace qelpdmtos

#endif
