// ChainAlgorithm: the doubly linked chains of the manager's two indexes,
// written once for both (the memory picture: docs/design.md).
//
// A chain is described by a link-descriptor type; Chain<Links> is the one
// algorithm over either: push, unlink, re-key and the walk. It knows nothing
// but Links. Everything is inline and static; the member pointers are
// constants, so the code compiles to the loads and stores of links written
// out by hand, with no indirect call. The manager's two descriptors, and the
// chains' two instances UuidChain and HistoChain: index/ChainLinks.h.
//
// Links must provide (as static constexpr members, QELPDMTOSRecord and
// QELPDMTOSManager being Record and Manager):
//   kPrev, kNext  Record* Record::*: the record's previous and next links;
//   kKey          _SEQUENCE_octet Record::*: the key the chain is hashed on;
//   kHeads        Record** Manager::*: the head array, one entry per chain;
//   kBuckets      QELPDMTOSBucket* Manager::*: the bucket list (the checked
//                 build's reports place a record by it);
//   kKind         ChainKind: the index, as the checked build names it;
//   Observer      what each step tells: Prepare (giving what Leave needs,
//                 read before the key changes) and Leave around a record's
//                 leaving, Pushed after it heads a chain, Rekeyed after its
//                 key changed;
// and a static function
//   int Hash(const Manager&, const K& iKey) for K a sequence or a view of
//                 one: the chain number of iKey, reading it in place.
//
// Checked build: every step first checks the links it is about to rely on
// (docs/design.md, "The checked build"); the normal build compiles the checks
// away.
//
// Ownership: none. The algorithm changes links of records the manager owns
// and entries of its head arrays.
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariants: Push, Unlink and Rekey together keep the manager's invariants
// 1 to 3 (QELPDMTOSManager.h). Every hash an operation needs is computed, and
// every report made, before its first key or link changes; then the key is
// assigned, which may throw, and then the links change, which cannot: a
// record is never left half linked.
#ifndef ChainAlgorithm_h
#define ChainAlgorithm_h

#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"
#include "checked/CheckedBuild.h"
#include "index/KeyEquality.h"

namespace qelpdmtos {

template <class Links>
class Chain {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  // ---- Reading ------------------------------------------------------------

  static Record* Prev(const Record& iRecord) { return iRecord.*Links::kPrev; }
  static Record* Next(const Record& iRecord) { return iRecord.*Links::kNext; }
  static const _SEQUENCE_octet& Key(const Record& iRecord) { return iRecord.*Links::kKey; }

  // Requires: a manager that has its head arrays.
  // Effects: the chain number of iKey (a sequence, or a view for the UUID
  // index). Complexity: the hash function's; no copy. Throws: nothing.
  template <class Key>
  static int Hash(const Manager& iManager, const Key& iKey) {
    return Links::Hash(iManager, iKey);
  }
  // Requires: 0 <= iHash < the manager's chain count. Effects: head entry iHash.
  static Record*& Head(const Manager& iManager, int iHash) {
    return (iManager.*Links::kHeads)[iHash];
  }

  // Effects: the head of iKey's chain (null when it is empty).
  // Complexity: one hash. Throws: nothing.
  template <class Key>
  static Record* First(const Manager& iManager, const Key& iKey) {
    return Head(iManager, Hash(iManager, iKey));
  }

  // Effects: the chain number of the record's key when the record heads its
  // chain (the only case Unlink reads it), else -1.
  // Complexity: O(1), plus one hash for a head. Throws: nothing.
  static int HeadHash(const Manager& iManager, const Record& iRecord) {
    return Prev(iRecord) ? -1 : Hash(iManager, Key(iRecord));
  }

  // ---- Linking ------------------------------------------------------------

  // Requires: iRecord in no chain of this index; 0 <= iHash < chain count.
  // Effects: iRecord heads chain iHash, the former head (if any) after it.
  // Complexity: O(1). Throws: nothing.
  static void Push(Manager& ioManager, Record& ioRecord, int iHash) {
    CheckPush(ioManager, ioRecord, Head(ioManager, iHash), Step::kPush);
    LinkAtHead(ioManager, ioRecord, iHash);
    Links::Observer::Pushed(ioManager, ioRecord);
  }

  // Requires: ioRecord in a chain of this index; iHeadHash its chain number
  // (HeadHash suffices: it is read only when the record heads its chain).
  // Effects: the record's neighbours (or the head entry) are linked to each
  // other around it; its own links are left as they are.
  // Complexity: O(1). Throws: nothing.
  static void Unlink(Manager& ioManager, Record& ioRecord, int iHeadHash) {
    CheckUnlink(ioManager, ioRecord, iHeadHash, Step::kUnlink);
    Links::Observer::Leave(ioManager, ioRecord, Links::Observer::Prepare(ioManager, ioRecord));
    LinkAround(ioManager, ioRecord, iHeadHash);
  }

  // Requires: ioRecord in a chain of this index.
  // Effects: the record's key becomes a copy of iKey and the record heads the
  // new key's chain, even when that is the chain it left.
  // Complexity: O(1) and two hashes at most (the old key's when the record
  // heads its chain, the new key's), one key assignment, which reuses the
  // record's key room when it is large enough.
  // Throws: the key assignment may, and in the checked build a report; then
  // the record is as it was, in place.
  static void Rekey(Manager& ioManager, Record& ioRecord, const _SEQUENCE_octet& iKey) {
    const int oldHead = HeadHash(ioManager, ioRecord);
    const int hash = Hash(ioManager, iKey);
    CheckUnlink(ioManager, ioRecord, oldHead, Step::kReKey);
    if (kChecked) {
      CheckPush(ioManager, ioRecord, HeadAfterUnlink(ioManager, ioRecord, oldHead, hash),
                Step::kReKey);
    }
    // The index entry it leaves is found from the old key, the one thing
    // the assignment takes away; nothing changes before the assignment.
    const auto leaving = Links::Observer::Prepare(ioManager, ioRecord);
    ioRecord.*Links::kKey = iKey;
    Links::Observer::Rekeyed(ioManager);
    Links::Observer::Leave(ioManager, ioRecord, leaving);
    LinkAround(ioManager, ioRecord, oldHead);
    LinkAtHead(ioManager, ioRecord, hash);
    Links::Observer::Pushed(ioManager, ioRecord);
  }

  // ---- Walking ------------------------------------------------------------

  // Requires: iFrom null or a record of a chain of this index, and iBefore
  // the record the walk comes from: the one before iFrom in the chain, null
  // when iFrom is read from the head array.
  // Effects: the first record from iFrom on, along the next links, whose key
  // equals iKey in content; null at the end of the chain (and, in the checked
  // build, at a record that does not link back). iKey is a sequence or a
  // view of one.
  // Complexity: one inline key comparison per record passed (KeyEquality.h).
  // Throws: nothing.
  template <class Key>
  static Record* Find(const Manager& iManager, Record* iBefore, Record* iFrom, const Key& iKey) {
    Record* r = iFrom;
    if (kChecked && r && Prev(*r) != iBefore) return WalkStops(iManager, *r);
    while (r && !SameKey(r->*Links::kKey, iKey)) {
      Record* next = r->*Links::kNext;
      if (kChecked && next && Prev(*next) != r) return WalkStops(iManager, *next);
      r = next;
    }
    return r;
  }

 private:
  // The link writes of Push and Unlink, without their checks.
  static void LinkAtHead(Manager& ioManager, Record& ioRecord, int iHash) {
    Record*& head = Head(ioManager, iHash);
    ioRecord.*Links::kPrev = nullptr;
    ioRecord.*Links::kNext = head;
    if (head) head->*Links::kPrev = &ioRecord;
    head = &ioRecord;
  }

  static void LinkAround(Manager& ioManager, Record& ioRecord, int iHeadHash) {
    Record* prev = ioRecord.*Links::kPrev;
    Record* next = ioRecord.*Links::kNext;
    if (prev) {
      prev->*Links::kNext = next;
    } else {
      Head(ioManager, iHeadHash) = next;
    }
    if (next) next->*Links::kPrev = prev;
  }

  // The checks (checked build; kChecked false compiles them away): each
  // reports the first fault it finds about the links a step relies on.
  static void CheckPush(const Manager& iManager, const Record& iRecord, const Record* iHead,
                        Step iStep) {
    if (kChecked && iHead && PrevOnceUnlinked(iRecord, *iHead, iStep))
      Report(iManager, iStep, LinkFault::kHeadHasPrevious, iRecord);
  }

  static void CheckUnlink(const Manager& iManager, const Record& iRecord, int iHeadHash,
                          Step iStep) {
    if (!kChecked) return;
    const Record* prev = Prev(iRecord);
    const Record* next = Next(iRecord);
    if (prev ? Next(*prev) != &iRecord : Head(iManager, iHeadHash) != &iRecord) {
      Report(iManager, iStep, prev ? LinkFault::kPreviousAstray : LinkFault::kNotHead, iRecord);
    } else if (next && Prev(*next) != &iRecord) {
      Report(iManager, iStep, LinkFault::kNextAstray, iRecord);
    }
  }

  // A re-key checks its push before its unlink has run: the head of chain
  // iHash, and a record's previous link, as the unlink will leave them.
  static const Record* HeadAfterUnlink(const Manager& iManager, const Record& iRecord,
                                       int iHeadHash, int iHash) {
    if (!Prev(iRecord) && iHeadHash == iHash) return Next(iRecord);
    return Head(iManager, iHash);
  }
  static bool PrevOnceUnlinked(const Record& iRecord, const Record& iOther, Step iStep) {
    if (iStep == Step::kReKey && &iOther == Next(iRecord)) return Prev(iRecord) != nullptr;
    return Prev(iOther) != nullptr;
  }

  static void Report(const Manager& iManager, Step iStep, LinkFault iFault, const Record& iRecord) {
    ReportLink(iStep, Links::kKind, iFault, iManager.*Links::kBuckets, &iRecord);
  }
  static Record* WalkStops(const Manager& iManager, const Record& iRecord) {
    Report(iManager, Step::kWalk, LinkFault::kBackLinkAstray, iRecord);
    return nullptr;
  }
};

}  // namespace qelpdmtos

#endif
