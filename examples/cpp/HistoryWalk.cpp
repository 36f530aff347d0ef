// History walks: every session object registered with one history key, the
// newest first, through a cursor the caller keeps. A full walk, a walk
// stopped early, a dead object met on the way, and what a cursor is worth
// after the walk and after the table changed under it. Exits 0 when every
// answer is the expected one.
#include <cstdio>
#include <vector>

#include "Expect.h"
#include "QELPDMTOSManager.h"
#include "SessionObject.h"

namespace {

// A session object: alive while it answers IID_QELBaseUnknown.
class Part final : public SessionObject<QELBaseUnknown> {
  void* Answer(const IID& iIID) override {
    return iIID == IID_QELBaseUnknown ? static_cast<QELBaseUnknown*>(this) : nullptr;
  }
};

_SEQUENCE_octet Uuid(unsigned char iGroup, unsigned char iMember) {
  const unsigned char octets[16] = {0x5e, 0xed, 0x00, 0x00, 0x00, 0x00, 0x40,   0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, iGroup, iMember};
  return _SEQUENCE_octet(octets, 16);
}

// The objects of one history group, in the order the walk yields them. Each
// object handed out carries a reference for us, given back by the next step.
std::vector<QELBaseUnknown*> Walk(QELPDMTOSManager& ioTable, const _SEQUENCE_octet& iHistory) {
  std::vector<QELBaseUnknown*> seen;
  void* cursor = nullptr;
  Held object;  // each step gives the previous object's reference back
  HRESULT hr = ioTable.LocateFirstForHisto(iHistory, cursor, object.Out());
  while (hr == S_OK) {
    seen.push_back(object.Get());
    hr = ioTable.LocateNextForHisto(cursor, object.Out());
  }
  // The walk ends with S_FALSE and a null cursor.
  Expect(hr == S_FALSE && !cursor && !object, "the walk ends with S_FALSE, cursor null");
  return seen;
}

}  // namespace

int main() {
  const _SEQUENCE_octet axle = Uuid(0x01, 0x00);  // a history key
  const _SEQUENCE_octet frame = Uuid(0x02, 0x00);
  Part* first = new Part;
  Part* second = new Part;
  Part* third = new Part;
  Part* loner = new Part;
  {
    QELPDMTOSManager table;
    // Three objects of the axle's history, registered in this order, and one
    // of another history.
    Expect(table.Append(Uuid(0x01, 0x01), axle, first, "ArvexInstance") == S_OK, "Append 1");
    Expect(table.Append(Uuid(0x01, 0x02), axle, second, "ArvexInstance") == S_OK, "Append 2");
    Expect(table.Append(Uuid(0x01, 0x03), axle, third, "ArvexInstance") == S_OK, "Append 3");
    Expect(table.Append(Uuid(0x02, 0x01), frame, loner, "ArvexInstance") == S_OK, "Append 4");

    // The whole walk: newest first.
    const std::vector<QELBaseUnknown*> expected = {third, second, first};
    Expect(Walk(table, axle) == expected, "the group, newest first");
    Expect(first->References() == 2 && third->References() == 2, "every reference given back");

    // Stopping early: the cursor holds no reference, so there is nothing to
    // give back but the object in hand.
    void* cursor = nullptr;
    Held object;
    Expect(table.LocateFirstForHisto(axle, cursor, object.Out()) == S_OK && object.Get() == third,
           "the first step");
    object.Reset();
    cursor = nullptr;

    // Step by step to the end: past it the cursor is null, and a null cursor
    // is refused.
    Expect(table.LocateFirstForHisto(axle, cursor, object.Out()) == S_OK && object.Get() == third,
           "first");
    Expect(table.LocateNextForHisto(cursor, object.Out()) == S_OK && object.Get() == second,
           "second step");
    Expect(table.LocateNextForHisto(cursor, object.Out()) == S_OK && object.Get() == first,
           "third step");
    Expect(table.LocateNextForHisto(cursor, object.Out()) == S_FALSE && !cursor && !object,
           "the end");
    Expect(table.LocateNextForHisto(cursor, object.Out()) == E_INVALIDARG && !cursor,
           "a null cursor is refused");

    // A key with nothing registered under it.
    Expect(table.LocateFirstForHisto(Uuid(0x03, 0x00), cursor, object.Out()) == S_FALSE &&
               !cursor && !object,
           "an empty group");

    // History keys are compared as stored: a composite name of the axle's
    // history key is another group. (QELBuildName_B, which writes a composite
    // name, is the stand-in framework's.)
    _SEQUENCE_octet named;
    QELBuildName_B(axle, _SEQUENCE_octet(), _SEQUENCE_octet(), _SEQUENCE_octet(), named);
    Expect(Walk(table, named).empty(), "no reduction of history keys");

    // A dead object met on the way is passed over and its record removed.
    second->Close();
    const std::vector<QELBaseUnknown*> alive = {third, first};
    Expect(Walk(table, axle) == alive, "the dead object is passed over");
    Expect(second->References() == 1, "its record gave its reference back");
    Expect(table.Locate(Uuid(0x01, 0x02), object.Out()) == S_FALSE, "its record is gone");

    // A cursor names a record. Removed since, the next step ends the walk.
    Expect(table.LocateFirstForHisto(axle, cursor, object.Out()) == S_OK && object.Get() == third,
           "first");
    object.Reset();
    Expect(table.Remove(Uuid(0x01, 0x03)) == S_OK, "remove the cursor's record");
    Expect(table.LocateNextForHisto(cursor, object.Out()) == S_FALSE && !cursor && !object,
           "the walk of a removed record ends");

    // Re-keyed since, the walk goes on in the record's new group, from the
    // record on (it is the newest there).
    Expect(table.Append(Uuid(0x01, 0x03), axle, third, "ArvexInstance") == S_OK, "Append 3");
    Expect(table.LocateFirstForHisto(axle, cursor, object.Out()) == S_OK && object.Get() == third,
           "first");
    object.Reset();
    Expect(table.UpdateHisto(Uuid(0x01, 0x03), frame) == S_OK, "re-key the cursor's record");
    Expect(table.LocateNextForHisto(cursor, object.Out()) == S_OK && object.Get() == loner,
           "the walk follows its record into the frame's group");
    object.Reset();

    // A cursor belongs to the table that gave it.
    QELPDMTOSManager another;
    void* foreign = cursor;
    Expect(another.LocateNextForHisto(foreign, object.Out()) == E_INVALIDARG && foreign == cursor,
           "another table refuses the cursor and leaves it as it was");
  }
  const bool balanced = first->References() == 1 && second->References() == 1 &&
                        third->References() == 1 && loner->References() == 1;
  Expect(balanced, "the table gave every reference back");
  for (Part* p : {first, second, third, loner}) p->Release();

  if (Failures()) return 1;
  std::printf("HistoryWalk: ok\n");
  return 0;
}
