// Model-based fuzzing of the table.
//
// An input first describes a small world: the session objects (their
// interfaces, identifiers, TOS-management answers, names and product facets),
// a product structure of four products (matches, parents, alternates, state
// queries, look-ups), two containers, and the chain count of the first table
// (1 to 16 chains, so buckets of as many records, or the real 10000). The
// rest is a sequence of operations on up to three tables: every public
// operation, killing and reviving objects, forged and foreign cursors, dumps
// in both forms, integrity checks, the customer trace switched on and off, a
// bulk fill, tables made and destroyed, and faults armed for the next call: a
// framework copy that throws, a query that throws, a nothrow allocation that
// fails. Keys come from a pool (bare, composite, every rejected form) or from
// the input itself.
//
// TableModel predicts every answer. After each step the fuzzer compares the
// status, the object and cursor handed out, every reference count, the
// customer-trace and base-trace text, the system-log messages and adapter
// resets, and checks the chains the step touched and the free-list head;
// every few steps, after every bulk operation and at the end it runs the
// whole-table checker and compares every record (place, object, keys, type)
// and every bucket with the model. A call cut short by a fault must leave the
// table as the model says: unchanged, or (bulk purges and walks) with a prefix
// of its removals done. Any difference aborts, which both libFuzzer and the
// corpus replay report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Captures.h"
#include "FakeObject.h"
#include "FuzzInput.h"
#include "Keys.h"
#include "QELFrameworkFaults.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "QELTrace.h"
#include "TableModel.h"
#include "TestAllocator.h"

// The library's marker function.
extern "C" QELPDMTOS_API int HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS();

namespace {

using namespace tablefuzz;
using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;

const char kCustomerTrace[] = "ARVEXDMTraces";
const char kBaseTrace[] = "PDMBaseTrace";
const char kDumpTrace[] = "TOSFuzzDump";
const unsigned kBulkFillByte = 0xb5;
constexpr int kObjects = 6;
constexpr int kMaxTables = 3;
constexpr int kWholeCheckEvery = 16;
constexpr int kWholeCheckEveryLarge = 64;

std::string Joined(const std::vector<std::string>& iLines) {
  std::string all;
  for (const std::string& l : iLines) all += l + "; ";
  return all;
}

std::string Status(HRESULT iStatus) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(iStatus));
  return text;
}

// Collects one trace's text while it lives and passes the others on to the
// sink it replaced: a dump writes one piece per field, which the captures
// would keep one by one.
class TextSink : public QELTraceSink {
 public:
  explicit TextSink(const char* iName) : _Name(iName), _Previous(QELTrace::SetSink(this)) {}
  ~TextSink() override { QELTrace::SetSink(_Previous); }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override {
    if (std::strcmp(iTrace.GetName(), _Name) == 0) {
      _Text.append(iText, iLength);
    } else if (_Previous) {
      _Previous->Write(iTrace, iText, iLength);
    }
  }
  const std::string& Text() const { return _Text; }

 private:
  const char* _Name;
  QELTraceSink* _Previous;
  std::string _Text;
};

// ---- One input ---------------------------------------------------------------------

struct Table {
  std::unique_ptr<QELPDMTOSManager> _Tos;
  std::unique_ptr<TableModel> _Model;
};

// A history cursor as the fuzzer keeps it: the address and, for the model,
// the table and slot it names.
struct Cursor {
  void* _Address = nullptr;
  int _Table = -1;
  std::optional<Slot> _Slot;
};

enum class Fault { kNone, kCopy, kQuery, kTOSManaged, kAllocation };

class Session {
 public:
  explicit Session(Reader& ioInput) : _In(ioInput) {
    _Counter = Inspector::BucketCounterRef();
    for (int i = 0; i < kObjects; ++i)
      _Objects.emplace_back(new FakeObject("fuzz" + std::to_string(i)));
    for (int t = 0; t < kTreeNodes; ++t) _Tree[t].AsProductKind();
    // Nothing here reads the objects' call lists.
    for (auto& o : _Objects) o->Unrecorded();
    for (FakeObject* o :
         {&_Tree[0], &_Tree[1], &_Tree[2], &_Tree[3], &_Containers[0], &_Containers[1]})
      o->Unrecorded();
    const int chains = ChainCount(_In.Byte());
    DescribeObjects();
    DescribeTree();
    DescribeContainers();
    QELLinkablePDMAdapter::ClearResetCalls();
    QELSysLog::ClearJournal();
    QELPDMTrace::SetRunningXTH(0);
    if (HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS() != 1) std::abort();
    MakeTable(chains);
  }

  ~Session() {
    QELTraceControl::SetActive(kCustomerTrace, 0);
    QELTraceControl::SetActive(kDumpTrace, 0);
    QELLinkablePDMAdapter::ClearResetCalls();
    QELSysLog::ClearJournal();
    QELPDMTrace::SetRunningXTH(0);
  }

  void Execute() {
    // Past a bulk fill of 10000 records every step is slower: fewer steps.
    while (!_In.Done() && _Step < (_FilledAt ? _FilledAt + 8 : 200)) {
      ++_Step;
      Step();
    }
    _Op = "final comparison";
    for (Table& t : _Tables) CheckWhole(t);
    while (!_Tables.empty()) DropTable(static_cast<int>(_Tables.size()) - 1);
    for (int i = 0; i < kObjects; ++i)
      Expect(_Objects[i]->RefCount() == 1, [&] {
        return std::string("object " + std::to_string(i) + " keeps count " +
                           std::to_string(_Objects[i]->RefCount()));
      });
  }

 private:
  // ---- The world ------------------------------------------------------------------

  // Per object: kind bits, identifier, product facets.
  void DescribeObjects() {
    for (int i = 0; i < kObjects; ++i) {
      const unsigned kind = _In.Byte(), id = _In.Byte(), product = _In.Byte(), more = _In.Byte();
      ObjectFacts f;
      f._Name = (kind & 0x40) ? "a product-structure name past the inline room " + std::to_string(i)
                              : "fuzz" + std::to_string(i);
      f._Spec = kind & 1;
      f._PDMData = kind & 2;
      f._Managed = (kind >> 2) % 4 == 0 ? -1 : (kind >> 2) % 4 == 1 ? 0 : 1;
      f._Publication = kind & 0x10;
      f._Product._Offered = kind & 0x20;
      f._Identifier = Pool()[id % Pool().size()];
      Describe(f._Product, product, more);
      FakeObject& o = *_Objects[i];
      o.WithPSName(f._Name);
      if (f._Spec) o.AsSpecKind();
      if (f._PDMData) o.AsPDMDataKind(f._Identifier);
      if (f._PDMData && f._Managed >= 0) o.WithTOSManaged(f._Managed);
      if (f._Publication) o.AsPublicationKind();
      if (f._Product._Offered) Configure(o, f._Product);
      _World._Objects.push_back(f);
    }
  }

  void DescribeTree() {
    for (int t = 0; t < kTreeNodes; ++t) {
      ProductFacts& p = _World._Tree[t];
      p._Offered = true;
      const unsigned matches = _In.Byte(), links = _In.Byte();
      Describe(p, matches, links);
      // Parents only further down the list: the structure has no cycle.
      if (p._Parent != kNoObject && p._Parent <= t) p._Parent = kNoObject;
      Configure(_Tree[t], p);
    }
  }

  void Describe(ProductFacts& oFacts, unsigned iMatches, unsigned iLinks) {
    oFacts._Matches = iMatches & 0x1f;
    oFacts._QueryStateFails = iMatches & 0x20;
    oFacts._LookUp = (iMatches & 0x40) ? static_cast<int>(iLinks >> 6) : kNoObject;
    oFacts._Parent = (iLinks & 7) < kTreeNodes ? static_cast<int>(iLinks & 7) : kNoObject;
    oFacts._Alternate =
        ((iLinks >> 3) & 7) < kTreeNodes ? static_cast<int>((iLinks >> 3) & 7) : kNoObject;
  }

  void Configure(FakeObject& ioObject, const ProductFacts& iFacts) {
    ioObject.AsProductKind();
    for (int t = 0; t < kTreeNodes; ++t)
      if (iFacts._Matches & (1u << t)) ioObject.Matching(&_Tree[t]);
    if (iFacts._Matches & (1u << kTreeNodes)) ioObject.Matching(nullptr);
    if (iFacts._Parent != kNoObject) ioObject.WithParent(&_Tree[iFacts._Parent]);
    if (iFacts._Alternate != kNoObject) ioObject.WithAlternate(&_Tree[iFacts._Alternate]);
    if (iFacts._LookUp != kNoObject) ioObject.WithLookUp(&_Tree[iFacts._LookUp]);
    ioObject.WithQueryState(iFacts._QueryStateFails ? E_FAIL : S_OK);
  }

  void DescribeContainers() {
    for (FakeObject& c : _Containers) {
      c.AsContainerKind();
      std::vector<int> members;
      for (unsigned n = _In.Byte() % 6; n > 0; --n) {
        const int m = static_cast<int>(_In.Byte() % (kObjects + 1)) - 1;
        c.WithMember(m < 0 ? nullptr : _Objects[m].get());
        members.push_back(m < 0 ? kNoObject : m);
      }
      _World._Containers.push_back(members);
    }
  }

  // ---- Tables -----------------------------------------------------------------------

  void MakeTable(int iChains) {
    Table t;
    t._Tos.reset(new QELPDMTOSManager());
    // Before the first bucket: buckets take as many records as there are chains.
    Inspector::SetHashSize(*t._Tos, iChains);
    t._Model.reset(new TableModel(_World, iChains, _Counter));
    _Tables.push_back(std::move(t));
  }

  void DropTable(int iTable) {
    _Tables.erase(_Tables.begin() + iTable);
    for (Cursor& c : _Cursors) {
      if (c._Table == iTable) c = Cursor();
      if (c._Table > iTable) --c._Table;
    }
    CheckCounts();
  }

  QELPDMTOSManager& Tos() { return *_Tables[_Current]._Tos; }
  TableModel& Model() { return *_Tables[_Current]._Model; }

  // The address of a slot's record in a table.
  Record* AddressOf(int iTable, const Slot& iSlot) {
    const Table& t = _Tables[iTable];
    QELPDMTOSBucket* b = Inspector::FirstBucket(*t._Tos);
    for (int i = t._Model->Buckets() - 1; i > iSlot._Bucket && b; --i) b = b->_Next;
    return b ? &b->_Records[iSlot._Index] : nullptr;
  }

  // ---- Checks ---------------------------------------------------------------------

  // iWhat is called for the text only when the expectation fails.
  template <class What>
  void Expect(bool iTrue, What iWhat) {
    if (iTrue) return;
    const std::string what = iWhat();
    std::fprintf(stderr, "table fuzz: step %d (%s, table %d): %s\n", _Step, _Op.c_str(), _Current,
                 what.c_str());
    std::abort();
  }
  void ExpectStatus(HRESULT iGot, HRESULT iWanted) {
    Expect(iGot == iWanted, [&] {
      return std::string("status " + Status(iGot) + ", model says " + Status(iWanted));
    });
  }
  // The object handed out must be the model's, carrying one reference for the
  // caller, which is given back here.
  void ExpectHandedOut(QELBaseUnknown* iGot, int iWanted) {
    if (iWanted == kNoObject) {
      Expect(iGot == nullptr,
             [&] { return std::string("an object was handed out where the model has none"); });
      return;
    }
    FakeObject& o = *_Objects[iWanted];
    Expect(iGot == o.Unknown(),
           [&] { return std::string("handed out another object than the model's"); });
    Expect(o.RefCount() == 1 + Held(iWanted) + 1, [&] {
      return std::string("object handed out without exactly one reference for the caller");
    });
    iGot->Release();
  }

  long Held(int iObject) const {
    long n = 0;
    for (const Table& t : _Tables) n += t._Model->HeldBy(iObject);
    return n;
  }

  void CheckCounts() {
    for (int i = 0; i < kObjects; ++i)
      Expect(_Objects[i]->RefCount() == 1 + Held(i), [&] {
        return std::string("object " + std::to_string(i) + " has count " +
                           std::to_string(_Objects[i]->RefCount()) + ", model says " +
                           std::to_string(1 + Held(i)));
      });
    // The products and the containers are lent for a call, never kept.
    for (const FakeObject* o :
         {&_Tree[0], &_Tree[1], &_Tree[2], &_Tree[3], &_Containers[0], &_Containers[1]})
      Expect(o->RefCount() == 1, [&] { return std::string(o->Name() + " kept a reference"); });
  }

  // What the call wrote, against what the model says it writes.
  void CheckEffects(const Effects& iWanted) {
    Expect(_Traces.Text(kCustomerTrace) == iWanted._Customer, [&] {
      return std::string("customer trace \"" + _Traces.Text(kCustomerTrace) + "\", model says \"" +
                         iWanted._Customer + "\"");
    });
    Expect(_Traces.Text(kBaseTrace) == iWanted._Base, [&] {
      return std::string("base trace \"" + _Traces.Text(kBaseTrace) + "\", model says \"" +
                         iWanted._Base + "\"");
    });
    Expect(_Log.Entries() == iWanted._Log, [&] {
      return std::string("system log " + Joined(_Log.Entries()) + "model says " +
                         Joined(iWanted._Log));
    });
    const std::vector<QELBaseUnknown*>& resets = QELLinkablePDMAdapter::ResetCalls();
    Expect(resets.size() == iWanted._Resets.size(),
           [&] { return std::string("adapter resets differ in number"); });
    for (std::size_t i = 0; i < resets.size(); ++i)
      Expect(resets[i] == static_cast<QELIPDMDataObject*>(_Objects[iWanted._Resets[i]].get()),
             [&] { return std::string("adapter reset of another object than the model's"); });
    ClearCaptures();
  }

  void ClearCaptures() {
    _Traces.Clear();
    _Log.Clear();
    QELLinkablePDMAdapter::ClearResetCalls();
  }

  // The chains one step touched and the free-list head.
  void CheckTouched(const std::vector<_SEQUENCE_octet>& iKeys) {
    std::vector<int> uuid, history;
    for (const _SEQUENCE_octet& k : iKeys) {
      const Reduction r = Reduce(k);
      if (r._Status < 0) continue;
      uuid.push_back(ChainOf(r._Reduced, Model().Chains()));
      history.push_back(ChainOf(r._Reduced, Model().Chains()));
    }
    const std::vector<std::string> faults = Inspector::CheckChains(Tos(), uuid, history);
    Expect(faults.empty(), [&] { return std::string("table check: " + Joined(faults)); });
    ClearCaptures();
  }

  // The whole table: the checker, then every bucket and record against the model.
  void CheckWhole(Table& iTable) {
    const std::vector<std::string> faults = Inspector::CheckTable(*iTable._Tos);
    Expect(faults.empty(), [&] { return "table check: " + Joined(faults); });
    const TableModel& model = *iTable._Model;
    int position = model.Buckets() - 1;
    std::size_t live = 0;
    for (const QELPDMTOSBucket* b = Inspector::FirstBucket(*iTable._Tos); b; b = b->_Next) {
      Expect(position >= 0 && b->_Id == model.BucketId(position), [&] {
        return "bucket " + std::to_string(b->_Id) + " differs from the model's buckets";
      });
      for (int i = 0; i < b->_Size; ++i) {
        const Record& r = b->_Records[i];
        if (!r.GetObject()) continue;
        ++live;
        const std::string& key = model.KeyAt(Slot{position, i});
        const TableModel::Entry* e = model.Find(key);
        Expect(e && Inspector::Uuid(r) == KeyOctets(key) &&
                   r.GetObject() == _Objects[e->_Object]->Unknown() &&
                   Inspector::HistoUuid(r) == e->_Histo &&
                   ExpandedType(e->_Type) == r.GetType().ConvertToChar(),
               [&] {
                 return "record " + std::to_string(i) + " of bucket " + std::to_string(position) +
                        " (" + Hex(Inspector::Uuid(r)) + ") differs from the model";
               });
      }
      --position;
    }
    Expect(position == -1,
           [&] { return std::string("the table has fewer buckets than the model"); });
    Expect(live == model.Entries().size(),
           [&] { return std::string("the table holds fewer records than the model"); });
    ClearCaptures();
  }

  // ---- Steps ------------------------------------------------------------------------

  typedef void (Session::*Operation)();

  void Step() {
    static const Operation kOperations[] = {
        &Session::Append,         &Session::Remove,          &Session::Locate,
        &Session::UpdateHisto,    &Session::GetType,         &Session::GetHistoUuid,
        &Session::LocateFirst,    &Session::LocateNext,      &Session::GetObjectFromHisto,
        &Session::CleanDico,      &Session::PurgeContainer,  &Session::KillOrRevive,
        &Session::Dump,           &Session::ToggleCustomer,  &Session::BulkFill,
        &Session::Extract,        &Session::ArmFault,        &Session::IntegrityOfOne,
        &Session::IntegrityOfAll, &Session::NewTable,        &Session::DestroyTable,
        &Session::UpdateRecord,   &Session::LinkRecord,      &Session::UnlinkRecord,
        &Session::CopyRecords,    &Session::SkewedIntegrity, &Session::Append,
        &Session::Remove,         &Session::LocateFirst,
    };
    const unsigned b = _In.Byte();
    _Current = static_cast<int>((b >> 5) % _Tables.size());
    _Touched.clear();
    _Whole = false;
    _Cut = false;
    const Operation op = kOperations[(b & 0x1f) % (sizeof kOperations / sizeof kOperations[0])];
    if (_Armed != Fault::kNone && op != &Session::ArmFault) {
      RunArmed(op);
    } else {
      (this->*op)();
    }
    CheckCounts();
    if (_Tables.empty()) return;
    for (const std::string& k : _Predicted._Removals) _Touched.push_back(KeyOctets(k));
    for (const _SEQUENCE_octet& h : _Predicted._RemovedHistos) _Touched.push_back(h);
    _Predicted = Effects();
    CheckTouched(_Touched);
    // A bulk operation on a small table has it checked whole at once; on a
    // large one the chains of its removals are checked now, the rest later.
    for (Table& t : _Tables) {
      const bool large = t._Model->Chains() > 16;
      const bool now = (_Whole && !large) || _Cut;
      if (now && &t == &_Tables[_Current]) {
        CheckWhole(t);
        continue;
      }
      if (_Step % (large ? kWholeCheckEveryLarge : kWholeCheckEvery) == 0) CheckWhole(t);
    }
  }

  // The next call runs with a fault armed: as the model says if the fault is
  // not met; else it throws (or reports E_OUTOFMEMORY) leaving the table as
  // it was, or with a prefix of the call's removals done.
  void RunArmed(Operation iOperation) {
    const Fault fault = _Armed;
    _Running = true;
    const int table = _Current;
    TableModel before = Model();
    const unsigned counterBefore = _Counter;
    const int bucketsBefore = Inspector::BucketCount(Tos());
    _Cut = false;
    _Predicted = Effects();
    try {
      (this->*iOperation)();
    } catch (const std::bad_alloc&) {
      _Cut = true;
    }
    Disarm();
    _Running = false;
    _Armed = Fault::kNone;
    if (!_Cut || table >= static_cast<int>(_Tables.size())) return;
    _Op = std::string(fault == Fault::kCopy         ? "copy fault in "
                      : fault == Fault::kQuery      ? "query fault in "
                      : fault == Fault::kTOSManaged ? "IsTOSManaged fault in "
                                                    : "allocation fault in ") +
          _Op;
    _Current = table;
    const std::vector<std::string> removals = _Predicted._Removals;
    Model() = before;
    _Counter = counterBefore;
    std::size_t done = 0;
    while (done < removals.size() &&
           !Inspector::RetrieveRecordByUuid(Tos(), KeyOctets(removals[done])))
      Model().Forget(removals[done++]);
    for (std::size_t i = done; i < removals.size(); ++i)
      Expect(Inspector::RetrieveRecordByUuid(Tos(), KeyOctets(removals[i])) != nullptr,
             [&] { return std::string("a call cut short removed records out of order"); });
    if (Inspector::BucketCount(Tos()) > bucketsBefore) Model().NoteBucketMade();
    Model().ForgetHeadPrev();
    Model().Resync(Inspector::BucketCounterRef());
    ClearCaptures();
    _Whole = true;
  }

  void Disarm() {
    QELFrameworkFaults::ArmCopyFault(0);
    TestAllocator::Disarm();
    for (auto& o : _Objects) o->ThrowOnQuery(0).ThrowOnTOSManaged(0);
  }

  // Runs the model, then the table; a throw from the table leaves
  // _Predicted for RunArmed.
  template <class ModelCall>
  Effects Predict(ModelCall iCall) {
    ClearCaptures();
    _Predicted = Effects();
    iCall(_Predicted);
    return _Predicted;
  }

  // The table's call, with the step's fault armed for it alone.
  template <class TableCall>
  auto Armed(TableCall iCall) {
    ArmNow();
    try {
      auto result = iCall();
      Disarm();
      return result;
    } catch (...) {
      Disarm();
      throw;
    }
  }

  // The fault armed for this step meets the table's call only: the fuzzer's
  // and the model's own copies come before.
  void ArmNow() {
    if (!_Running) return;
    switch (_Armed) {
      case Fault::kCopy:
        QELFrameworkFaults::ArmCopyFault(_Nth);
        break;
      case Fault::kQuery:
        _Objects[_FaultObject]->ThrowOnQuery(_Nth);
        break;
      case Fault::kTOSManaged:
        _Objects[_FaultObject]->ThrowOnTOSManaged(_Nth);
        break;
      case Fault::kAllocation:
        TestAllocator::Arm(_Nth, false, TestAllocator::kNothrow | TestAllocator::kNothrowArray);
        break;
      case Fault::kNone:
        break;
    }
  }

  QELBaseUnknown* ObjectOf(unsigned iByte) {
    const unsigned which = iByte % (kObjects + 1);
    return which < kObjects ? _Objects[which]->Unknown() : nullptr;
  }
  int IndexOf(unsigned iByte) {
    const unsigned which = iByte % (kObjects + 1);
    return which < kObjects ? static_cast<int>(which) : kNoObject;
  }

  void Append() {
    _Op = "Append";
    const _SEQUENCE_octet key = _In.Key(), histo = _In.Key();
    const unsigned which = _In.Byte();
    const char* type = TypeName(_In.Byte());
    const bool freeEmpty = Model().FreeListEmpty();
    // A failing allocation can only meet a call that needs a bucket.
    const bool mayFail = _Running && _Armed == Fault::kAllocation && freeEmpty;
    std::optional<TableModel> before;
    if (mayFail) before = Model();
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().Append(key, histo, IndexOf(which), type, e); });
    const HRESULT hr = Armed([&] { return Tos().Append(key, histo, ObjectOf(which), type); });
    if (hr == E_OUTOFMEMORY && mayFail && wanted == S_OK && TestAllocator::Failures() > 0) {
      // The model's new record could not be had: nothing changed but,
      // perhaps, the bucket counter.
      Model() = *before;
      Model().Resync(Inspector::BucketCounterRef());
      ClearCaptures();
      return;
    }
    ExpectStatus(hr, wanted);
    CheckEffects(effects);
    _Touched = {key, histo};
  }

  void Remove() {
    _Op = "Remove";
    const _SEQUENCE_octet key = _In.Key();
    HRESULT wanted = S_OK;
    const Effects effects = Predict([&](Effects& e) { wanted = Model().Remove(key, e); });
    ExpectStatus(Armed([&] { return Tos().Remove(key); }), wanted);
    CheckEffects(effects);
    _Touched = {key};
  }

  void Locate() {
    _Op = "Locate";
    const _SEQUENCE_octet key = _In.Key();
    int object = kNoObject;
    HRESULT wanted = S_OK;
    const Effects effects = Predict([&](Effects& e) { wanted = Model().Locate(key, object, e); });
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Step);
    ExpectStatus(Armed([&] { return Tos().Locate(key, found); }), wanted);
    ExpectHandedOut(found, object);
    CheckEffects(effects);
    _Touched = {key};
  }

  void UpdateHisto() {
    _Op = "UpdateHisto";
    const _SEQUENCE_octet key = _In.Key(), histo = _In.Key();
    const TableModel::Entry* e = Model().Find(KeyText(Reduce(key)._Reduced));
    const _SEQUENCE_octet old = e ? e->_Histo : _SEQUENCE_octet();
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().UpdateHisto(key, histo, e); });
    ExpectStatus(Armed([&] { return Tos().UpdateHisto(key, histo); }), wanted);
    CheckEffects(effects);
    _Touched = {key, histo, old};
  }

  void GetType() {
    _Op = "GetType";
    const _SEQUENCE_octet key = _In.Key();
    std::string wantedType;
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().GetType(key, wantedType, e); });
    QELUnicodeString type("left over");
    ExpectStatus(Armed([&] { return Tos().GetType(key, type); }), wanted);
    Expect(wantedType == type.ConvertToChar(), [&] {
      return std::string("type \"" + std::string(type.ConvertToChar()) + "\", model says \"" +
                         wantedType + "\"");
    });
    CheckEffects(effects);
  }

  void GetHistoUuid() {
    _Op = "GetHistoUuid";
    const _SEQUENCE_octet key = _In.Key();
    const TableModel::Entry* entry = nullptr;
    const _SEQUENCE_octet before = Octets({9, 9, 9});
    _SEQUENCE_octet histo = before;
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().GetHistoUuid(key, entry, e); });
    ExpectStatus(Armed([&] { return Tos().GetHistoUuid(key, histo); }), wanted);
    Expect(histo == (entry ? entry->_Histo : before),
           [&] { return std::string("history key " + Hex(histo)); });
    CheckEffects(effects);
  }

  // The cursor the table gave, against the model's.
  void ExpectCursor(void* iGot, const std::optional<Slot>& iWanted) {
    Expect(iGot == (iWanted ? AddressOf(_Current, *iWanted) : nullptr),
           [&] { return std::string("cursor is not the model's record"); });
  }

  void LocateFirst() {
    _Op = "LocateFirstForHisto";
    const _SEQUENCE_octet histo = _In.Key();
    Cursor& cursor = _Cursors[_In.Byte() & 1];
    std::optional<Slot> slot;
    int object = kNoObject;
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().LocateFirstForHisto(histo, slot, object, e); });
    void* address = &_Step;
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Step);
    ExpectStatus(Armed([&] { return Tos().LocateFirstForHisto(histo, address, found); }), wanted);
    ExpectCursor(address, slot);
    ExpectHandedOut(found, object);
    CheckEffects(effects);
    cursor = Cursor{address, _Current, slot};
    _Touched = {histo};
    _Whole = !effects._Removals.empty();
  }

  // A cursor of one of seven forms: the two kept, null, inside a record,
  // outside every bucket, any record of this table, a record of another.
  Cursor GivenCursor(unsigned iForm, Slot iSlot) {
    static int outside = 0;
    switch (iForm % 7) {
      case 0:
      case 1:
        return _Cursors[iForm % 7];
      case 2:
        return Cursor();
      case 3: {
        const QELPDMTOSBucket* b = Inspector::FirstBucket(Tos());
        return Cursor{b ? reinterpret_cast<char*>(b->_Records) + 8 : nullptr, -1, std::nullopt};
      }
      case 4:
        return Cursor{&outside, -1, std::nullopt};
      default: {
        const int table =
            iForm % 7 == 5 ? _Current : (_Current + 1) % static_cast<int>(_Tables.size());
        const TableModel& m = *_Tables[table]._Model;
        if (m.Buckets() == 0) return Cursor();
        const Slot s{static_cast<int>(iSlot._Bucket % m.Buckets()), iSlot._Index % m.Chains()};
        return Cursor{AddressOf(table, s), table, s};
      }
    }
  }

  void LocateNext() {
    _Op = "LocateNextForHisto";
    const unsigned form = _In.Byte();
    const unsigned bucket = _In.Byte(), low = _In.Byte(), high = _In.Byte();
    const Slot any{static_cast<int>(bucket), static_cast<int>(low | high << 8)};
    const Cursor given = GivenCursor(form, any);
    const bool ours = given._Address && given._Table == _Current;
    std::optional<Slot> slot = ours ? given._Slot : std::nullopt;
    int object = kNoObject;
    HRESULT wanted = E_INVALIDARG;
    const Effects effects = Predict([&](Effects& e) {
      if (ours) wanted = Model().LocateNextForHisto(slot, object, e);
    });
    void* address = given._Address;
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Step);
    ExpectStatus(Armed([&] { return Tos().LocateNextForHisto(address, found); }), wanted);
    if (ours) {
      ExpectCursor(address, slot);
    } else {
      Expect(address == given._Address, [&] { return std::string("refused cursor was changed"); });
    }
    ExpectHandedOut(found, object);
    CheckEffects(effects);
    if (form % 7 < 2 && ours) _Cursors[form % 7] = Cursor{address, _Current, slot};
    _Whole = !effects._Removals.empty();
  }

  void GetObjectFromHisto() {
    _Op = "GetObjectFromHistoUUid";
    const _SEQUENCE_octet histo = _In.Key();
    const unsigned form = _In.Byte();
    const int product = (form & 7) < kTreeNodes ? static_cast<int>(form & 7) : kNoObject;
    const int mode = static_cast<int>((form >> 3) % 3);
    int object = kNoObject;
    HRESULT wanted = S_OK;
    const Effects effects = Predict([&](Effects& e) {
      wanted = Model().GetObjectFromHistoUUid(histo, product, mode, object, e);
    });
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&_Step);
    QELIProduct* given = product == kNoObject ? nullptr : _Tree[product].AsProduct();
    ExpectStatus(Armed([&] { return Tos().GetObjectFromHistoUUid(histo, given, found, mode); }),
                 wanted);
    ExpectHandedOut(found, object);
    CheckEffects(effects);
    _Touched = {histo};
    _Whole = !effects._Removals.empty();
  }

  void CleanDico() {
    _Op = "CleanDico";
    const Effects effects = Predict([&](Effects& e) { Model().CleanDico(e); });
    Armed([&] {
      Tos().CleanDico();
      return 0;
    });
    CheckEffects(effects);
    _Whole = true;
  }

  void PurgeContainer() {
    _Op = "RemoveAllContainedObjects";
    const int form = static_cast<int>(_In.Byte() % 3) - 1;
    HRESULT wanted = S_OK;
    const QELIContainer_var container(form < 0 ? nullptr : _Containers[form].Unknown());
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().RemoveAllContainedObjects(form, e); });
    ExpectStatus(Armed([&] { return Tos().RemoveAllContainedObjects(container); }), wanted);
    CheckEffects(effects);
    _Whole = true;
  }

  void KillOrRevive() {
    _Op = "Kill/Revive";
    const int i = static_cast<int>(_In.Byte() % kObjects);
    FakeObject& o = *_Objects[i];
    if (o.IsDead()) {
      o.Revive();
    } else {
      o.Kill();
    }
    _World._Objects[i]._Dead = o.IsDead();
  }

  void Dump() {
    _Op = "Dump";
    const unsigned form = _In.Byte();
    const bool active = form & 1, full = form & 2, xth = form & 4, null = (form & 0x38) == 0x38;
    const int mode = static_cast<int>((form >> 6) % 3);
    QELTraceControl::SetActive(kDumpTrace, active ? 1 : 0);
    QELPDMTrace::SetRunningXTH(xth ? 1 : 0);
    QELPDMTrace trace(kDumpTrace);
    ClearCaptures();
    const bool masked = mode != 1 && xth && !full;
    const std::string wanted = active && !null ? Model().Dump(masked) : "";
    TextSink dumped(kDumpTrace);
    Armed([&] {
      Inspector::Dump(Tos(), null ? nullptr : &trace, full ? 1 : 0, mode);
      return 0;
    });
    Expect(dumped.Text() == wanted,
           [&] { return std::string("dump\n" + dumped.Text() + "model says\n" + wanted); });
    QELPDMTrace::SetRunningXTH(0);
    CheckEffects(Effects());
  }

  void ToggleCustomer() {
    _Op = "customer trace";
    _World._CustomerTraceOn = !_World._CustomerTraceOn;
    QELTraceControl::SetActive(kCustomerTrace, _World._CustomerTraceOn ? 1 : 0);
  }

  // Fills the last bucket and one record more, so the table adds a bucket:
  // once per input, and at 10000 chains only behind a second, exact byte.
  void BulkFill() {
    _Op = "bulk fill";
    const bool large = Model().Chains() > 16;
    if (_Filled || (large && _In.Byte() != kBulkFillByte)) return;
    _Filled = true;
    if (large) _FilledAt = _Step;
    const int target = std::max(Model().Buckets(), 1) + 1;
    for (std::uint32_t i = 0; Model().Buckets() < target; ++i) {
      const _SEQUENCE_octet key = Uuid(100000 + i);
      Effects effects;
      const HRESULT wanted = Model().Append(key, Pool()[kU3], 0, "ArvexGCO", effects);
      ExpectStatus(Tos().Append(key, Pool()[kU3], _Objects[0]->Unknown(), "ArvexGCO"), wanted);
    }
    ClearCaptures();
    _Whole = true;
  }

  void Extract() {
    _Op = "ExtractUuidInLS";
    const _SEQUENCE_octet key = _In.Key();
    const Reduction wanted = Reduce(key);
    ClearCaptures();
    _SEQUENCE_octet reduced = Octets({1, 2, 3});
    ExpectStatus(Armed([&] { return QELPDMTOSManager::ExtractUuidInLS(key, reduced); }),
                 wanted._Status);
    Expect(reduced == wanted._Reduced, [&] { return std::string("reduced to " + Hex(reduced)); });
    Effects effects;
    if (wanted._Line) effects._Base = wanted._Line;
    CheckEffects(effects);
  }

  // Arms one fault for the next call: the Nth framework copy throws, the Nth
  // query or IsTOSManaged of an object throws, or the Nth nothrow allocation
  // fails.
  void ArmFault() {
    _Op = "arm a fault";
    const unsigned form = _In.Byte();
    _Nth = static_cast<int>(_In.Byte() % 12) + 1;
    _FaultObject = static_cast<int>((form >> 2) % kObjects);
    static const Fault kFaults[] = {Fault::kCopy, Fault::kQuery, Fault::kTOSManaged,
                                    Fault::kAllocation};
    _Armed = kFaults[form % 4];
    if (_Armed == Fault::kAllocation) _Nth = _Nth % 3 + 1;
  }

  void IntegrityOfOne() {
    _Op = "CheckRecordIntegrity";
    if (Model().Buckets() == 0) {
      Inspector::CheckRecordIntegrity(Tos(), nullptr);
      return CheckEffects(Effects());
    }
    const Slot s{static_cast<int>(_In.Byte() % Model().Buckets()),
                 static_cast<int>(_In.Byte() % Model().Chains())};
    const std::optional<std::vector<std::string>> wanted = Model().Integrity(s);
    ClearCaptures();
    Record* record = AddressOf(_Current, s);
    Armed([&] {
      Inspector::CheckRecordIntegrity(Tos(), record);
      return 0;
    });
    if (!wanted) return ClearCaptures();
    Effects effects;
    effects._Log = *wanted;
    CheckEffects(effects);
  }

  void IntegrityOfAll() {
    _Op = "CheckRecordIntegrity of every record";
    ClearCaptures();
    Expect(Armed([&] { return Inspector::CheckAllRecords(Tos()); }) ==
               static_cast<long long>(Model().Entries().size()),
           [&] { return std::string("records checked differ from the model's"); });
    CheckEffects(Effects());
    char message[] = "fuzz assertion";
    Inspector::TOSAssert(Tos(), message, nullptr);
    Effects asserted;
    asserted._Log = {message};
    CheckEffects(asserted);
  }

  // ---- Private operations and the record's own, through the inspector ------

  // A live entry of the current table chosen by the input, or null.
  const TableModel::Entry* AnyEntry() {
    const unsigned pick = _In.Byte();
    const auto& entries = Model().Entries();
    if (entries.empty()) return nullptr;
    auto it = entries.begin();
    std::advance(it, pick % entries.size());
    return &it->second;
  }

  void UpdateRecord() {
    _Op = "UpdateRecord";
    const TableModel::Entry* e = AnyEntry();
    const unsigned which = _In.Byte();
    const _SEQUENCE_octet key = _In.Key(), histo = _In.Key();
    if (!e) return;
    const std::string old = Model().KeyAt(e->_Slot);
    const _SEQUENCE_octet oldHisto = e->_Histo;
    Record* record = AddressOf(_Current, e->_Slot);
    if (!Model().UpdateRecord(old, IndexOf(which), key, histo)) return;
    Inspector::UpdateRecord(Tos(), record, ObjectOf(which), key, histo);
    CheckEffects(Effects());
    _Touched = {KeyOctets(old), oldHisto, key, histo};
  }

  void LinkRecord() {
    _Op = "private registration";
    const _SEQUENCE_octet key = _In.Key(), histo = _In.Key();
    const unsigned which = _In.Byte();
    const char* type = TypeName(_In.Byte());
    const std::optional<Slot> slot = Model().LinkRecord(key, histo, IndexOf(which), type);
    if (!slot) return;
    Record* record = nullptr;
    ExpectStatus(Inspector::GetNextFreeRecord(Tos(), record), S_OK);
    Expect(record == AddressOf(_Current, *slot),
           [&] { return std::string("free record is not the model's"); });
    ExpectStatus(Inspector::Init(*record, key, histo, ObjectOf(which), type), S_OK);
    Inspector::Append(Tos(), record);
    CheckEffects(Effects());
    _Touched = {key, histo};
  }

  void UnlinkRecord() {
    _Op = "private removal";
    const TableModel::Entry* e = AnyEntry();
    if (!e) return NullRecords();
    const std::string key = Model().KeyAt(e->_Slot);
    _Touched = {KeyOctets(key), e->_Histo};
    Record* record = AddressOf(_Current, e->_Slot);
    Model().UnlinkRecord(key);
    Inspector::Remove(Tos(), record);
    Expect(record == nullptr, [&] { return std::string("removed record pointer not cleared"); });
    CheckEffects(Effects());
  }

  // The private operations given no record change nothing.
  void NullRecords() {
    _Op = "private operations on no record";
    Record* none = nullptr;
    Inspector::Append(Tos(), none);
    Inspector::Remove(Tos(), none);
    Inspector::UpdateRecord(Tos(), none, _Objects[0]->Unknown(), Pool()[0], Pool()[0]);
    Expect(Inspector::AddRecordToFreeList(Tos(), none) == E_INVALIDARG,
           [&] { return std::string("no record was put on the free list"); });
    CheckEffects(Effects());
    _Whole = true;
  }

  // Copies of live records out of the table: construction, assignment (to
  // itself, over a record holding another object), the type code, and
  // destruction, each giving references back as it should.
  void CopyRecords() {
    _Op = "record copies";
    const TableModel::Entry* a = AnyEntry();
    const TableModel::Entry* b = AnyEntry();
    const unsigned type = _In.Byte();
    if (!a || !b) return;
    const Record& ra = *AddressOf(_Current, a->_Slot);
    const Record& rb = *AddressOf(_Current, b->_Slot);
    const int objectA = a->_Object, objectB = b->_Object;
    {
      std::optional<Record> copy;
      Armed([&] { return &copy.emplace(ra); });
      Expect(copy->GetObject() == ra.GetObject() && Inspector::Uuid(*copy) == Inspector::Uuid(ra) &&
                 Inspector::HistoUuid(*copy) == Inspector::HistoUuid(ra) &&
                 copy->GetNextInUuidCell() == ra.GetNextInUuidCell() &&
                 _Objects[objectA]->RefCount() == 1 + Held(objectA) + 1,
             [&] { return std::string("a copied record differs from its original"); });
    }
    Record target;
    Armed([&] { return &(target = ra); });
    const Record& alias = target;  // an assignment to itself
    Armed([&] { return &(target = alias); });
    Armed([&] { return &(target = rb); });
    Expect(target.GetObject() == rb.GetObject() &&
               _Objects[objectB]->RefCount() == 1 + Held(objectB) + 1 &&
               (objectA == objectB || _Objects[objectA]->RefCount() == 1 + Held(objectA)),
           [&] { return std::string("an assigned record holds the wrong references"); });
    Expect(target.GetPrevInUuidCell() == rb.GetPrevInUuidCell() &&
               target.GetNextInUuidCell() == rb.GetNextInUuidCell() &&
               target.GetPrevInHistoUuidCell() == rb.GetPrevInHistoUuidCell() &&
               target.GetNextInHistoUuidCell() == rb.GetNextInHistoUuidCell(),
           [&] { return std::string("an assigned record has other links"); });
    Inspector::SetPrevInUuidCell(target, nullptr);
    Inspector::SetNextInUuidCell(target, nullptr);
    Inspector::SetPrevInHistoUuidCell(target, nullptr);
    Inspector::SetNextInHistoUuidCell(target, nullptr);
    Expect(!target.GetPrevInUuidCell() && !target.GetNextInUuidCell() &&
               !target.GetPrevInHistoUuidCell() && !target.GetNextInHistoUuidCell(),
           [&] { return std::string("a record's links were not set"); });
    Inspector::SetStoredType(target, TypeName(type));
    Inspector::CompressType(target);
    const std::string stored = Inspector::StoredType(target).CastToCharPtr();
    const std::string given = TypeName(type);
    Expect(ExpandedType(stored) == ExpandedType(given) && stored.size() <= given.size(),
           [&] { return "type \"" + given + "\" compressed to \"" + stored + "\""; });
    target.Dump();
  }

  // One key of a live record changed for a moment to a key of another
  // chain: the integrity check of it and its neighbours reports each broken
  // link, then the key is put back.
  void SkewedIntegrity() {
    _Op = "integrity check of a skewed key";
    const TableModel::Entry* e = AnyEntry();
    const unsigned form = _In.Byte();
    if (!e) return;
    const bool history = form & 1;
    Record& r = *AddressOf(_Current, e->_Slot);
    _SEQUENCE_octet& stored = history ? Inspector::MutableHistoUuid(r) : Inspector::MutableUuid(r);
    const _SEQUENCE_octet kept = stored;
    _SEQUENCE_octet skewed = kept;
    const std::uint32_t at = history && skewed.length() > 16 ? 4 : 0;
    skewed[at] = static_cast<unsigned char>(skewed[at] + 1 + (form >> 1) % 3);
    if (history && Reduce(skewed)._Status < 0) return;
    const auto [newer, older] = Model().Neighbours(*e, history);
    stored = skewed;
    for (const TableModel::Entry* x : {newer, e, older}) {
      if (!x) continue;
      Effects wanted;
      wanted._Log = Model().SkewedIntegrity(x->_Slot, e->_Slot, history, skewed);
      ClearCaptures();
      Inspector::CheckRecordIntegrity(Tos(), AddressOf(_Current, x->_Slot));
      CheckEffects(wanted);
    }
    stored = kept;
  }

  void NewTable() {
    _Op = "new table";
    const int chains = ChainCount(_In.Byte());
    if (static_cast<int>(_Tables.size()) < kMaxTables) MakeTable(chains);
  }

  void DestroyTable() {
    _Op = "destroy table";
    if (_Tables.size() > 1) DropTable(_Current);
    _Current = 0;
  }

  Reader& _In;
  World _World;
  std::vector<std::unique_ptr<FakeObject>> _Objects;
  FakeObject _Tree[kTreeNodes] = {FakeObject("product 0"), FakeObject("product 1"),
                                  FakeObject("product 2"), FakeObject("product 3")};
  FakeObject _Containers[2] = {FakeObject("container A"), FakeObject("container B")};
  SysLogCapture _Log;
  TraceCapture _Traces;
  unsigned _Counter = 0;
  std::vector<Table> _Tables;  // destroyed before the objects
  int _Current = 0;
  Cursor _Cursors[2];
  Fault _Armed = Fault::kNone;  // for the next step's table call
  int _Nth = 0;
  int _FaultObject = 0;
  bool _Running = false;  // the armed step is running
  bool _Cut = false;
  Effects _Predicted;
  std::vector<_SEQUENCE_octet> _Touched;
  bool _Whole = false;
  int _Step = 0;
  int _FilledAt = 0;  // the step of a bulk fill at 10000 chains
  bool _Filled = false;
  std::string _Op = "set-up";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  Reader input(iData, iSize);
  Session session(input);
  session.Execute();
  return 0;
}
