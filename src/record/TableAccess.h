// TableAccess: the library's one way into the private parts of the manager
// and the record, for its code that is no member of either: the chains' link
// descriptors, the side structures, the checkers, the statistics and the dump.
//
// The exported headers name it as a friend, beside the manager itself and the
// test inspector, so that code moving inside the library changes no exported
// header. Everything is static and inline, and the member pointers are
// constants: a read through it compiles to the load of the field.
//
// Ownership: none; it hands out references to fields the manager and its
// records own. Thread rules: as the table's (one thread at a time).
#ifndef TableAccess_h
#define TableAccess_h

#include "QELBaseUnknown.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "QELTrace.h"

namespace qelpdmtos {

// Where the dump's text goes (diagnostics/DumpOutput.h).
struct DumpOutput;

class TableAccess {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  // ---- The record's links and keys ------------------------------------------

  static constexpr Record* Record::*kPrevInUuid = &Record::_PrevInUuidCell;
  static constexpr Record* Record::*kNextInUuid = &Record::_NextInUuidCell;
  static constexpr Record* Record::*kPrevInHisto = &Record::_PrevInHistoUuidCell;
  static constexpr Record* Record::*kNextInHisto = &Record::_NextInHistoUuidCell;
  static constexpr _SEQUENCE_octet Record::*kUuid = &Record::_Uuid;
  static constexpr _SEQUENCE_octet Record::*kHistoUuid = &Record::_HistoUuid;

  static QELBaseUnknown* Object(const Record& iRecord) { return iRecord._Object; }
  // The type as stored: a one-character code or the name itself.
  static const char* StoredType(const Record& iRecord) { return iRecord._Type.CastToCharPtr(); }
  static const _SEQUENCE_octet& Uuid(const Record& iRecord) { return iRecord._Uuid; }
  static const _SEQUENCE_octet& HistoUuid(const Record& iRecord) { return iRecord._HistoUuid; }

  // ---- The manager's fields -------------------------------------------------

  static constexpr Record** Manager::*kUuidHeads = &Manager::_FirstInUuidCell;
  static constexpr Record** Manager::*kHistoHeads = &Manager::_FirstInHistoUuidCell;
  static constexpr QELPDMTOSBucket* Manager::*kBuckets = &Manager::_FirstBucket;

  static int HashSize(const Manager& iManager) { return iManager._HashSize; }
  static const QELPDMTOSBucket* FirstBucket(const Manager& iManager) {
    return iManager._FirstBucket;
  }
  static const Record* FirstFreeRecord(const Manager& iManager) {
    return iManager._FirstFreeRecord;
  }

  // ---- The manager's private functions --------------------------------------

  static int HashFunction(const Manager& iManager, const _SEQUENCE_octet& iKey) {
    return iManager.HashFunction(iKey);
  }
  static int FullHashFunction(const Manager& iManager, const _SEQUENCE_octet& iKey) {
    return iManager.FullHashFunction(iKey);
  }
  // Effects: QELPDMTOSManager::Dump.
  static void DumpOn(const Manager& iManager, QELPDMTrace* iTrace, unsigned char iFullDetail,
                     int iMode) {
    iManager.Dump(iTrace, iFullDetail, iMode);
  }
  // Effects: the text of QELPDMTOSManager::Dump, past its test of the trace,
  // into ioOutput, and its system-log line. A member, so that the dump reads
  // the records as the manager's own members do; defined with the dump
  // (diagnostics/TableDump.cpp). Throws: as Dump.
  static void Dump(const Manager& iManager, DumpOutput& ioOutput, unsigned char iFullDetail,
                   int iMode);
};

}  // namespace qelpdmtos

#endif
