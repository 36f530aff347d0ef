// QELPDMTOSManager: the table of objects in session.
//
// One manager is one table. It maps the reduced UUID key of a PDM entity to
// the record of the live session object registered under it, with the type
// name and history key kept for it, and answers lookups by UUID, walks of all
// objects sharing one history key, bulk purges, an integrity check and a dump.
//
// Keys are octet sequences: a bare UUID (16 octets) or a composite name
// (first octet 16) whose first component is the UUID. ExtractUuidInLS reduces
// a key to the form the UUID index files it under.
//
// Ownership: the manager owns its two head arrays and its buckets, and through
// them every record. It holds exactly one counted reference per registered
// object and gives it back at removal, purge or destruction. Every object it
// hands out carries one reference added for the caller, who releases it.
//
// Thread rules: no locks. Callers serialise all calls on one manager, and the
// library as a whole is used by one thread at a time (the bucket counter and
// the customer trace are shared by all managers, unsynchronised).
//
// Errors are statuses; the table throws nothing of its own. An exception
// raised inside a framework call (a key copy that fails to allocate, say)
// passes through, and the table is left as it was before the call.
//
// Invariants:
//   1. A live record is in exactly one UUID chain, HashFunction(_Uuid), and
//      one history chain, FullHashFunction(_HistoUuid).
//   2. Chain heads have null previous links and are their head-array entry;
//      for neighbours a, b: a's next is b exactly when b's previous is a.
//   3. Records enter chains only at the head: a chain runs newest to oldest.
//   4. No two live records share a _Uuid; any number share a _HistoUuid.
//   5. Free records are in no chain; the free list holds every free record
//      (but one just handed to Append for filling).
//   6. _HashSize is 10000 from construction until the destructor sets it to -1.
#ifndef QELPDMTOSManager_h
#define QELPDMTOSManager_h

#include "QELBaseUnknown.h"
#include "QELIContainer.h"
#include "QELIProduct.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSExport.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"
#include "QELTrace.h"

class QELPDMTOSInspector;

class QELPDMTOS_API QELPDMTOSManager {
 public:
  // Effects: an empty table: 10000 null heads per index, no bucket, no record.
  // An allocation failure propagates (std::bad_alloc) and no manager exists.
  QELPDMTOSManager();
  // Effects: frees the head arrays and every bucket, newest first; each live
  // record releases its object once.
  ~QELPDMTOSManager();
  QELPDMTOSManager(const QELPDMTOSManager&) = delete;
  QELPDMTOSManager& operator=(const QELPDMTOSManager&) = delete;

  // ---- Keys ----------------------------------------------------------------

  // Effects: empties oUuid, then reduces iLS into it. S_FALSE for a bare UUID,
  // S_OK for a composite name (its UUID when the second component is empty,
  // else the whole name), E_INVALIDARG / E_UNEXPECTED for a rejected key (with
  // a line on QELPDMBaseTrace for names that fail to split or hold no UUID).
  static HRESULT ExtractUuidInLS(const _SEQUENCE_octet& iLS, _SEQUENCE_octet& oUuid);

  // ---- Registration and lookup by UUID -------------------------------------

  // Effects: registers iObject (one reference taken) under the reduced iUuid,
  // with iHistoUuid as passed and iType compressed. S_OK also when the key is
  // registered already (then nothing changes). E_INVALIDARG for a null
  // object, an empty type or a rejected key; E_OUTOFMEMORY when no record
  // can be had. Writes "Added in TOS : " while the customer trace is active.
  // Complexity: one walk of a UUID chain, two key reductions.
  HRESULT Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                 QELBaseUnknown* iObject, const QELUnicodeString& iType);
  // Effects: unregisters the key's object (reference released). S_FALSE when
  // not registered, E_INVALIDARG for a rejected key. Writes "Removing from
  // TOS : " while the customer trace is active.
  HRESULT Remove(const _SEQUENCE_octet& iUuid);
  // Effects: oObject null, then the live object with one reference added
  // (S_OK). A dead object's record is purged and S_FALSE returned, as for a
  // key not registered. E_INVALIDARG for a rejected key.
  HRESULT Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject);
  // Effects: gives the key's record the history key iHistoUuid, unreduced.
  // E_FAIL when not registered, E_INVALIDARG for a rejected key.
  HRESULT UpdateHisto(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid);
  // Effects: oType "NotFoundInMOVRASession", then the registered type name.
  // E_FAIL when not registered, E_INVALIDARG for a rejected key. No liveness test.
  HRESULT GetType(const _SEQUENCE_octet& iUuid, QELUnicodeString& oType) const;
  // Effects: the history key as stored; oHistoUuid untouched on failure
  // (E_FAIL not registered, E_INVALIDARG rejected key).
  HRESULT GetHistoUuid(const _SEQUENCE_octet& iUuid, _SEQUENCE_octet& oHistoUuid) const;

  // ---- History walks -------------------------------------------------------

  // Effects: the newest live object registered with history key iHistoUuid
  // (compared as stored, unreduced), one reference added, and the cursor for
  // LocateNextForHisto; S_FALSE and a null cursor when there is none. Dead
  // records met are purged.
  HRESULT LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                              QELBaseUnknown*& oObject);
  // Requires: ioCursor as the previous step left it. Effects: the next older
  // live object of the cursor record's present history key (S_OK), or S_FALSE
  // with a null cursor at the end. E_INVALIDARG, cursor unchanged and nothing
  // read through it, when the cursor is not a record of this manager.
  HRESULT LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject);
  // Effects: the first object of the history group valid for iProduct
  // (IsValidPointed), with one reference; the others met are given back.
  HRESULT GetObjectFromHistoUUid(const _SEQUENCE_octet& iHistoUuid, QELIProduct* iProduct,
                                 QELBaseUnknown*& oObject, int iMode);

  // ---- Bulk purges ---------------------------------------------------------

  // Effects: removes every record whose object is dead, and every record of a
  // PDM data object with an empty identifier (then resets its adapter
  // delegation). Complexity: every record of every bucket once.
  void CleanDico();
  // Effects: removes the records of the container's PDM data objects that are
  // spec objects, have an identifier and are TOS-managed. S_OK; E_FAIL when
  // a member is not a spec object or a removal failed; E_INVALIDARG for a
  // null container. Every listed member is released once.
  HRESULT RemoveAllContainedObjects(const QELIContainer_var& ihContainer);

 private:
  friend class QELPDMTOSInspector;

  // ---- Hashing -------------------------------------------------------------
  int HashFunction(const _SEQUENCE_octet& iUuid) const;
  int FullHashFunction(const _SEQUENCE_octet& iUuid) const;

  // ---- Chains --------------------------------------------------------------
  void Append(QELPDMTOSRecord* iRecord);
  void Remove(QELPDMTOSRecord*& ioRecord);
  void UpdateRecord(QELPDMTOSRecord* iRecord, QELBaseUnknown* iObject, const _SEQUENCE_octet& iUuid,
                    const _SEQUENCE_octet& iHistoUuid);
  void RetrieveRecordByUuid(const _SEQUENCE_octet& iUuid, QELPDMTOSRecord*& oRecord) const;
  // The same for a reduced key that views the caller's octets: the public
  // operations look up without filling a sequence.
  void RetrieveRecordByUuid(const _SHAREDSEQUENCE_octet& iUuid, QELPDMTOSRecord*& oRecord) const;
  void RetrieveRecordByHistoUuid(const _SEQUENCE_octet& iHistoUuid, QELPDMTOSRecord* iStartRecord,
                                 QELPDMTOSRecord*& oRecord) const;

  // ---- Storage -------------------------------------------------------------
  HRESULT AddBucket();
  HRESULT GetNextFreeRecord(QELPDMTOSRecord*& oRecord);
  HRESULT AddRecordToFreeList(QELPDMTOSRecord*& ioRecord);
  QELPDMTOSRecord* GetNextTOSRecord(QELPDMTOSBucket*& ioBucket, int& ioIndex,
                                    unsigned char iWithEmpty) const;
  HRESULT ComputeIndex(const QELPDMTOSRecord* iRecord, int& oBucketIndex,
                       long long& oRecordIndex) const;

  // ---- Product validation --------------------------------------------------
  static HRESULT IsValidPointed(QELIProduct* iProduct, QELBaseUnknown* iObject, int iMode);

  // ---- Diagnostics ---------------------------------------------------------
  void TOSAssert(char* iMessage, const QELPDMTOSRecord* iRecord) const;
  void CheckRecordIntegrity(const QELPDMTOSRecord* iRecord) const;
  void Dump(QELPDMTrace* iTrace, unsigned char iFullDetail, int iMode) const;

  // Chain primitives. HeadHash: the chain number of the record's key when the
  // record heads its chain (the only case its key is hashed), else -1. Unlink:
  // the record leaves its chain, iHeadHash naming the head entry when it heads
  // it; its own links are left as they are. Push: the record heads chain iHash.
  // Hashing reads keys in place and never throws; links change only after every
  // hash is known and every key assignment is done.
  int HeadHashUuid(const QELPDMTOSRecord* iRecord) const;
  int HeadHashHisto(const QELPDMTOSRecord* iRecord) const;
  void UnlinkUuid(QELPDMTOSRecord* iRecord, int iHeadHash);
  void UnlinkHisto(QELPDMTOSRecord* iRecord, int iHeadHash);
  void PushUuid(QELPDMTOSRecord* iRecord, int iHash);
  void PushHisto(QELPDMTOSRecord* iRecord, int iHash);
  // The first live record of a history group from iCandidate on; dead ones
  // met are removed.
  QELPDMTOSRecord* SkipDeadRecords(QELPDMTOSRecord* iCandidate);

  int _HashSize;
  QELPDMTOSRecord** _FirstInUuidCell;
  QELPDMTOSRecord** _FirstInHistoUuidCell;
  QELPDMTOSBucket* _FirstBucket;
  QELPDMTOSRecord* _FirstFreeRecord;
};

#endif
