// QELPDMTOSRecord: one entry of the table of objects in session.
//
// A record holds the registered object, its reduced UUID key, its history key
// as the caller gave it, its type name (kept compressed: each of thirteen known
// names as a one-character code) and the four links that place it in the
// manager's UUID chain and history chain. Records live in the record arrays of
// buckets (QELPDMTOSBucket), start free, are filled (Init) when an object is
// registered, emptied (Clear) when it is removed, and reused.
//
// Ownership: a live record holds exactly one counted reference on _Object and
// never deletes it. Keys up to 32 octets and the known type names are kept
// without heap memory.
//
// Thread rules: none; a record is used only through its manager, by one thread
// at a time.
//
// Invariants:
//   1. _Object null: the record is free; its keys are empty, its history links
//      null and its type "UNDEF" (never used) or "DELETED" (used before). Of its
//      links only _NextInUuidCell is followed, as the free list's forward link.
//   2. _Object set: the record is live and holds one reference on it, given
//      back exactly once (Clear or the destructor).
//   3. A copy holds a reference of its own and is in no chain or free list.
#ifndef QELPDMTOSRecord_h
#define QELPDMTOSRecord_h

#include "QELBaseUnknown.h"
#include "QELPDMTOSExport.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"

class QELPDMTOSManager;
class QELPDMTOSInspector;
namespace qelpdmtos {
class TableAccess;
}  // namespace qelpdmtos

class QELPDMTOS_API QELPDMTOSRecord {
 public:
  // Effects: a fresh free record: no object, type "UNDEF", null links, empty keys.
  QELPDMTOSRecord();
  // Effects: field-by-field copy; a copied object gains one reference.
  QELPDMTOSRecord(const QELPDMTOSRecord& iOther);
  // Effects: takes the source's reference before releasing its own, so
  // self-assignment changes nothing; the old reference goes last, once the
  // record is a whole copy.
  QELPDMTOSRecord& operator=(const QELPDMTOSRecord& iOther);
  // Effects: Clear, then the members are destroyed; a Release that throws is
  // swallowed (a destructor cannot fail).
  ~QELPDMTOSRecord();

  // The accessors are defined out of line, so that the library exports them
  // with the rest of the class; the library itself reads the fields directly.
  //
  // The registered object, no reference added; null while the record is free.
  QELBaseUnknown* GetObject() const;
  // The next record of its UUID chain, or, while free, of the free list.
  QELPDMTOSRecord* GetNextInUuidCell() const;
  // The previous record of its UUID chain; null at the head.
  QELPDMTOSRecord* GetPrevInUuidCell() const;
  // The next (older) record of its history chain.
  QELPDMTOSRecord* GetNextInHistoUuidCell() const;
  // The previous (newer) record of its history chain; null at the head.
  QELPDMTOSRecord* GetPrevInHistoUuidCell() const;
  // The type name, expanded from its code.
  QELUnicodeString GetType() const;
  // Does nothing.
  void Dump() const;

 private:
  friend class QELPDMTOSManager;
  // The rest of the library reads and links records through this one class.
  friend class qelpdmtos::TableAccess;
  // The tests' white-box access.
  friend class QELPDMTOSInspector;

  void SetNextInUuidCell(QELPDMTOSRecord* iRecord);
  void SetPrevInUuidCell(QELPDMTOSRecord* iRecord);
  void SetNextInHistoUuidCell(QELPDMTOSRecord* iRecord);
  void SetPrevInHistoUuidCell(QELPDMTOSRecord* iRecord);

  // Requires: a free record. Effects: E_INVALIDARG for a null object, record
  // untouched; else stores the keys, takes one reference, stores the type
  // compressed and returns S_OK. Links are left as they are.
  HRESULT Init(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
               QELBaseUnknown* iObject, const QELUnicodeString& iType);
  // Effects: keys emptied, object detached, type "DELETED", links null, and
  // then the detached object released (once): a Release that throws passes
  // on and leaves the record emptied.
  void Clear();
  void CompressType();
  QELUnicodeString UncompressType() const;
  // The expanded type name, without building a string: a static full name or
  // the stored text (valid while the record is unchanged).
  const char* TypeText() const;

  QELBaseUnknown* _Object;
  QELPDMTOSRecord* _PrevInUuidCell;
  QELPDMTOSRecord* _NextInUuidCell;
  QELPDMTOSRecord* _PrevInHistoUuidCell;
  QELPDMTOSRecord* _NextInHistoUuidCell;
  QELString _Type;
  _SEQUENCE_octet _Uuid;
  _SEQUENCE_octet _HistoUuid;
};

#endif
