// ThreeRecordTable: the small table that the checkers' tests corrupt.
//
// a (record 0) and b (record 1) share a UUID chain, b heading it; c (record
// 2) shares a's history key and heads that chain, a after it; b is alone in
// the history chain of its own key; the free list starts at record 3. Every
// case of a checker's test breaks a link or a key of it, so each fault is
// named by the record it sits on.
//
// Header-only, like BasicTableFixture, so that it fits whichever variant of
// the table a test links.
#ifndef ThreeRecordTable_h
#define ThreeRecordTable_h

#include <gtest/gtest.h>

#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

class ThreeRecordTable : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  typedef QELPDMTOSRecord Record;

  void SetUp() override { Fill(); }

  // Registers the three objects in Tos() and finds their records; a test
  // that starts a new table calls it again.
  void Fill() {
    objectA = &Object("a");
    ASSERT_EQ(Tos().Append(kA, kHistoA, objectA->Unknown(), "ArvexReference"), S_OK);
    ASSERT_EQ(Tos().Append(kB, kHistoB, Object("b").Unknown(), "ArvexInstance"), S_OK);
    ASSERT_EQ(Tos().Append(kC, kHistoA, Object("c").Unknown(), "ArvexRoot"), S_OK);
    a = QELPDMTOSInspector::RetrieveRecordByUuid(Tos(), kA);
    b = QELPDMTOSInspector::RetrieveRecordByUuid(Tos(), kB);
    c = QELPDMTOSInspector::RetrieveRecordByUuid(Tos(), kC);
    ASSERT_EQ(QELPDMTOSInspector::FirstInUuidCell(Tos(), UuidChain()), b);
    ASSERT_EQ(b->GetNextInUuidCell(), a);
    ASSERT_EQ(QELPDMTOSInspector::FirstInHistoUuidCell(Tos(), HistoChain()), c);
    ASSERT_EQ(c->GetNextInHistoUuidCell(), a);
    free = QELPDMTOSInspector::FirstFreeRecord(Tos());
  }

  // The UUID chain of a and b; the history chain of a and c.
  int UuidChain() { return QELPDMTOSInspector::HashFunction(Tos(), kA); }
  int HistoChain() { return QELPDMTOSInspector::FullHashFunction(Tos(), kHistoA); }

  const _SEQUENCE_octet kA = Uuid(1);
  const _SEQUENCE_octet kB = SameChainAs(Uuid(1));
  const _SEQUENCE_octet kC = Uuid(3);
  const _SEQUENCE_octet kHistoA = Uuid(200);
  const _SEQUENCE_octet kHistoB = Uuid(201);
  FakeObject* objectA = nullptr;
  Record* a = nullptr;
  Record* b = nullptr;
  Record* c = nullptr;
  Record* free = nullptr;  // head of the free list: record 3
};

#endif
