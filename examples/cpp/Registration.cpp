// Registration and lookup by UUID, step by step: a session object is
// registered under a bare UUID, found by that UUID and by a composite name of
// it, its type name and history key are read back, it is given a new history
// key and removed. On the way: every status these calls answer, what becomes
// of a dead object's record, and an exception from an object passing through
// the table. Exits 0 when every answer is the expected one.
#include <cstdio>
#include <cstring>
#include <new>

#include "Expect.h"
#include "QELPDMTOSManager.h"
#include "SessionObject.h"

namespace {

// A session object as the table needs it: a counted object that answers
// IID_QELBaseUnknown for as long as it is usable (SessionObject keeps the
// count). Once closed it answers no interface, and the table treats its
// record as dead.
class Part final : public SessionObject<QELBaseUnknown> {
 public:
  void ThrowOnNextQuery() { throwOnQuery_ = true; }

 private:
  void* Answer(const IID& iIID) override {
    if (throwOnQuery_) {
      throwOnQuery_ = false;
      throw std::bad_alloc();
    }
    return iIID == IID_QELBaseUnknown ? static_cast<QELBaseUnknown*>(this) : nullptr;
  }

  bool throwOnQuery_ = false;
};

// A UUID key: 16 octets, here ending in iLast.
_SEQUENCE_octet Uuid(unsigned char iLast) {
  const unsigned char octets[16] = {0x7e, 0x57, 0x00, 0x00, 0xb0, 0x17, 0x40, 0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, iLast};
  return _SEQUENCE_octet(octets, 16);
}

_SEQUENCE_octet Text(const char* iText) {
  return _SEQUENCE_octet(reinterpret_cast<const unsigned char*>(iText),
                         static_cast<std::uint32_t>(std::strlen(iText)));
}

// The composite name of four components, in the framework's syntax
// (QELBuildName_B, which writes one, is the stand-in framework's).
_SEQUENCE_octet Name(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iSecond) {
  _SEQUENCE_octet name;
  QELBuildName_B(iUuid, iSecond, _SEQUENCE_octet(), _SEQUENCE_octet(), name);
  return name;
}

}  // namespace

int main() {
  const _SEQUENCE_octet wheel = Uuid(0x01);
  const _SEQUENCE_octet wheelHistory = Uuid(0x00);
  Part* part = new Part;  // one reference each: ours
  Part* other = new Part;

  {
    QELPDMTOSManager table;

    // Register: the table takes one reference of its own.
    Expect(table.Append(wheel, wheelHistory, part, "ArvexInstance") == S_OK, "Append");
    Expect(part->References() == 2, "the table holds one reference");

    // Look up by the UUID: the object comes with one reference for us.
    Held found;  // gives back the reference an object handed out carries
    Expect(table.Locate(wheel, found.Out()) == S_OK && found.Get() == part, "Locate by UUID");
    Expect(part->References() == 3, "Locate added a reference for the caller");
    found.Reset();

    // A composite name whose second component is empty finds the same record;
    // one whose second component is not empty is a key of its own.
    Expect(table.Locate(Name(wheel, _SEQUENCE_octet()), found.Out()) == S_OK && found.Get() == part,
           "Locate by composite name");
    Expect(table.Locate(Name(wheel, Text("rev B")), found.Out()) == S_FALSE && !found,
           "a whole-name key is not the UUID's");

    // The key reduction the table applies to every UUID key.
    _SEQUENCE_octet reduced;
    Expect(QELPDMTOSManager::ExtractUuidInLS(wheel, reduced) == S_FALSE && reduced == wheel,
           "a bare UUID reduces to itself");
    Expect(QELPDMTOSManager::ExtractUuidInLS(Name(wheel, _SEQUENCE_octet()), reduced) == S_OK &&
               reduced == wheel,
           "a name with an empty second component reduces to its UUID");
    const _SEQUENCE_octet revB = Name(wheel, Text("rev B"));
    Expect(QELPDMTOSManager::ExtractUuidInLS(revB, reduced) == S_OK && reduced == revB,
           "a name with a second component stays whole");
    const _SEQUENCE_octet fifteen(wheel.data(), 15);
    Expect(QELPDMTOSManager::ExtractUuidInLS(fifteen, reduced) == E_INVALIDARG &&
               reduced.length() == 0,
           "15 octets are rejected");
    const _SEQUENCE_octet badName = Name(fifteen, Text("x"));
    Expect(QELPDMTOSManager::ExtractUuidInLS(badName, reduced) == E_UNEXPECTED,
           "a name whose first component is not 16 octets");
    Expect(table.Locate(badName, found.Out()) == E_INVALIDARG && !found,
           "every other call answers E_INVALIDARG for it");

    // Type name and history key, as registered.
    QELUnicodeString type;
    Expect(table.GetType(wheel, type) == S_OK && type == "ArvexInstance", "GetType");
    Expect(table.GetType(Uuid(0x99), type) == E_FAIL && type == "NotFoundInMOVRASession",
           "GetType of a key not registered");
    Expect(table.GetType(fifteen, type) == E_INVALIDARG && type == "NotFoundInMOVRASession",
           "GetType of a rejected key");
    _SEQUENCE_octet history;
    Expect(table.GetHistoUuid(wheel, history) == S_OK && history == wheelHistory, "GetHistoUuid");
    _SEQUENCE_octet untouched = Text("untouched");
    Expect(table.GetHistoUuid(Uuid(0x99), untouched) == E_FAIL && untouched == Text("untouched"),
           "GetHistoUuid leaves its output alone on failure");

    // A second registration of the key changes nothing and takes nothing.
    Expect(table.Append(wheel, Uuid(0x77), other, "ArvexReference") == S_OK,
           "Append of a registered key");
    Expect(other->References() == 1, "the second object gained no reference");
    Expect(table.GetType(wheel, type) == S_OK && type == "ArvexInstance",
           "the first registration stands");

    // Refused registrations.
    Expect(table.Append(Uuid(0x02), wheelHistory, nullptr, "ArvexInstance") == E_INVALIDARG,
           "Append of a null object");
    Expect(table.Append(Uuid(0x02), wheelHistory, other, "") == E_INVALIDARG,
           "Append of an empty type name");
    Expect(table.Append(fifteen, wheelHistory, other, "ArvexInstance") == E_INVALIDARG,
           "Append under a rejected UUID key");
    Expect(table.Append(Uuid(0x02), Text("8 octets"), other, "ArvexInstance") == E_INVALIDARG,
           "Append with a rejected history key");
    Expect(other->References() == 1, "a refused Append takes no reference");

    // A history key is kept exactly as passed, composite names included.
    const _SEQUENCE_octet namedHistory = Name(wheelHistory, Text("axle"));
    Expect(table.UpdateHisto(wheel, namedHistory) == S_OK, "UpdateHisto");
    Expect(table.GetHistoUuid(wheel, history) == S_OK && history == namedHistory,
           "the new history key, unreduced");
    Expect(table.UpdateHisto(Uuid(0x99), wheelHistory) == E_FAIL,
           "UpdateHisto of a key not registered");
    Expect(table.UpdateHisto(wheel, Text("8 octets")) == E_INVALIDARG,
           "UpdateHisto with a rejected history key");

    // A type text that is one of the thirteen one-character codes reads back
    // as that code's full name.
    Expect(table.Append(Uuid(0x03), wheelHistory, other, "3") == S_OK, "Append, type \"3\"");
    Expect(table.GetType(Uuid(0x03), type) == S_OK && type == "ArvexInstance",
           "a code reads back as its full name");
    Expect(table.Remove(Uuid(0x03)) == S_OK && other->References() == 1, "Remove");

    // Remove gives the table's reference back.
    Expect(table.Remove(wheel) == S_OK, "Remove");
    Expect(part->References() == 1, "the table's reference is back");
    Expect(table.Remove(wheel) == S_FALSE, "Remove of a key not registered");
    Expect(table.Locate(wheel, found.Out()) == S_FALSE && !found, "Locate after Remove");
    Expect(table.Remove(fifteen) == E_INVALIDARG, "Remove of a rejected key");

    // A dead object: its record still answers GetType, but the next lookup
    // removes it (the table's reference given back) and answers S_FALSE.
    Expect(table.Append(wheel, wheelHistory, part, "ArvexInstance") == S_OK, "Append again");
    part->Close();
    Expect(table.GetType(wheel, type) == S_OK, "GetType does not test liveness");
    Expect(table.Append(wheel, wheelHistory, other, "ArvexInstance") == S_OK &&
               other->References() == 1,
           "Append over a dead object's record registers nothing");
    Expect(table.Locate(wheel, found.Out()) == S_FALSE && !found, "Locate of a dead object");
    Expect(part->References() == 1, "the dead object's record gave its reference back");
    Expect(table.GetType(wheel, type) == E_FAIL, "the dead object's record is gone");
    Expect(table.Append(wheel, wheelHistory, other, "ArvexInstance") == S_OK &&
               other->References() == 2,
           "the key is free again");

    // An exception raised by an object passes through the table, which is
    // left as it was.
    other->ThrowOnNextQuery();
    bool thrown = false;
    try {
      table.Locate(wheel, found.Out());
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    Expect(thrown && !found, "the object's exception reached the caller");
    Expect(table.Locate(wheel, found.Out()) == S_OK && found.Get() == other,
           "the record is still there");
    found.Reset();
    Expect(other->References() == 2, "no reference lost or added");

    // Leaving the scope destroys the table: each record still registered
    // gives its reference back.
  }
  Expect(part->References() == 1 && other->References() == 1,
         "the table gave every reference back");
  part->Release();  // ours: the objects are deleted
  other->Release();

  if (Failures()) return 1;
  std::printf("Registration: ok\n");
  return 0;
}
