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
// raised inside a framework call (a key copy that fails to allocate, an
// object's QueryInterface, AddRef or Release) passes through, and the table
// is left sound: as it was before the call, or with the removals done so far
// whole. A record's reference is given back only once the table's own change
// is done (docs/guide.md, "Exceptions").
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
//   7. From two buckets on, the manager keeps indexes derived from the
//      chains (index/SideIndexes.h): they answer what the chain walks would
//      answer, and change no output; keyed calls and walk steps then visit no
//      chain. They allocate only when a bucket is added. The manager's five
//      fields and its size stay the data model's: code built against earlier
//      headers allocates managers of that size. The indexes hang from the
//      entry of the UUID head array past its chains.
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
class QELPDMTOSManager;
namespace qelpdmtos {
class TableAccess;
}  // namespace qelpdmtos

class QELPDMTOS_API QELPDMTOSManager {
 public:
  // Effects: an empty table: 10000 null heads per index, no bucket, no record.
  // An allocation failure propagates (std::bad_alloc) and no manager exists.
  QELPDMTOSManager();
  // Effects: frees the head arrays and every bucket, newest first; each live
  // record's object is released once (buckets newest first, each one's
  // records last to first). A Release that throws is swallowed and the
  // others are still released: a destructor cannot fail.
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
  // Complexity: one walk of a UUID chain, three key reductions (the UUID key,
  // the history key to validate it, the history key again for its chain).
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
  // Complexity: the cursor check is O(log buckets) past the indexes'
  // threshold (O(buckets) below it, ComputeIndex), then one step along the
  // group's records (a walk of part of one history chain below it).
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
  // The library's code outside the members (the chains' link descriptors, the
  // side structures, the diagnostics) reaches the fields through this one class.
  friend class qelpdmtos::TableAccess;
  // The tests' white-box access.
  friend class QELPDMTOSInspector;

  // ---- Hashing -------------------------------------------------------------

  // Effects: the UUID chain of iUuid, by the word-sum hash (docs/design.md,
  // "The hash"), which reports a key shorter than 16 octets; a destroyed
  // manager (_HashSize below 1) gives 0, silently.
  // Complexity: O(length of iUuid), no allocation. Throws: nothing.
  int HashFunction(const _SEQUENCE_octet& iUuid) const;
  // Effects: the history chain of iUuid: HashFunction of its reduced form
  // (ExtractUuidInLS); a key that does not reduce reports "ExtractUuidInLS
  // FAILED ..." and is hashed as it stands.
  // Complexity: one key reduction (in place: the reduced key views iUuid's
  // octets) and one hash; no allocation. Throws: nothing.
  int FullHashFunction(const _SEQUENCE_octet& iUuid) const;

  // ---- Chains --------------------------------------------------------------

  // Requires: iRecord null, or filled (Init) and in no chain.
  // Effects: iRecord heads its UUID chain and its history chain; null does
  // nothing. Complexity: O(1) and two hashes (one key reduction).
  // Throws: nothing.
  void Append(QELPDMTOSRecord* iRecord);
  // Requires: ioRecord null, or a live record of this manager.
  // Effects: the record leaves both chains, is cleared (type "DELETED"),
  // heads the free list, and ioRecord becomes null; then, last, its object is
  // released once. Null does nothing. Complexity: O(1), and the hash of each
  // chain the record heads. Throws: what the Release throws, the table then
  // being as if it had returned.
  void Remove(QELPDMTOSRecord*& ioRecord);
  // Requires: iRecord null, or a live record of this manager.
  // Effects: the record holds iObject (compared by pointer; a new object's
  // reference is taken before the old one's is given back); for each key
  // that differs in content, the record takes the key (the history key
  // unreduced) and heads the new key's chain, even when it is the same chain.
  // Null does nothing. Complexity: O(1), two key comparisons, and per changed
  // key one assignment (into the record's own key room) and up to two hashes.
  // Throws: a key assignment may; the object and a UUID key changed before
  // stay changed, the key being changed keeps its old value and place.
  void UpdateRecord(QELPDMTOSRecord* iRecord, QELBaseUnknown* iObject, const _SEQUENCE_octet& iUuid,
                    const _SEQUENCE_octet& iHistoUuid);
  // Requires: iUuid reduced (the output of ExtractUuidInLS).
  // Effects: oRecord is the record whose _Uuid equals iUuid, or null; always
  // written. Complexity: one hash and a walk of one UUID chain.
  // Throws: nothing.
  void RetrieveRecordByUuid(const _SEQUENCE_octet& iUuid, QELPDMTOSRecord*& oRecord) const;
  // The same for a reduced key that views the caller's octets (the public
  // operations reduce without filling a sequence). Throws: nothing.
  void RetrieveRecordByUuid(const _SHAREDSEQUENCE_octet& iUuid, QELPDMTOSRecord*& oRecord) const;
  // Requires: iStartRecord null, or a record of this manager that is in a
  // history chain (the walk follows its link; iHistoUuid is then not hashed).
  // Effects: oRecord is the first record after iStartRecord in its chain, or
  // from the head of chain FullHashFunction(iHistoUuid) without a start
  // record, whose _HistoUuid equals iHistoUuid as stored; null at the chain's
  // end; always written. Complexity: a walk of (the rest of) one history
  // chain, plus one key reduction without a start record.
  // Throws: nothing.
  void RetrieveRecordByHistoUuid(const _SEQUENCE_octet& iHistoUuid, QELPDMTOSRecord* iStartRecord,
                                 QELPDMTOSRecord*& oRecord) const;

  // ---- Storage -------------------------------------------------------------

  // Requires: an empty free list (the new bucket's records replace it).
  // Effects: a bucket of _HashSize records heads the bucket list, its records
  // the free list in index order; S_OK. E_OUTOFMEMORY, nothing changed, when
  // the bucket or its array cannot be had, or (with "Null Length  Alloc in
  // Bucket") when _HashSize is below 1. Complexity: O(_HashSize).
  // Throws: a record constructor's exception, nothing left of the bucket.
  HRESULT AddBucket();
  // Effects: oRecord is the free list's head, taken off it with both UUID
  // links null; a bucket is added first when the list is empty. S_OK, or
  // E_OUTOFMEMORY with oRecord untouched when no record can be had.
  // Complexity: O(1); O(_HashSize) when a bucket is added. Throws: as AddBucket.
  HRESULT GetNextFreeRecord(QELPDMTOSRecord*& oRecord);
  // Requires: ioRecord null, or a cleared record of this manager in no chain
  // and not on the free list.
  // Effects: the record heads the free list and ioRecord becomes null; S_OK.
  // E_INVALIDARG for null. Complexity: O(1). Throws: nothing.
  HRESULT AddRecordToFreeList(QELPDMTOSRecord*& ioRecord);
  // Requires: ioBucket null to start, else ioBucket and ioIndex as the
  // previous call left them.
  // Effects: the next record in enumeration order (buckets newest first, each
  // array in index order), live ones only unless iWithEmpty; the cursor moves
  // past it, so that removing the record returned disturbs nothing ahead.
  // Null at the end, with ioBucket null. Complexity: O(records passed).
  // Throws: nothing.
  QELPDMTOSRecord* GetNextTOSRecord(QELPDMTOSBucket*& ioBucket, int& ioIndex,
                                    unsigned char iWithEmpty) const;
  // Requires: nothing of iRecord: it is located, never read through.
  // Effects: S_OK when iRecord is the start of a record of this manager's
  // buckets: oBucketIndex its bucket's position in the list (0 for
  // _FirstBucket, not the _Id), oRecordIndex its index. E_FAIL otherwise:
  // inside a record, oRecordIndex is that record's index; outside every
  // bucket, oRecordIndex is not written and oBucketIndex is the bucket count.
  // Complexity: O(buckets). Throws: nothing.
  HRESULT ComputeIndex(const QELPDMTOSRecord* iRecord, int& oBucketIndex,
                       long long& oRecordIndex) const;

  // ---- Product validation --------------------------------------------------

  // Effects: S_OK when iObject is valid for iProduct (no product, a
  // publication, its own or the alternate product, an ancestor of either, or
  // the final look-up); S_FALSE when not; E_INVALIDARG for a null object or
  // one that is no product. Complexity: one step per ancestor.
  // Throws: what the product queries throw; every handle is released.
  static HRESULT IsValidPointed(QELIProduct* iProduct, QELBaseUnknown* iObject, int iMode);

  // ---- Diagnostics ---------------------------------------------------------

  // Effects: iMessage to the system log (QELSysLogAbend), which returns.
  void TOSAssert(char* iMessage, const QELPDMTOSRecord* iRecord) const;
  // Requires: iRecord null, or a live record of this manager (its neighbours
  // are read). Effects: for each index, reports a neighbour that hashes to
  // another chain, or a record without a previous link that is not its head
  // entry ("... Link list corrupted", "... should point to record"); null
  // does nothing. Complexity: up to three hashes per index.
  // Throws: nothing.
  void CheckRecordIntegrity(const QELPDMTOSRecord* iRecord) const;
  // Effects: while iTrace is active, the table's header and one entry per
  // live record (places masked with 999 under XTH unless iFullDetail or
  // iMode 1), then "Empty record count discrepency" to the system log when
  // the free list does not hold every free record. Null or inactive: nothing.
  // Complexity: every record, and O(buckets) per link shown.
  // Throws: what the name query and the key reduction throw.
  void Dump(QELPDMTrace* iTrace, unsigned char iFullDetail, int iMode) const;

  // Requires: iCandidate null, or a record of a history chain.
  // Effects: the first live record from iCandidate on along the history
  // chain with iCandidate's history key becomes oCursor, its object oObject
  // with one reference added (S_OK); dead ones met are removed. S_FALSE and a
  // null oCursor when there is none (oObject untouched).
  // Complexity: a walk of part of one history chain. Throws: what the liveness
  // test, the AddRef or Remove throws; the records removed before stay
  // removed, and oObject is left as it was.
  HRESULT StepToLiveRecord(QELPDMTOSRecord* iCandidate, void*& oCursor, QELBaseUnknown*& oObject);

  int _HashSize;
  QELPDMTOSRecord** _FirstInUuidCell;
  QELPDMTOSRecord** _FirstInHistoUuidCell;
  QELPDMTOSBucket* _FirstBucket;
  QELPDMTOSRecord* _FirstFreeRecord;
};

#endif
