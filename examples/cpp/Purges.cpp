// Bulk purges: RemoveAllContainedObjects removes the records of the PDM data
// objects a document container lists; CleanDico sweeps the whole table of
// dead objects and of PDM data objects without an identifier. A container, PDM
// data objects that are spec objects and may say whether their record belongs
// in the table, and what each purge leaves. Exits 0 when every answer is the
// expected one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Expect.h"
#include "QELIContainer.h"
#include "QELIPDMDataObject.h"
#include "QELIPDMEntitiesTOSMngt.h"
#include "QELISpecObject.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "SessionObject.h"

namespace {

// Whether an object offers the TOS-management interface, and its answer.
enum class Management { kNone, kKeep, kRemove };

// A PDM data object, with its PDM identifier; a spec object when so built;
// with the TOS-management interface when asked. One object with three
// interfaces: each answer is the pointer of that interface, and
// IID_QELBaseUnknown gets the QELIPDMDataObject one (Unknown()).
class DataObject final
    : public SessionObject<QELIPDMDataObject, QELISpecObject, QELIPDMEntitiesTOSMngt> {
 public:
  DataObject(const _SEQUENCE_octet& iIdentifier, bool iSpec, Management iManagement)
      : identifier_(iIdentifier), spec_(iSpec), management_(iManagement) {}

  _SEQUENCE_octet GetPDMIdentifier() override { return identifier_; }
  int IsTOSManaged() override { return management_ == Management::kKeep ? 0 : 1; }

  QELBaseUnknown* Unknown() { return static_cast<QELIPDMDataObject*>(this); }

 private:
  void* Answer(const IID& iIID) override {
    if (iIID == IID_QELBaseUnknown || iIID == IID_QELIPDMDataObject)
      return static_cast<QELIPDMDataObject*>(this);
    if (spec_ && iIID == IID_QELISpecObject) return static_cast<QELISpecObject*>(this);
    if (management_ != Management::kNone && iIID == IID_QELIPDMEntitiesTOSMngt)
      return static_cast<QELIPDMEntitiesTOSMngt*>(this);
    return nullptr;
  }

  _SEQUENCE_octet identifier_;
  bool spec_;
  Management management_;
};

// A document container: it lists its members by class, each with one
// reference for the receiver.
class Document final : public SessionObject<QELIContainer> {
 public:
  explicit Document(std::vector<QELBaseUnknown*> iMembers) : members_(std::move(iMembers)) {}

  _SEQUENCE_QELBaseUnknown_ptr ListMembersOfClass(const char* iClassName) override {
    _SEQUENCE_QELBaseUnknown_ptr list;
    if (std::strcmp(iClassName, QELIPDMDataObject::ClassName()) != 0) return list;
    list.length(static_cast<std::uint32_t>(members_.size()));
    for (std::uint32_t i = 0; i < members_.size(); ++i) {
      list[i] = members_[i];
      if (list[i]) list[i]->AddRef();
    }
    return list;
  }

 private:
  void* Answer(const IID& iIID) override {
    if (iIID == IID_QELBaseUnknown || iIID == IID_QELIContainer)
      return static_cast<QELIContainer*>(this);
    return nullptr;
  }

  std::vector<QELBaseUnknown*> members_;
};

_SEQUENCE_octet Uuid(unsigned char iLast) {
  const unsigned char octets[16] = {0xd0, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, iLast};
  return _SEQUENCE_octet(octets, 16);
}

bool Registered(QELPDMTOSManager& ioTable, const _SEQUENCE_octet& iUuid) {
  Held found;
  return ioTable.Locate(iUuid, found.Out()) == S_OK;
}

// The stand-in framework keeps every system-log message in a journal (a
// program for the host reads the host's system log instead).
bool Logged(const char* iMessage) {
  const std::vector<std::string>& journal = QELSysLog::Journal();
  return std::find(journal.begin(), journal.end(), iMessage) != journal.end();
}

}  // namespace

int main() {
  const _SEQUENCE_octet history = Uuid(0x00);
  // Four members of a document, all spec objects: one without the
  // TOS-management interface, one whose record is to be kept, one whose
  // record is to go, and one that was never registered.
  DataObject* plain = new DataObject(Uuid(1), true, Management::kNone);
  DataObject* kept = new DataObject(Uuid(2), true, Management::kKeep);
  DataObject* managed = new DataObject(Uuid(3), true, Management::kRemove);
  DataObject* unregistered = new DataObject(Uuid(4), true, Management::kNone);
  // Not a spec object: the purge leaves its record and answers E_FAIL.
  DataObject* noSpec = new DataObject(Uuid(5), false, Management::kNone);
  // For the sweep: a PDM data object without an identifier, and one that dies.
  DataObject* anonymous = new DataObject(_SEQUENCE_octet(), true, Management::kNone);
  DataObject* dying = new DataObject(Uuid(7), true, Management::kNone);
  const std::vector<DataObject*> all = {plain,  kept,      managed, unregistered,
                                        noSpec, anonymous, dying};

  Document* document = new Document(
      {plain->Unknown(), kept->Unknown(), managed->Unknown(), unregistered->Unknown()});
  Document* mixed = new Document({noSpec->Unknown(), nullptr});
  QELSysLog::SetMuted(true);  // the stand-in's log: journal only, no standard error
  {
    QELPDMTOSManager table;
    for (DataObject* o : {plain, kept, managed, noSpec, dying})
      Expect(table.Append(o->GetPDMIdentifier(), history, o->Unknown(), "ArvexInstance") == S_OK,
             "Append");
    Expect(table.Append(Uuid(6), history, anonymous->Unknown(), "ArvexInstance") == S_OK, "Append");

    // The container purge. The caller builds the container handle (which
    // asks for IID_QELIContainer) and keeps it.
    {
      const QELIContainer_var container(document);
      Expect(table.RemoveAllContainedObjects(container) == S_OK, "RemoveAllContainedObjects");
    }
    Expect(!Registered(table, Uuid(1)), "no TOS-management interface: removed");
    Expect(Registered(table, Uuid(2)), "IsTOSManaged answered 0: kept");
    Expect(!Registered(table, Uuid(3)), "IsTOSManaged answered non-zero: removed");
    Expect(plain->References() == 1 && managed->References() == 1 && kept->References() == 2 &&
               unregistered->References() == 1,
           "each member listed was released once");

    // A member that is no spec object, and a null element: E_FAIL, the
    // other members still done.
    {
      const QELIContainer_var container(mixed);
      Expect(table.RemoveAllContainedObjects(container) == E_FAIL, "a member is no spec object");
    }
    Expect(Registered(table, Uuid(5)), "its record stays");
    Expect(noSpec->References() == 2, "released once all the same");

    // A null container handle.
    Expect(table.RemoveAllContainedObjects(QELIContainer_var()) == E_INVALIDARG,
           "a null container");
    Expect(Logged("Invalid call of RemoveAllContainedObjects with a NULL_var ihContainer argument"),
           "the log says so");

    // The sweep: the dead object's record goes, and so does the record of the
    // PDM data object without an identifier, whose adapter delegation is then
    // reset (the stand-in framework records the calls: ResetCalls and
    // ClearResetCalls are its own).
    dying->Close();
    QELLinkablePDMAdapter::ClearResetCalls();
    table.CleanDico();
    Expect(dying->References() == 1, "the dead object's record gave its reference back");
    Expect(!Registered(table, Uuid(6)) && anonymous->References() == 1,
           "the record without an identifier is gone");
    const std::vector<QELBaseUnknown*>& resets = QELLinkablePDMAdapter::ResetCalls();
    Expect(resets.size() == 1 && resets[0] == anonymous->Unknown(), "its adapter delegation reset");
    Expect(Registered(table, Uuid(2)) && Registered(table, Uuid(5)), "the others stay");
  }
  QELSysLog::SetMuted(false);

  bool balanced = true;
  for (DataObject* o : all) balanced = balanced && o->References() == 1;
  Expect(balanced, "every reference given back");
  for (DataObject* o : all) o->Release();
  document->Release();
  mixed->Release();

  if (Failures()) return 1;
  std::printf("Purges: ok\n");
  return 0;
}
