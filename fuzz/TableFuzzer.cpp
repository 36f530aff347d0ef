// Model-based fuzzing of one table.
//
// Each input is decoded into a sequence of operations on one manager: every
// public operation, killing and reviving objects, forged and stale history
// cursors, history re-keys, sweeps, container purges, dumps, the customer
// trace switched on and off, and a bulk fill that makes the table grow a
// second bucket. Keys come from a small pool: bare UUIDs (two of them sharing
// a chain), composite names of every kind, and keys of every rejected form.
//
// A reference model (reduced key -> object, type, history key, and the order
// in which records entered their history chains) predicts every answer. After
// each step the status, the object handed out, the reference count of every
// test object, the customer-trace lines and the whole-table checker are
// compared; at the end the model and the table must hold the same entries and
// every reference must be back with its owner. Any difference aborts, which
// both libFuzzer and the corpus replay report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Captures.h"
#include "FakeObject.h"
#include "Keys.h"
#include "KnownTypes.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "QELTrace.h"
#if defined(QELPDMTOS_CHECKED)
#include "CheckedBuild.h"
#endif

namespace {

using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

const char kCustomerTrace[] = "ARVEXDMTraces";
const char kDumpTrace[] = "TOSFuzzDump";
const unsigned kBulkFillByte = 0xb5;

// ---- Key pool ----------------------------------------------------------------

struct PoolKey {
  const char* name;
  _SEQUENCE_octet octets;
  HRESULT reduction;        // what ExtractUuidInLS answers
  _SEQUENCE_octet reduced;  // empty when rejected
};

_SEQUENCE_octet Padded(std::initializer_list<int> iHead, std::uint32_t iLength) {
  _SEQUENCE_octet key = Octets(iHead);
  const std::uint32_t head = key.length();
  key.length(iLength);
  for (std::uint32_t i = head; i < iLength; ++i) key[i] = static_cast<unsigned char>(i);
  return key;
}

const std::vector<PoolKey>& Pool() {
  static const std::vector<PoolKey>* pool = [] {
    const _SEQUENCE_octet u0 = Uuid(1), u1 = SameChainAs(Uuid(1)), u2 = Uuid(2), u3 = Uuid(3);
    auto* p = new std::vector<PoolKey>();
    auto self = [&](const char* n, const _SEQUENCE_octet& k) { p->push_back({n, k, S_OK, k}); };
    p->push_back({"u0", u0, S_FALSE, u0});
    p->push_back({"u1 (chain of u0)", u1, S_FALSE, u1});
    p->push_back({"u2", u2, S_FALSE, u2});
    p->push_back({"u3", u3, S_FALSE, u3});
    p->push_back({"name(u0)", Composite(u0), S_OK, u0});
    self("name(u0,v)", Composite(u0, Text("v")));
    self("name(u2,x,y,z)", Composite(u2, Text("x"), Text("y"), Text("z")));
    self("long name(u3,...)", Composite(u3, Text("a second component past the inline room")));
    p->push_back({"name(u1)", Composite(u1), S_OK, u1});
    p->push_back({"name(u3,,third)", Composite(u3, {}, Text("third")), S_OK, u3});
    p->push_back({"name(u2)", Composite(u2), S_OK, u2});
    p->push_back({"empty", _SEQUENCE_octet(), E_INVALIDARG, {}});
    p->push_back({"15 octets", Run(15), E_INVALIDARG, {}});
    p->push_back({"8 octets", Run(8), E_INVALIDARG, {}});
    p->push_back({"17 octets, tag 0x0f", Padded({0x0f}, 17), E_INVALIDARG, {}});
    p->push_back({"unsplittable name", Padded({0x10, 0xff}, 20), E_INVALIDARG, {}});
    p->push_back({"name of a 15-octet uuid", Composite(Run(15)), E_UNEXPECTED, {}});
    p->push_back({"40 octets, tag 0x00", Padded({0x00}, 40), E_INVALIDARG, {}});
    return p;
  }();
  return *pool;
}

enum PoolIndex { kU0 = 0, kU2 = 2, kU3 = 3, kLongName = 7, kRejectedLong = 17 };

// ---- Types -------------------------------------------------------------------

const char* const kTypes[] = {"ArvexReference",
                              "ArvexRoot",
                              "PUBLICATION_",
                              "1",
                              "Other",
                              "",
                              "D",
                              "A type name well past the inline room of a string"};

// What GetType gives back: the thirteen known names travel as one-character
// codes, so a code given as a type comes back as its full name.
std::string Expanded(const std::string& iType) {
  for (const KnownTypeCode& t : kKnownTypes) {
    if (iType == t._Code) return t._Name;
  }
  return iType;
}

std::string KeyText(const _SEQUENCE_octet& iKey) {
  return std::string(reinterpret_cast<const char*>(iKey.data()), iKey.length());
}

// ---- Input -------------------------------------------------------------------

class Reader {
 public:
  Reader(const std::uint8_t* iData, std::size_t iSize) : _Data(iData), _Size(iSize) {}
  bool Done() const { return _At >= _Size; }
  unsigned Byte() { return _At < _Size ? _Data[_At++] : 0; }

 private:
  const std::uint8_t* _Data;
  std::size_t _Size;
  std::size_t _At = 0;
};

[[noreturn]] void Fail(int iStep, const char* iOp, const std::string& iWhat) {
  std::fprintf(stderr, "table fuzz: step %d (%s): %s\n", iStep, iOp, iWhat.c_str());
  std::abort();
}

// ---- The run of one input --------------------------------------------------------

// Objects 0..5, each of another kind:
//   0 plain (no interface of interest);
//   1 spec + PDM data, identifier u2;
//   2 spec + PDM data, empty identifier (swept by CleanDico);
//   3 spec + PDM data, identifier the long name, TOS-managed;
//   4 product matching the fuzz product, spec + PDM data with a rejected
//     identifier (its container purge fails);
//   5 publication, spec + PDM data, identifier u0, not TOS-managed.
constexpr int kObjects = 6;

struct Entry {
  int object;
  std::string type;
  _SEQUENCE_octet histo;
  long stamp;  // when the record last entered a history chain
  const Record* record;
};

class Session {
 public:
  Session() {
    for (int i = 0; i < kObjects; ++i)
      _Objects.emplace_back(new FakeObject("fuzz" + std::to_string(i)));
    _Product.AsProductKind();
    _Objects[1]->AsSpecKind().AsPDMDataKind(Pool()[kU2].octets);
    _Objects[2]->AsSpecKind().AsPDMDataKind(_SEQUENCE_octet());
    _Objects[3]->AsSpecKind().AsPDMDataKind(Pool()[kLongName].octets).WithTOSManaged(1);
    _Objects[4]->AsProductKind().Matching(&_Product).AsSpecKind().AsPDMDataKind(
        Pool()[kRejectedLong].octets);
    _Objects[5]
        ->AsPublicationKind()
        .AsSpecKind()
        .AsPDMDataKind(Pool()[kU0].octets)
        .WithTOSManaged(0);
    // Container A holds spec objects only; B a null element, a plain object
    // and the object whose identifier is rejected.
    _ContainerA.AsContainerKind();
    for (int i : {1, 3, 5, 2}) _ContainerA.WithMember(_Objects[i].get());
    _ContainerB.AsContainerKind().WithMember(nullptr).WithMember(_Objects[0].get());
    _ContainerB.WithMember(_Objects[4].get()).WithMember(_Objects[1].get());
    _Table.reset(new QELPDMTOSManager());
    QELLinkablePDMAdapter::ClearResetCalls();
    QELSysLog::ClearJournal();
  }

  ~Session() {
    QELTraceControl::SetActive(kCustomerTrace, 0);
    QELTraceControl::SetActive(kDumpTrace, 0);
    QELLinkablePDMAdapter::ClearResetCalls();
    QELSysLog::ClearJournal();
  }

  void Execute(Reader& ioInput) {
    // Past the bulk fill every check walks ten thousand records: fewer steps.
    while (!ioInput.Done() && _Step < (_Filled ? _FilledAt + 12 : 200)) {
      ++_Step;
      Operate(ioInput);
      CheckStep();
    }
    CheckAgainstModel();
    _Table.reset();
    for (int i = 0; i < kObjects; ++i)
      if (_Objects[i]->RefCount() != 1)
        Fail(_Step, "destruction",
             "object " + std::to_string(i) + " keeps count " +
                 std::to_string(_Objects[i]->RefCount()));
  }

 private:
  QELPDMTOSManager& Tos() { return *_Table; }
  const PoolKey& Key(unsigned iByte) { return Pool()[iByte % Pool().size()]; }
  bool Dead(int iObject) const { return _Objects[iObject]->IsDead(); }

  void Expect(bool iTrue, const std::string& iWhat) {
    if (!iTrue) Fail(_Step, _Op, iWhat);
  }
  void ExpectStatus(HRESULT iGot, HRESULT iWanted) {
    if (iGot != iWanted) {
      char text[96];
      std::snprintf(text, sizeof text, "status 0x%08x, model says 0x%08x",
                    static_cast<unsigned>(iGot), static_cast<unsigned>(iWanted));
      Fail(_Step, _Op, text);
    }
  }
  // The object handed out must be the model's, carrying one reference for
  // the caller, which is given back here.
  void ExpectHandedOut(QELBaseUnknown* iGot, const Entry* iWanted) {
    if (!iWanted) {
      Expect(iGot == nullptr, "an object was handed out where the model has none");
      return;
    }
    FakeObject& o = *_Objects[iWanted->object];
    Expect(iGot == o.Unknown(), "handed out another object than the model's");
    Expect(o.RefCount() == 1 + _Held[iWanted->object] + 1,
           "object handed out without exactly one reference for the caller");
    iGot->Release();
  }

  void Add(const std::string& iKey, Entry iEntry) {
    ++_Held[iEntry.object];
    _Owner[iEntry.record] = iKey;
    _Model.emplace(iKey, std::move(iEntry));
  }
  void Erase(std::map<std::string, Entry>::iterator iIt) {
    --_Held[iIt->second.object];
    _Owner.erase(iIt->second.record);
    _Model.erase(iIt);
  }

  // The first live entry of a history group among those that entered their
  // chain before iBefore, newest first; dead ones met are erased. iValid, when
  // given, passes over live entries it refuses.
  const Entry* WalkGroup(const _SEQUENCE_octet& iHisto, long iBefore,
                         bool (Session::*iValid)(const Entry&) = nullptr) {
    std::vector<std::map<std::string, Entry>::iterator> group;
    for (auto it = _Model.begin(); it != _Model.end(); ++it)
      if (it->second.stamp < iBefore && it->second.histo == iHisto) group.push_back(it);
    std::sort(group.begin(), group.end(),
              [](const auto& a, const auto& b) { return a->second.stamp > b->second.stamp; });
    for (auto it : group) {
      if (Dead(it->second.object)) {
        Erase(it);
      } else if (!iValid || (this->*iValid)(it->second)) {
        return &it->second;
      }
    }
    return nullptr;
  }
  // Valid for the fuzz product: the matching product and the publication.
  bool ValidForProduct(const Entry& iEntry) { return iEntry.object == 4 || iEntry.object == 5; }

  void Operate(Reader& ioIn) {
    const unsigned op = ioIn.Byte() % 16;
    switch (op) {
      case 0: {
        _Op = "Append";
        const PoolKey& key = Key(ioIn.Byte());
        const PoolKey& histo = Key(ioIn.Byte());
        const unsigned which = ioIn.Byte() % (kObjects + 1);
        const char* type = kTypes[ioIn.Byte() % (sizeof kTypes / sizeof kTypes[0])];
        QELBaseUnknown* object = which < kObjects ? _Objects[which]->Unknown() : nullptr;
        const HRESULT hr = Tos().Append(key.octets, histo.octets, object, type);
        if (!object || !*type || key.reduction < 0 || histo.reduction < 0) {
          ExpectStatus(hr, E_INVALIDARG);
        } else if (_Model.count(KeyText(key.reduced))) {
          ExpectStatus(hr, S_OK);
        } else {
          ExpectStatus(hr, S_OK);
          const Record* record = Inspector::RetrieveRecordByUuid(Tos(), key.reduced);
          Expect(record != nullptr, "registered key has no record");
          Add(KeyText(key.reduced),
              Entry{static_cast<int>(which), type, histo.octets, ++_Clock, record});
          if (_CustomerOn) ++_AddedLines;
        }
        break;
      }
      case 1: {
        _Op = "Remove";
        const PoolKey& key = Key(ioIn.Byte());
        const HRESULT hr = Tos().Remove(key.octets);
        if (key.reduction < 0) {
          ExpectStatus(hr, E_INVALIDARG);
        } else {
          RemoveByKey(hr, key);
        }
        break;
      }
      case 2: {
        _Op = "Locate";
        const PoolKey& key = Key(ioIn.Byte());
        QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Clock);
        const HRESULT hr = Tos().Locate(key.octets, found);
        const Entry* wanted = nullptr;
        if (key.reduction < 0) {
          ExpectStatus(hr, E_INVALIDARG);
        } else {
          auto it = _Model.find(KeyText(key.reduced));
          if (it != _Model.end() && Dead(it->second.object)) {
            Erase(it);
          } else if (it != _Model.end()) {
            wanted = &it->second;
          }
          ExpectStatus(hr, wanted ? S_OK : S_FALSE);
        }
        ExpectHandedOut(found, wanted);
        break;
      }
      case 3: {
        _Op = "UpdateHisto";
        const PoolKey& key = Key(ioIn.Byte());
        const PoolKey& histo = Key(ioIn.Byte());
        const HRESULT hr = Tos().UpdateHisto(key.octets, histo.octets);
        if (key.reduction < 0 || histo.reduction < 0) {
          ExpectStatus(hr, E_INVALIDARG);
        } else {
          auto it = _Model.find(KeyText(key.reduced));
          ExpectStatus(hr, it == _Model.end() ? E_FAIL : S_OK);
          if (it != _Model.end() && it->second.histo != histo.octets) {
            it->second.histo = histo.octets;
            it->second.stamp = ++_Clock;
          }
        }
        break;
      }
      case 4: {
        _Op = "GetType";
        const PoolKey& key = Key(ioIn.Byte());
        QELUnicodeString type("left over");
        const HRESULT hr = Tos().GetType(key.octets, type);
        auto it = key.reduction < 0 ? _Model.end() : _Model.find(KeyText(key.reduced));
        ExpectStatus(hr, key.reduction < 0 ? E_INVALIDARG : it == _Model.end() ? E_FAIL : S_OK);
        const std::string wanted =
            it == _Model.end() ? "NotFoundInMOVRASession" : Expanded(it->second.type);
        Expect(wanted == type.ConvertToChar(),
               "type \"" + std::string(type.ConvertToChar()) + "\", model says \"" + wanted + "\"");
        break;
      }
      case 5: {
        _Op = "GetHistoUuid";
        const PoolKey& key = Key(ioIn.Byte());
        const _SEQUENCE_octet before = Octets({9, 9, 9});
        _SEQUENCE_octet histo = before;
        const HRESULT hr = Tos().GetHistoUuid(key.octets, histo);
        auto it = key.reduction < 0 ? _Model.end() : _Model.find(KeyText(key.reduced));
        ExpectStatus(hr, key.reduction < 0 ? E_INVALIDARG : it == _Model.end() ? E_FAIL : S_OK);
        Expect(histo == (it == _Model.end() ? before : it->second.histo),
               "history key " + Hex(histo));
        break;
      }
      case 6: {
        _Op = "LocateFirstForHisto";
        const PoolKey& histo = Key(ioIn.Byte());
        _Saved = _Cursor;
        QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Clock);
        const HRESULT hr = Tos().LocateFirstForHisto(histo.octets, _Cursor, found);
        const Entry* wanted = WalkGroup(histo.octets, _Clock + 1);
        ExpectStatus(hr, wanted ? S_OK : S_FALSE);
        Expect(_Cursor == (wanted ? wanted->record : nullptr), "cursor is not the model's record");
        ExpectHandedOut(found, wanted);
        break;
      }
      case 7:
        _Op = "LocateNextForHisto";
        LocateNext(ioIn.Byte());
        break;
      case 8: {
        _Op = "GetObjectFromHistoUUid";
        const PoolKey& histo = Key(ioIn.Byte());
        const unsigned form = ioIn.Byte();
        QELIProduct* product = (form & 1) ? _Product.AsProduct() : nullptr;
        QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Clock);
        const HRESULT hr =
            Tos().GetObjectFromHistoUUid(histo.octets, product, found, static_cast<int>(form >> 1));
        const Entry* wanted =
            WalkGroup(histo.octets, _Clock + 1, product ? &Session::ValidForProduct : nullptr);
        ExpectStatus(hr, wanted ? S_OK : S_FALSE);
        ExpectHandedOut(found, wanted);
        break;
      }
      case 9: {
        _Op = "CleanDico";
        QELLinkablePDMAdapter::ClearResetCalls();
        std::size_t resets = 0;
        for (auto it = _Model.begin(); it != _Model.end();) {
          auto next = std::next(it);
          if (Dead(it->second.object)) {
            Erase(it);
          } else if (it->second.object == 2) {
            Erase(it);
            ++resets;
          }
          it = next;
        }
        Tos().CleanDico();
        Expect(QELLinkablePDMAdapter::ResetCalls().size() == resets,
               "adapter resets differ from the records swept for an empty identifier");
        break;
      }
      case 10: {
        _Op = "RemoveAllContainedObjects";
        const unsigned form = ioIn.Byte() % 3;
        if (form == 0) {
          ExpectStatus(Tos().RemoveAllContainedObjects(QELIContainer_var()), E_INVALIDARG);
          break;
        }
        FakeObject& container = form == 1 ? _ContainerA : _ContainerB;
        const HRESULT hr = Tos().RemoveAllContainedObjects(QELIContainer_var(container.Unknown()));
        ExpectStatus(hr, PurgeModel(form == 1 ? std::vector<int>{1, 3, 5, 2}
                                              : std::vector<int>{-1, 0, 4, 1}));
        break;
      }
      case 11: {
        _Op = "Kill/Revive";
        FakeObject& o = *_Objects[ioIn.Byte() % kObjects];
        if (o.IsDead()) {
          o.Revive();
        } else {
          o.Kill();
        }
        break;
      }
      case 12: {
        _Op = "Dump";
        const unsigned form = ioIn.Byte();
        const bool active = (form & 1) != 0;
        QELTraceControl::SetActive(kDumpTrace, active ? 1 : 0);
        QELPDMTrace trace(kDumpTrace);
        _Traces.Clear();
        _Log.Clear();
        Inspector::Dump(Tos(), &trace, static_cast<unsigned char>((form >> 1) & 1),
                        static_cast<int>((form >> 2) % 3));
        const std::string text = _Traces.Text(kDumpTrace);
        std::size_t lines = 0;
        for (char c : text) lines += c == '\n';
        Expect(lines == (active ? 3 + 2 * _Model.size() : 0),
               "dump of " + std::to_string(lines) + " lines for " + std::to_string(_Model.size()) +
                   " records");
        Expect(_Log.Entries().empty(), "dump logged: " + Joined(_Log.Entries()));
        break;
      }
      case 13:
        _Op = "customer trace";
        _CustomerOn = !_CustomerOn;
        QELTraceControl::SetActive(kCustomerTrace, _CustomerOn ? 1 : 0);
        break;
      case 14: {
        _Op = "bulk fill";
        // Costly (every later check walks ten thousand records): once per
        // input at most, and only behind a second, exact byte.
        if (_Filled || ioIn.Byte() != kBulkFillByte) break;
        _Filled = true;
        _FilledAt = _Step;
        // Enough records to make the table add a second bucket.
        for (std::uint32_t i = 0; i < 10000; ++i) {
          const _SEQUENCE_octet key = Uuid(100000 + i);
          if (_Model.count(KeyText(key))) continue;
          ExpectStatus(Tos().Append(key, Pool()[kU3].octets, _Objects[0]->Unknown(), "ArvexGCO"),
                       S_OK);
          if (_CustomerOn) ++_AddedLines;
          Add(KeyText(key), Entry{0, "ArvexGCO", Pool()[kU3].octets, ++_Clock,
                                  Inspector::RetrieveRecordByUuid(Tos(), key)});
        }
        break;
      }
      default: {
        _Op = "ExtractUuidInLS";
        const PoolKey& key = Key(ioIn.Byte());
        _SEQUENCE_octet reduced = Octets({1, 2, 3});
        ExpectStatus(QELPDMTOSManager::ExtractUuidInLS(key.octets, reduced), key.reduction);
        Expect(reduced == key.reduced, "reduced to " + Hex(reduced));
        break;
      }
    }
  }

  void RemoveByKey(HRESULT iGot, const PoolKey& iKey) {
    auto it = _Model.find(KeyText(iKey.reduced));
    ExpectStatus(iGot, it == _Model.end() ? S_FALSE : S_OK);
    if (it == _Model.end()) return;
    Erase(it);
    if (_CustomerOn) ++_RemovedLines;
  }

  // The container purge, member by member (-1: a null element).
  HRESULT PurgeModel(const std::vector<int>& iMembers) {
    static const int kIdentifier[kObjects] = {-1, kU2, -1, kLongName, kRejectedLong, kU0};
    static const bool kManaged[kObjects] = {true, true, true, true, true, false};
    HRESULT result = S_OK;
    for (int m : iMembers) {
      if (m < 0 || m == 0 || Dead(m)) {  // null, or not (any more) a spec object
        result = E_FAIL;
        continue;
      }
      if (m == 2 || !kManaged[m]) continue;  // empty identifier; or kept by its answer
      const PoolKey& id = Pool()[kIdentifier[m]];
      if (id.reduction < 0) {
        result = E_FAIL;
        continue;
      }
      auto it = _Model.find(KeyText(id.reduced));
      if (it == _Model.end()) continue;
      Erase(it);
      if (_CustomerOn) ++_RemovedLines;
    }
    return result;
  }

  void LocateNext(unsigned iForm) {
    void* given = nullptr;
    int local = 0;
    switch (iForm % 6) {
      case 0:
        given = _Cursor;
        break;
      case 1:
        given = _Saved;
        break;
      case 2:
        given = nullptr;
        break;
      case 3: {  // inside a record, not at its start
        const QELPDMTOSBucket* b = Inspector::FirstBucket(Tos());
        given =
            reinterpret_cast<void*>((b ? reinterpret_cast<std::uintptr_t>(b->_Records) : 64) + 8);
        break;
      }
      case 4:
        given = &local;
        break;    // outside every bucket
      default: {  // any record of the first bucket, live or free
        const QELPDMTOSBucket* b = Inspector::FirstBucket(Tos());
        given = b ? &b->_Records[(iForm * 37u) % 10000u] : nullptr;
        break;
      }
    }
    void* cursor = given;
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Clock);
    const HRESULT hr = Tos().LocateNextForHisto(cursor, found);
    const bool isRecord =
        given && iForm % 6 != 3 && iForm % 6 != 4;  // the other forms are never records
    if (!isRecord) {
      ExpectStatus(hr, E_INVALIDARG);
      Expect(cursor == given, "refused cursor was changed");
      ExpectHandedOut(found, nullptr);
      return;
    }
    const Entry* wanted = nullptr;
    auto owner = _Owner.find(static_cast<const Record*>(given));
    if (owner != _Owner.end()) {
      const Entry& from = _Model.at(owner->second);
      const _SEQUENCE_octet histo = from.histo;  // from may be erased by the walk
      wanted = WalkGroup(histo, from.stamp);
    }
    ExpectStatus(hr, wanted ? S_OK : S_FALSE);
    Expect(cursor == (wanted ? wanted->record : nullptr), "cursor is not the model's record");
    ExpectHandedOut(found, wanted);
    if (iForm % 6 == 0) _Cursor = cursor;
    if (iForm % 6 == 1) _Saved = cursor;
  }

  static std::string Joined(const std::vector<std::string>& iLines) {
    std::string all;
    for (const std::string& l : iLines) all += l + "; ";
    return all;
  }

  static std::size_t Occurrences(const std::string& iText, const char* iWhat) {
    std::size_t n = 0;
    for (std::size_t at = iText.find(iWhat); at != std::string::npos;
         at = iText.find(iWhat, at + 1))
      ++n;
    return n;
  }

  void CheckStep() {
    const std::vector<std::string> faults = Inspector::CheckTable(Tos());
    Expect(faults.empty(), "table check: " + Joined(faults));
    for (int i = 0; i < kObjects; ++i)
      Expect(_Objects[i]->RefCount() == 1 + _Held[i],
             "object " + std::to_string(i) + " has count " +
                 std::to_string(_Objects[i]->RefCount()) + ", model says " +
                 std::to_string(1 + _Held[i]));
    // The product and the containers are lent for a call, never kept.
    for (const FakeObject* o : {&_Product, &_ContainerA, &_ContainerB})
      Expect(o->RefCount() == 1, o->Name() + " kept a reference");
    const std::string customer = _Traces.Text(kCustomerTrace);
    _SeenAdded += Occurrences(customer, "Added in TOS : ");
    _SeenRemoved += Occurrences(customer, "Removing from TOS : ");
    Expect(_SeenAdded == _AddedLines && _SeenRemoved == _RemovedLines,
           "customer trace lines differ from the registrations and removals traced");
#if defined(QELPDMTOS_CHECKED)
    // Whatever the calls, made as the table's rules allow: no check fires.
    for (const std::string& entry : _Log.Entries())
      Expect(entry.rfind(QELPDMTOSCheck::kCheckPrefix, 0) != 0, "checked build reported: " + entry);
#endif
    _Traces.Clear();
    _Log.Clear();
  }

  // The table holds exactly the model's entries.
  void CheckAgainstModel() {
    _Op = "final comparison";
    std::size_t live = 0;
    QELPDMTOSBucket* bucket = nullptr;
    int index = 0;
    for (Record* r = Inspector::GetNextTOSRecord(Tos(), bucket, index, 0); r;
         r = Inspector::GetNextTOSRecord(Tos(), bucket, index, 0)) {
      ++live;
      auto it = _Model.find(KeyText(Inspector::Uuid(*r)));
      Expect(it != _Model.end(), "table holds a key the model lacks: " + Hex(Inspector::Uuid(*r)));
      const Entry& e = it->second;
      Expect(r == e.record && r->GetObject() == _Objects[e.object]->Unknown() &&
                 Inspector::HistoUuid(*r) == e.histo &&
                 Expanded(e.type) == r->GetType().ConvertToChar(),
             "record of " + Hex(Inspector::Uuid(*r)) + " differs from the model");
    }
    Expect(live == _Model.size(), "table and model hold different numbers of records");
  }

  FakeObject _Product{"fuzz product"};
  FakeObject _ContainerA{"container A"};
  FakeObject _ContainerB{"container B"};
  std::vector<std::unique_ptr<FakeObject>> _Objects;
  SysLogCapture _Log;
  TraceCapture _Traces;
  std::unique_ptr<QELPDMTOSManager> _Table;  // destroyed before the objects

  std::map<std::string, Entry> _Model;
  std::map<const Record*, std::string> _Owner;
  long _Held[kObjects] = {};
  long _Clock = 0;
  void* _Cursor = nullptr;
  void* _Saved = nullptr;
  bool _CustomerOn = false;
  bool _Filled = false;
  std::size_t _AddedLines = 0, _RemovedLines = 0, _SeenAdded = 0, _SeenRemoved = 0;
  int _Step = 0;
  int _FilledAt = 0;
  const char* _Op = "set-up";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  Reader input(iData, iSize);
  Session session;
  session.Execute(input);
  return 0;
}
