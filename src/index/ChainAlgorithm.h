// ChainAlgorithm: the doubly linked chains of the manager's two indexes,
// written once for both.
//
// The memory of one manager:
//
//   QELPDMTOSManager                   head arrays: kQELPDMTOSChainCount entries
//   +-----------------------+          each; entry h heads chain h (null: empty)
//   | _HashSize = 10000     |
//   | _FirstInUuidCell -----+--------> [0][1] ... [h] ... [9999]
//   | _FirstInHistoUuidCell +--------> [0][1] ... [g] ... [9999]
//   | _FirstBucket ---------+---+                  |
//   | _FirstFreeRecord -----+-+ |                  v
//   +-----------------------+ | |     null <- [C] <=> [B] <=> [A] -> null
//                             | |     UUID chain h, newest first, through
//                             | |     _PrevInUuidCell and _NextInUuidCell;
//                             | |     history chain g likewise, through
//                             | |     the two history links
//                             | v
//                             | [bucket 1] --_Next--> [bucket 0] --> null
//                             |     | _Records              | _Records
//                             |     v                       v
//                             | +----+----+----+--        +----+----+----+--
//                             | | f1 | C  | f2 | ..       | A  | B  | f3 | ..
//                             | +----+----+----+--        +----+----+----+--
//                             |    ^         ^                       ^
//                             v    |         |                       |
//                   free list: ---f1 ------> f2 ---> ... ----------> f3 -> null
//
//   Every bucket holds one array of kQELPDMTOSChainCount records, and records
//   never move. A live record (A, B, C) is in one chain of each index; a free
//   one (f1, f2, f3) is in none, and the free list threads it through its UUID
//   links (_NextInUuidCell forward, _PrevInUuidCell back), newest freed first;
//   its history links stay null.
//
// A chain is described by a link-traits type naming, as pointers to members,
// the record's previous and next links, its key, the manager's hash function
// that numbers the chain, and the manager's head array: QELPDMTOSUuidLinks and
// QELPDMTOSHistoLinks. QELPDMTOSChain<Links> is the one algorithm over either:
// head test, push, unlink, re-key and the walk. Everything is inline and
// static; the member pointers are constants, so the code compiles to the same
// loads and stores as links written out by hand, with no indirect call.
//
// Checked build (QELPDMTOS_CHECKED): every step first checks the links it is
// about to rely on, and reports what it finds wrong once, with the record's
// position (CheckedBuild.h). Push: the head it links in front of has a null
// previous link. Unlink: the neighbours (or the head entry) name the record.
// Rekey: both, as its unlink and push. Find: each record met names the one
// the walk came from as its previous link; one that does not ends the walk.
// Apart from that end, every step then does what it does without the check.
// The normal build compiles none of it.
//
// Ownership: none. The algorithm changes links of records the manager owns
// and entries of its head arrays.
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariants kept by Push, Unlink and Rekey together (those of the manager):
//   1. A chain head has a null previous link and is its head-array entry.
//   2. For neighbours a, b of one chain: a's next is b exactly when b's
//      previous is a; the last record's next link is null.
//   3. Records enter a chain only at its head: a chain runs newest to oldest.
// Every hash an operation needs is computed, and every key assigned, before
// its first link changes: a key assignment may throw, and a record must never
// be left half linked. Hashing reads keys in place and never throws.
#ifndef ChainAlgorithm_h
#define ChainAlgorithm_h

#include "CheckedBuild.h"
#include "KeyEquality.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSRecord.h"
#include "QELSequenceOctet.h"

// Chains per index, and records per bucket: every manager has this many from
// construction to destruction.
constexpr int kQELPDMTOSChainCount = 10000;

// The UUID index: chain HashFunction(_Uuid) of _FirstInUuidCell. Free records
// use the same two links as the free list's.
struct QELPDMTOSUuidLinks {
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kPrev = &QELPDMTOSRecord::_PrevInUuidCell;
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kNext = &QELPDMTOSRecord::_NextInUuidCell;
  static constexpr _SEQUENCE_octet QELPDMTOSRecord::*kKey = &QELPDMTOSRecord::_Uuid;
  static constexpr int (QELPDMTOSManager::*kHash)(const _SEQUENCE_octet&) const =
      &QELPDMTOSManager::HashFunction;
  static constexpr QELPDMTOSRecord** QELPDMTOSManager::*kHeads =
      &QELPDMTOSManager::_FirstInUuidCell;
#if defined(QELPDMTOS_CHECKED)
  static constexpr QELPDMTOSCheck::Chain kChain = QELPDMTOSCheck::Chain::kUuid;
  static constexpr QELPDMTOSBucket* QELPDMTOSManager::*kBuckets = &QELPDMTOSManager::_FirstBucket;
#endif
};

// The history index: chain FullHashFunction(_HistoUuid) of _FirstInHistoUuidCell.
// Keys are compared as stored, unreduced; only the hash reduces them.
struct QELPDMTOSHistoLinks {
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kPrev =
      &QELPDMTOSRecord::_PrevInHistoUuidCell;
  static constexpr QELPDMTOSRecord* QELPDMTOSRecord::*kNext =
      &QELPDMTOSRecord::_NextInHistoUuidCell;
  static constexpr _SEQUENCE_octet QELPDMTOSRecord::*kKey = &QELPDMTOSRecord::_HistoUuid;
  static constexpr int (QELPDMTOSManager::*kHash)(const _SEQUENCE_octet&) const =
      &QELPDMTOSManager::FullHashFunction;
  static constexpr QELPDMTOSRecord** QELPDMTOSManager::*kHeads =
      &QELPDMTOSManager::_FirstInHistoUuidCell;
#if defined(QELPDMTOS_CHECKED)
  static constexpr QELPDMTOSCheck::Chain kChain = QELPDMTOSCheck::Chain::kHistory;
  static constexpr QELPDMTOSBucket* QELPDMTOSManager::*kBuckets = &QELPDMTOSManager::_FirstBucket;
#endif
};

template <class Links>
class QELPDMTOSChain {
 public:
  typedef QELPDMTOSManager Manager;
  typedef QELPDMTOSRecord Record;

  // ---- Reading ------------------------------------------------------------

  static Record* Prev(const Record& iRecord) { return iRecord.*Links::kPrev; }
  static Record* Next(const Record& iRecord) { return iRecord.*Links::kNext; }
  static const _SEQUENCE_octet& Key(const Record& iRecord) { return iRecord.*Links::kKey; }

  // Requires: a manager that has its head arrays.
  // Effects: the chain number of iKey in this index (the manager's own hash).
  // Complexity: the hash function's. Throws: nothing.
  static int Hash(const Manager& iManager, const _SEQUENCE_octet& iKey) {
    return (iManager.*Links::kHash)(iKey);
  }
  // Requires: 0 <= iHash < the manager's chain count. Effects: head entry iHash.
  static Record*& Head(const Manager& iManager, int iHash) {
    return (iManager.*Links::kHeads)[iHash];
  }

  // Effects: the head of iKey's chain (null when it is empty).
  // Complexity: one hash. Throws: nothing.
  static Record* First(const Manager& iManager, const _SEQUENCE_octet& iKey) {
    return Head(iManager, Hash(iManager, iKey));
  }

  // Effects: the chain number of the record's key when the record heads its
  // chain (the only case its key is hashed), else -1.
  // Complexity: O(1), plus one hash for a head. Throws: nothing.
  static int HeadHash(const Manager& iManager, const Record& iRecord) {
    return Prev(iRecord) ? -1 : Hash(iManager, Key(iRecord));
  }

  // ---- Linking ------------------------------------------------------------

  // Requires: iRecord in no chain of this index; 0 <= iHash < chain count.
  // Effects: iRecord heads chain iHash, the former head (if any) after it.
  // Complexity: O(1). Throws: nothing.
  static void Push(Manager& ioManager, Record& ioRecord, int iHash) {
    Link(ioManager, ioRecord, iHash, QELPDMTOSCheck::Step::kPush);
  }

  // Requires: ioRecord in a chain of this index; iHeadHash its HeadHash.
  // Effects: the record's neighbours (or the head entry) are linked to each
  // other around it; its own links are left as they are.
  // Complexity: O(1). Throws: nothing.
  static void Unlink(Manager& ioManager, Record& ioRecord, int iHeadHash) {
    Cut(ioManager, ioRecord, iHeadHash, QELPDMTOSCheck::Step::kUnlink);
  }

  // Requires: ioRecord in a chain of this index.
  // Effects: the record's key becomes a copy of iKey and the record heads the
  // new key's chain, even when that is the chain it left.
  // Complexity: O(1) and two hashes at most (the old key's when the record
  // heads its chain, the new key's), one key assignment, which reuses the
  // record's key room when it is large enough.
  // Throws: the key assignment may; then the record is as it was, in place.
  static void Rekey(Manager& ioManager, Record& ioRecord, const _SEQUENCE_octet& iKey) {
    const int oldHead = HeadHash(ioManager, ioRecord);
    const int hash = Hash(ioManager, iKey);
    ioRecord.*Links::kKey = iKey;
    Cut(ioManager, ioRecord, oldHead, QELPDMTOSCheck::Step::kReKey);
    Link(ioManager, ioRecord, hash, QELPDMTOSCheck::Step::kReKey);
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
#if defined(QELPDMTOS_CHECKED)
    if (r && Prev(*r) != iBefore) return WalkStops(iManager, *r);
#else
    static_cast<void>(iManager);
    static_cast<void>(iBefore);
#endif
    while (r && !qelpdmtos::SameKey(r->*Links::kKey, iKey)) {
#if defined(QELPDMTOS_CHECKED)
      Record* next = r->*Links::kNext;
      if (next && Prev(*next) != r) return WalkStops(iManager, *next);
#endif
      r = r->*Links::kNext;
    }
    return r;
  }

 private:
  // Push and Unlink as steps of iStep (a push, an unlink or a re-key).
  static void Link(Manager& ioManager, Record& ioRecord, int iHash, QELPDMTOSCheck::Step iStep) {
    Record*& head = Head(ioManager, iHash);
#if defined(QELPDMTOS_CHECKED)
    if (head && Prev(*head))
      Report(ioManager, iStep, QELPDMTOSCheck::LinkFault::kHeadHasPrevious, ioRecord);
#else
    static_cast<void>(iStep);
#endif
    ioRecord.*Links::kPrev = nullptr;
    ioRecord.*Links::kNext = head;
    if (head) head->*Links::kPrev = &ioRecord;
    head = &ioRecord;
  }

  static void Cut(Manager& ioManager, Record& ioRecord, int iHeadHash, QELPDMTOSCheck::Step iStep) {
    Record* prev = ioRecord.*Links::kPrev;
    Record* next = ioRecord.*Links::kNext;
#if defined(QELPDMTOS_CHECKED)
    // One report per step: the first fault found.
    if (prev ? Next(*prev) != &ioRecord : Head(ioManager, iHeadHash) != &ioRecord) {
      Report(
          ioManager, iStep,
          prev ? QELPDMTOSCheck::LinkFault::kPreviousAstray : QELPDMTOSCheck::LinkFault::kNotHead,
          ioRecord);
    } else if (next && Prev(*next) != &ioRecord) {
      Report(ioManager, iStep, QELPDMTOSCheck::LinkFault::kNextAstray, ioRecord);
    }
#else
    static_cast<void>(iStep);
#endif
    if (prev) {
      prev->*Links::kNext = next;
    } else {
      Head(ioManager, iHeadHash) = next;
    }
    if (next) next->*Links::kPrev = prev;
  }

#if defined(QELPDMTOS_CHECKED)
  static void Report(const Manager& iManager, QELPDMTOSCheck::Step iStep,
                     QELPDMTOSCheck::LinkFault iFault, const Record& iRecord) {
    QELPDMTOSCheck::ReportLink(iStep, Links::kChain, iFault, iManager.*Links::kBuckets, &iRecord);
  }
  static Record* WalkStops(const Manager& iManager, const Record& iRecord) {
    Report(iManager, QELPDMTOSCheck::Step::kWalk, QELPDMTOSCheck::LinkFault::kBackLinkAstray,
           iRecord);
    return nullptr;
  }
#endif
};

typedef QELPDMTOSChain<QELPDMTOSUuidLinks> QELPDMTOSUuidChain;
typedef QELPDMTOSChain<QELPDMTOSHistoLinks> QELPDMTOSHistoChain;

#endif
