// QELPDMTOSInspector: the one friend of the table's classes outside the
// library.
//
// Tests, the fuzzer, the replay tool's test commands and the benchmark reach
// the private members of QELPDMTOSManager and QELPDMTOSRecord only through
// it: accessors, and a few walks built from them. It is not part of the
// library's exported interface and never ships: it lives with the test-only
// code, a static library built once against the shared library and once
// against the static variant. What an application may read of its table
// (statistics, the whole-table check, the dump) is the library's own
// (QELPDMTOSDiagnostics.h); what tests check a table with comes from there
// too (TableFindings.h).
//
// Thread rules: as the table's (one thread at a time).
#ifndef QELPDMTOSInspector_h
#define QELPDMTOSInspector_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"

class QELPDMTOSInspector {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  // ---- Record ----------------------------------------------------------
  static HRESULT Init(Record& ioRecord, const _SEQUENCE_octet& iUuid,
                      const _SEQUENCE_octet& iHistoUuid, QELBaseUnknown* iObject,
                      const QELUnicodeString& iType) {
    return ioRecord.Init(iUuid, iHistoUuid, iObject, iType);
  }
  static void Clear(Record& ioRecord) { ioRecord.Clear(); }
  static void CompressType(Record& ioRecord) { ioRecord.CompressType(); }
  static QELUnicodeString UncompressType(const Record& iRecord) { return iRecord.UncompressType(); }
  static const QELString& StoredType(const Record& iRecord) { return iRecord._Type; }
  static void SetStoredType(Record& ioRecord, const char* iType) { ioRecord._Type = iType; }
  static const _SEQUENCE_octet& Uuid(const Record& iRecord) { return iRecord._Uuid; }
  static const _SEQUENCE_octet& HistoUuid(const Record& iRecord) { return iRecord._HistoUuid; }
  static void SetNextInUuidCell(Record& r, Record* v) { r.SetNextInUuidCell(v); }
  static void SetPrevInUuidCell(Record& r, Record* v) { r.SetPrevInUuidCell(v); }
  static void SetNextInHistoUuidCell(Record& r, Record* v) { r.SetNextInHistoUuidCell(v); }
  static void SetPrevInHistoUuidCell(Record& r, Record* v) { r.SetPrevInHistoUuidCell(v); }
  // Raw access for tests that corrupt a table on purpose (and restore it).
  static _SEQUENCE_octet& MutableUuid(Record& ioRecord) { return ioRecord._Uuid; }
  static _SEQUENCE_octet& MutableHistoUuid(Record& ioRecord) { return ioRecord._HistoUuid; }
  static void SetObject(Record& ioRecord, QELBaseUnknown* iObject) { ioRecord._Object = iObject; }
  // The byte offset of the record's field of that name ("_Object", "_Type",
  // ...), for tests of the exported layout and of storage read back after
  // the destructor; npos for a name the record has no field of.
  static std::size_t RecordFieldOffset(const std::string& iField);

  // ---- Manager fields ----------------------------------------------------
  static int HashSize(const Manager& iM) { return iM._HashSize; }
  static void SetHashSize(Manager& ioM, int iSize) { ioM._HashSize = iSize; }
  static Record* FirstInUuidCell(const Manager& iM, int iHash) {
    return iM._FirstInUuidCell[iHash];
  }
  static Record* FirstInHistoUuidCell(const Manager& iM, int iHash) {
    return iM._FirstInHistoUuidCell[iHash];
  }
  static Record** UuidHeads(const Manager& iM) { return iM._FirstInUuidCell; }
  static Record** HistoHeads(const Manager& iM) { return iM._FirstInHistoUuidCell; }
  static QELPDMTOSBucket* FirstBucket(const Manager& iM) { return iM._FirstBucket; }
  static Record* FirstFreeRecord(const Manager& iM) { return iM._FirstFreeRecord; }
  static void SetFirstInUuidCell(Manager& ioM, int iHash, Record* iRecord) {
    ioM._FirstInUuidCell[iHash] = iRecord;
  }
  static void SetFirstInHistoUuidCell(Manager& ioM, int iHash, Record* iRecord) {
    ioM._FirstInHistoUuidCell[iHash] = iRecord;
  }
  static void SetFirstFreeRecord(Manager& ioM, Record* iRecord) { ioM._FirstFreeRecord = iRecord; }
  static void SetFirstBucket(Manager& ioM, QELPDMTOSBucket* iBucket) { ioM._FirstBucket = iBucket; }
  // Byte offsets of the manager's fields, for tests that read a manager's
  // storage back after its destructor has run.
  struct ManagerOffsets {
    std::size_t _HashSize, _FirstInUuidCell, _FirstInHistoUuidCell, _FirstBucket, _FirstFreeRecord;
  };
  static ManagerOffsets ManagerFieldOffsets();
  static int BucketCount(const Manager& iM);
  static long long FreeListLength(const Manager& iM);

  // ---- Hashing and chains -------------------------------------------------
  static int HashFunction(const Manager& iM, const _SEQUENCE_octet& iKey) {
    return iM.HashFunction(iKey);
  }
  static int FullHashFunction(const Manager& iM, const _SEQUENCE_octet& iKey) {
    return iM.FullHashFunction(iKey);
  }
  static void Append(Manager& ioM, Record* iRecord) { ioM.Append(iRecord); }
  static void Remove(Manager& ioM, Record*& ioRecord) { ioM.Remove(ioRecord); }
  static void UpdateRecord(Manager& ioM, Record* iRecord, QELBaseUnknown* iObject,
                           const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid) {
    ioM.UpdateRecord(iRecord, iObject, iUuid, iHistoUuid);
  }
  static Record* RetrieveRecordByUuid(const Manager& iM, const _SEQUENCE_octet& iUuid) {
    Record* r = reinterpret_cast<Record*>(1);  // proves the output is always written
    iM.RetrieveRecordByUuid(iUuid, r);
    return r;
  }
  static Record* RetrieveRecordByHistoUuid(const Manager& iM, const _SEQUENCE_octet& iHisto,
                                           Record* iStart) {
    Record* r = reinterpret_cast<Record*>(1);
    iM.RetrieveRecordByHistoUuid(iHisto, iStart, r);
    return r;
  }

  // ---- Storage --------------------------------------------------------------
  static HRESULT AddBucket(Manager& ioM) { return ioM.AddBucket(); }
  static HRESULT GetNextFreeRecord(Manager& ioM, Record*& oRecord) {
    return ioM.GetNextFreeRecord(oRecord);
  }
  static HRESULT AddRecordToFreeList(Manager& ioM, Record*& ioRecord) {
    return ioM.AddRecordToFreeList(ioRecord);
  }
  static Record* GetNextTOSRecord(const Manager& iM, QELPDMTOSBucket*& ioBucket, int& ioIndex,
                                  unsigned char iWithEmpty) {
    return iM.GetNextTOSRecord(ioBucket, ioIndex, iWithEmpty);
  }
  static HRESULT ComputeIndex(const Manager& iM, const Record* iRecord, int& oBucketIndex,
                              long long& oRecordIndex) {
    return iM.ComputeIndex(iRecord, oBucketIndex, oRecordIndex);
  }

  // ---- Validation and diagnostics -------------------------------------------
  static HRESULT IsValidPointed(QELIProduct* iProduct, QELBaseUnknown* iObject, int iMode) {
    return Manager::IsValidPointed(iProduct, iObject, iMode);
  }
  static void TOSAssert(const Manager& iM, char* iMessage, const Record* iRecord) {
    iM.TOSAssert(iMessage, iRecord);
  }
  static void CheckRecordIntegrity(const Manager& iM, const Record* iRecord) {
    iM.CheckRecordIntegrity(iRecord);
  }
  // CheckRecordIntegrity on every live record; returns how many were checked.
  static long long CheckAllRecords(const Manager& iM);
  // The live records that hold iObject: the references the table has on it.
  static long long RecordsHolding(const Manager& iM, const QELBaseUnknown* iObject);
  // The private dump itself, null trace and all (QELPDMTOSDumpTable tests
  // the trace first): the capture build's sessions record it as a call.
  static void Dump(const Manager& iM, QELPDMTrace* iTrace, unsigned char iFullDetail, int iMode) {
    iM.Dump(iTrace, iFullDetail, iMode);
  }

  // ---- Indexes beside the chains ------------------------------------------
  // Test-only switch: the manager builds its slot tables from iFromBuckets
  // buckets on (1: at every size, however few records a bucket holds, which
  // is what a manager does by itself). Call it on a manager without buckets;
  // it takes effect at the next bucket.
  static void ForceIndexes(Manager& ioM, int iFromBuckets);
  // A threshold no manager reaches (a billion buckets): with
  // ForceIndexes(table, kChainsAlone) the bucket directory is kept but the
  // slot tables are never built, so every lookup and history walk takes the
  // chains: the other side of every comparison of the indexes against the
  // chains, a table left to itself having them from its first bucket.
  static constexpr int kChainsAlone = 1 << 30;
  static void ChainsAlone(Manager& ioM) { ForceIndexes(ioM, kChainsAlone); }
  // Blocks the indexes hold (every array is one).
  static long IndexBlocks(const Manager& iM);
  // Whether the UUID slot table, and the group slot table, answer for the manager as
  // it is now (on, and its directory describes the manager).
  static bool UuidIndexOn(const Manager& iM);
  static bool GroupIndexOn(const Manager& iM);
  // The record's position in the directory (bucket ordinal, oldest 0, << 15
  // | index in its bucket), or -1 without a usable directory or for an
  // address that is not the start of one of the manager's records.
  static long long IndexPosition(const Manager& iM, const Record* iRecord);
  // Lines of their own on the indexes: on or off, entries, slots, probe
  // lengths (mean and longest displacement), builds and drops.
  static std::vector<std::string> IndexStatistics(const Manager& iM);
  // The indexes' own state, field by field, as the fuzzer's shadow of the
  // bucket-time rule predicts it (present false: the manager has none yet).
  struct IndexState {
    bool present_ = false;
    int fromBuckets_ = 0;
    bool directoryOn_ = false;
    bool entries_ = false;        // the directory's arrays are held
    bool newestIsFirst_ = false;  // the directory's newest bucket heads the list
    bool hashMatches_ = false;    // built for the manager's chain count
    std::uint32_t bucketCount_ = 0;
    std::uint32_t directoryCapacity_ = 0;
    std::uint32_t linkArrays_ = 0;  // buckets with the group links' arrays
    std::uint32_t builds_ = 0;
    std::uint32_t drops_ = 0;
    bool uuidOn_ = false;
    std::uint32_t uuidCapacity_ = 0;
    bool uuidDuplicates_ = false;  // a re-key told the UUID slot table that keys may repeat
    bool uuidHeld_ = false;        // the UUID slot table's block is held
    bool groupsHeld_ = false;      // the group slot table's block is held
    bool groupsOn_ = false;
    std::uint32_t groupsCapacity_ = 0;
    bool operator==(const IndexState& o) const;
  };
  static IndexState IndexStateOf(const Manager& iM);
  // Test-only damage: iRecord's link to the next newer record of its history
  // key becomes iNewer (null: none); nothing when the group slot table is off.
  static void SetGroupNewer(Manager& ioM, const Record* iRecord, const Record* iNewer);

  // ---- Module internals (static variant only) ------------------------------
#if defined(QELPDMTOS_INSPECT_MODULE)
  static std::uint16_t& BucketCounterRef();
#endif
};

#endif
