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
// framework copy that throws, an object's QueryInterface, AddRef or Release
// that throws (having taken effect or not), a nothrow allocation that fails.
// Keys come from a pool (bare, composite, every rejected form) or from
// the input itself.
//
// One operation code (Diagnose) leads to a second octet's choice of the
// library's own diagnostics and of the paths only a damaged or crowded table
// takes: the statistics (every figure against the model's), the version, the
// checker and the dump without a sink, many records at once, tables whose
// indexes start at other bucket counts, nothrow allocations failing deeper in
// (the indexes' arrays, the statistics' and the lines' room), the private
// lookups, and damage put into the table or its indexes by hand
// (TableDamage.h): the checker must report it, the statistics and the dump
// must read the table all the same, and the damage is then undone exactly, so
// that the model holds again. A bucket may be added while the table is
// damaged, so that the indexes, built again, meet what they must do without.
// Its code wrapped onto Append before; the codes past it keep their wrapped
// meaning, so older inputs decode as before but for that one code.
//
// TableModel predicts every answer. After each step the fuzzer compares the
// status, the object and cursor handed out, every reference count, the
// customer-trace and base-trace text, the system-log messages and adapter
// resets, the calls each object, product and container received, in order,
// and checks the chains the step touched and the free-list head;
// every few steps, after every bulk operation and at the end it runs the
// whole-table checker and compares every record (place, object, keys, type)
// and every bucket with the model. A call cut short by a fault must leave the
// table as the model says: unchanged, or (bulk purges and walks) with a prefix
// of its removals done, the record whose Release threw among them; it must
// have handed no object out; and every count must be the model's plus what
// the object's own fault left counted (FakeObject::Stranded). A table
// destroyed with a fault armed gives every reference back all the same. Any
// difference aborts, which both libFuzzer and the corpus replay report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Captures.h"
#include "FakeObject.h"
#include "FuzzIndexes.h"
#include "FuzzInput.h"
#include "IndexShadow.h"
#include "Keys.h"
#include "QELFrameworkFaults.h"
#include "QELLinkablePDMAdapter.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "QELPDMTOSMarker.h"
#include "QELPDMTOSVersion.h"
#include "QELSysLog.h"
#include "QELTrace.h"
#include "TableDamage.h"
#include "TableFindings.h"
#include "TableModel.h"
#include "TestAllocator.h"
#include "diagnostics/TableCheck.h"

// The library's marker function.

Indexes gIndexes = Indexes::kAlternate;

namespace {

using namespace tablefuzz;
using Inspector = QELPDMTOSInspector;
using Record = QELPDMTOSRecord;
using Counted = FakeObject::Counted;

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
  explicit TextSink(const char* iName) : name_(iName), previous_(QELTrace::SetSink(this)) {}
  ~TextSink() override { QELTrace::SetSink(previous_); }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override {
    if (std::strcmp(iTrace.GetName(), name_) == 0) {
      text_.append(iText, iLength);
    } else if (previous_) {
      previous_->Write(iTrace, iText, iLength);
    }
  }
  const std::string& Text() const { return text_; }

 private:
  const char* name_;
  QELTraceSink* previous_;
  std::string text_;
};

// ---- One input ---------------------------------------------------------------------

struct Table {
  std::unique_ptr<QELPDMTOSManager> tos_;
  std::unique_ptr<TableModel> model_;
};

// A history cursor as the fuzzer keeps it: the address and, for the model,
// the table and slot it names.
struct Cursor {
  void* address_ = nullptr;
  int table_ = -1;
  std::optional<Slot> slot_;
};

enum class Fault { kNone, kCopy, kQuery, kTOSManaged, kAllocation };

class Session {
 public:
  explicit Session(Reader& ioInput) : in_(ioInput) {
    counter_ = Inspector::BucketCounterRef();
    for (int i = 0; i < kObjects; ++i)
      objects_.emplace_back(new FakeObject("fuzz" + std::to_string(i)));
    for (int t = 0; t < kTreeNodes; ++t) tree_[t].AsProductKind();
    const int chains = ChainCount(in_.Byte());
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
    while (!in_.Done() && step_ < (filledAt_ ? filledAt_ + 8 : 200)) {
      ++step_;
      Step();
    }
    op_ = "final comparison";
    for (Table& t : tables_) CheckWhole(t);
    while (!tables_.empty()) DropTable(static_cast<int>(tables_.size()) - 1);
    for (int i = 0; i < kObjects; ++i)
      Expect(objects_[i]->RefCount() == 1 + objects_[i]->Stranded(), [&] {
        return std::string("object " + std::to_string(i) + " keeps count " +
                           std::to_string(objects_[i]->RefCount()));
      });
  }

 private:
  // ---- The world ------------------------------------------------------------------

  // Per object: kind bits, identifier, product facets.
  void DescribeObjects() {
    for (int i = 0; i < kObjects; ++i) {
      const unsigned kind = in_.Byte(), id = in_.Byte(), product = in_.Byte(), more = in_.Byte();
      ObjectFacts f;
      f.name_ = (kind & 0x40) ? "a product-structure name past the inline room " + std::to_string(i)
                              : "fuzz" + std::to_string(i);
      f.spec_ = kind & 1;
      f.pDMData_ = kind & 2;
      f.managed_ = (kind >> 2) % 4 == 0 ? -1 : (kind >> 2) % 4 == 1 ? 0 : 1;
      f.publication_ = kind & 0x10;
      f.product_.offered_ = kind & 0x20;
      f.identifier_ = Pool()[id % Pool().size()];
      Describe(f.product_, product, more);
      FakeObject& o = *objects_[i];
      o.WithPSName(f.name_);
      if (f.spec_) o.AsSpecKind();
      if (f.pDMData_) o.AsPDMDataKind(f.identifier_);
      if (f.pDMData_ && f.managed_ >= 0) o.WithTOSManaged(f.managed_);
      if (f.publication_) o.AsPublicationKind();
      if (f.product_.offered_) Configure(o, f.product_);
      world_.objects_.push_back(f);
    }
  }

  void DescribeTree() {
    for (int t = 0; t < kTreeNodes; ++t) {
      ProductFacts& p = world_.tree_[t];
      p.offered_ = true;
      const unsigned matches = in_.Byte(), links = in_.Byte();
      Describe(p, matches, links);
      // Parents only further down the list: the structure has no cycle.
      if (p.parent_ != kNoObject && p.parent_ <= t) p.parent_ = kNoObject;
      Configure(tree_[t], p);
    }
  }

  void Describe(ProductFacts& oFacts, unsigned iMatches, unsigned iLinks) {
    oFacts.matches_ = iMatches & 0x1f;
    oFacts.queryStateFails_ = iMatches & 0x20;
    oFacts.lookUp_ = (iMatches & 0x40) ? static_cast<int>(iLinks >> 6) : kNoObject;
    oFacts.parent_ = (iLinks & 7) < kTreeNodes ? static_cast<int>(iLinks & 7) : kNoObject;
    oFacts.alternate_ =
        ((iLinks >> 3) & 7) < kTreeNodes ? static_cast<int>((iLinks >> 3) & 7) : kNoObject;
  }

  void Configure(FakeObject& ioObject, const ProductFacts& iFacts) {
    ioObject.AsProductKind();
    for (int t = 0; t < kTreeNodes; ++t)
      if (iFacts.matches_ & (1u << t)) ioObject.Matching(&tree_[t]);
    if (iFacts.matches_ & (1u << kTreeNodes)) ioObject.Matching(nullptr);
    if (iFacts.parent_ != kNoObject) ioObject.WithParent(&tree_[iFacts.parent_]);
    if (iFacts.alternate_ != kNoObject) ioObject.WithAlternate(&tree_[iFacts.alternate_]);
    if (iFacts.lookUp_ != kNoObject) ioObject.WithLookUp(&tree_[iFacts.lookUp_]);
    ioObject.WithQueryState(iFacts.queryStateFails_ ? E_FAIL : S_OK);
  }

  void DescribeContainers() {
    for (FakeObject& c : containers_) {
      c.AsContainerKind();
      std::vector<int> members;
      for (unsigned n = in_.Byte() % 6; n > 0; --n) {
        const int m = static_cast<int>(in_.Byte() % (kObjects + 1)) - 1;
        c.WithMember(m < 0 ? nullptr : objects_[m].get());
        members.push_back(m < 0 ? kNoObject : m);
      }
      world_.containers_.push_back(members);
    }
  }

  // ---- Tables -----------------------------------------------------------------------

  // iFromBuckets: the buckets from which the indexes beside the chains are
  // built (0: as a table builds them by itself); -1: as gIndexes says.
  void MakeTable(int iChains, int iFromBuckets = -1) {
    Table t;
    t.tos_.reset(new QELPDMTOSManager());
    // By default every other table is left to itself (its indexes from its
    // first bucket) and the others answer from their chains alone (a
    // test-only switch), so that both ways meet the model.
    const bool own =
        gIndexes == Indexes::kOn || (gIndexes == Indexes::kAlternate && tables_.size() % 2 == 0);
    if (iFromBuckets < 0) iFromBuckets = own ? 0 : Inspector::kChainsAlone;
    if (iFromBuckets > 0) Inspector::ForceIndexes(*t.tos_, iFromBuckets);
    // Before the first bucket: buckets take as many records as there are chains.
    Inspector::SetHashSize(*t.tos_, iChains);
    t.model_.reset(new TableModel(world_, iChains, counter_));
    tables_.push_back(std::move(t));
  }

  void DropTable(int iTable) {
    ClearCaptures();
    Effects released;
    tables_[iTable].model_->Destroy(released);
    // A destructor cannot fail: with a fault armed, every reference is given
    // back all the same and nothing passes.
    ArmNow();
    tables_.erase(tables_.begin() + iTable);
    Disarm();
    CheckCalls(released);
    ClearCaptures();
    for (Cursor& c : cursors_) {
      if (c.table_ == iTable) c = Cursor();
      if (c.table_ > iTable) --c.table_;
    }
    CheckCounts();
  }

  QELPDMTOSManager& Tos() { return *tables_[current_].tos_; }
  TableModel& Model() { return *tables_[current_].model_; }

  // The address of a slot's record in a table.
  Record* AddressOf(int iTable, const Slot& iSlot) {
    const Table& t = tables_[iTable];
    QELPDMTOSBucket* b = Inspector::FirstBucket(*t.tos_);
    for (int i = t.model_->Buckets() - 1; i > iSlot.bucket_ && b; --i) b = b->_Next;
    return b ? &b->_Records[iSlot.index_] : nullptr;
  }

  // ---- Checks ---------------------------------------------------------------------

  // iWhat is called for the text only when the expectation fails.
  template <class What>
  void Expect(bool iTrue, What iWhat) {
    if (iTrue) return;
    const std::string what = iWhat();
    std::fprintf(stderr, "table fuzz: step %d (%s, table %d): %s\n", step_, op_.c_str(), current_,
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
    FakeObject& o = *objects_[iWanted];
    Expect(iGot == o.Unknown(),
           [&] { return std::string("handed out another object than the model's"); });
    Expect(o.RefCount() == Expected(iWanted) + 1, [&] {
      return std::string("object handed out without exactly one reference for the caller");
    });
    iGot->Release();
  }

  // The test double of a number (World::Doubles).
  FakeObject& Double(int iDouble) {
    if (iDouble < kObjects) return *objects_[iDouble];
    if (iDouble < kObjects + kTreeNodes) return tree_[iDouble - kObjects];
    return containers_[iDouble - kObjects - kTreeNodes];
  }

  // The count an object must have: its creator's reference, the tables'
  // records, and what its own faults left counted (FakeObject::Stranded).
  long Expected(int iObject) const { return 1 + Held(iObject) + objects_[iObject]->Stranded(); }

  long Held(int iObject) const {
    long n = 0;
    for (const Table& t : tables_) n += t.model_->HeldBy(iObject);
    return n;
  }

  void CheckCounts() {
    for (int i = 0; i < kObjects; ++i)
      Expect(objects_[i]->RefCount() == Expected(i), [&] {
        return std::string("object " + std::to_string(i) + " has count " +
                           std::to_string(objects_[i]->RefCount()) + ", model says " +
                           std::to_string(Expected(i)));
      });
    // The products and the containers are lent for a call, never kept.
    for (const FakeObject* o :
         {&tree_[0], &tree_[1], &tree_[2], &tree_[3], &containers_[0], &containers_[1]})
      Expect(o->RefCount() == 1 + o->Stranded(),
             [&] { return std::string(o->Name() + " kept a reference"); });
  }

  // The calls each double received since the captures were last cleared,
  // against the model's.
  void CheckCalls(const Effects& iWanted) {
    static const std::vector<const char*> kNone;
    for (int d = 0; d < world_.Doubles(); ++d) {
      const auto wanted = iWanted.calls_.find(d);
      const std::vector<const char*>& calls =
          wanted == iWanted.calls_.end() ? kNone : wanted->second;
      const std::vector<std::string>& got = Double(d).Calls();
      Expect(got.size() == calls.size() && std::equal(got.begin(), got.end(), calls.begin()), [&] {
        std::string text = Double(d).Name() + " received " + Joined(got) + "model says ";
        for (const char* c : calls) text += std::string(c) + "; ";
        return text;
      });
    }
  }

  // What the call wrote, against what the model says it writes.
  void CheckEffects(const Effects& iWanted) {
    CheckCalls(iWanted);
    Expect(traces_.Text(kCustomerTrace) == iWanted.customer_, [&] {
      return std::string("customer trace \"" + traces_.Text(kCustomerTrace) + "\", model says \"" +
                         iWanted.customer_ + "\"");
    });
    Expect(traces_.Text(kBaseTrace) == iWanted.base_, [&] {
      return std::string("base trace \"" + traces_.Text(kBaseTrace) + "\", model says \"" +
                         iWanted.base_ + "\"");
    });
    Expect(log_.Entries() == iWanted.log_, [&] {
      return std::string("system log " + Joined(log_.Entries()) + "model says " +
                         Joined(iWanted.log_));
    });
    const std::vector<QELBaseUnknown*>& resets = QELLinkablePDMAdapter::ResetCalls();
    Expect(resets.size() == iWanted.resets_.size(),
           [&] { return std::string("adapter resets differ in number"); });
    for (std::size_t i = 0; i < resets.size(); ++i)
      Expect(resets[i] == static_cast<QELIPDMDataObject*>(objects_[iWanted.resets_[i]].get()),
             [&] { return std::string("adapter reset of another object than the model's"); });
    ClearCaptures();
  }

  void ClearCaptures() {
    traces_.Clear();
    log_.Clear();
    QELLinkablePDMAdapter::ClearResetCalls();
    for (int d = 0; d < world_.Doubles(); ++d) Double(d).ClearCalls();
  }

  // The chains one step touched and the free-list head.
  void CheckTouched(const std::vector<_SEQUENCE_octet>& iKeys) {
    std::vector<int> uuid, history;
    for (const _SEQUENCE_octet& k : iKeys) {
      const Reduction r = Reduce(k);
      if (r.status_ < 0) continue;
      uuid.push_back(ChainOf(r.reduced_, Model().Chains()));
      history.push_back(ChainOf(r.reduced_, Model().Chains()));
    }
    std::vector<std::string> faults;
    qelpdmtos::CheckChains(Tos(), uuid, history, CollectLines, &faults);
    faults = Unshared(Model(), std::move(faults));
    Expect(faults.empty(), [&] { return std::string("table check: " + Joined(faults)); });
    ClearCaptures();
  }

  // The checker's faults but the records the model has sharing a key (which
  // only the private re-key makes).
  static std::vector<std::string> Unshared(const TableModel& iModel,
                                           std::vector<std::string> ioFaults) {
    if (ioFaults.empty()) return ioFaults;
    const std::vector<std::string> shared = iModel.SharedKeyLines();
    ioFaults.erase(std::remove_if(ioFaults.begin(), ioFaults.end(),
                                  [&](const std::string& f) {
                                    return std::find(shared.begin(), shared.end(), f) !=
                                           shared.end();
                                  }),
                   ioFaults.end());
    return ioFaults;
  }

  // The whole table: the checker, then every bucket and record against the model.
  void CheckWhole(Table& iTable) {
    const TableModel& model = *iTable.model_;
    const std::vector<std::string> faults = Unshared(model, TableFindings(*iTable.tos_));
    Expect(faults.empty(), [&] { return "table check: " + Joined(faults); });
    int position = model.Buckets() - 1;
    std::size_t live = 0;
    for (const QELPDMTOSBucket* b = Inspector::FirstBucket(*iTable.tos_); b; b = b->_Next) {
      Expect(position >= 0 && b->_Id == model.BucketId(position), [&] {
        return "bucket " + std::to_string(b->_Id) + " differs from the model's buckets";
      });
      for (int i = 0; i < b->_Size; ++i) {
        const Record& r = b->_Records[i];
        if (!r.GetObject()) continue;
        ++live;
        const TableModel::Entry* e = model.At(Slot{position, i});
        Expect(e && Inspector::Uuid(r) == KeyOctets(e->key_) &&
                   r.GetObject() == objects_[e->_Object]->Unknown() &&
                   Inspector::HistoUuid(r) == e->histo_ &&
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

  // ---- The indexes' shape --------------------------------------------------------

  // A table's indexes as a step found them.
  struct IndexWatch {
    const QELPDMTOSManager* tos_;
    IndexState before_;
    std::size_t buckets_;
  };

  std::vector<IndexWatch> WatchIndexes() const {
    std::vector<IndexWatch> watches;
    for (const Table& t : tables_)
      watches.push_back(IndexWatch{t.tos_.get(), Inspector::IndexStateOf(*t.tos_),
                                   static_cast<std::size_t>(Inspector::BucketCount(*t.tos_))});
    return watches;
  }

  // Whether two live records of the table share a UUID key.
  static bool KeysRepeat(const Table& iTable) {
    std::vector<std::string> keys;
    for (const auto& e : iTable.model_->Entries()) keys.push_back(e.second.key_);
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  }

  // After each step that left the table whole, each table's indexes are what
  // the bucket-time rule makes of their state before it, bucket by bucket
  // (unchanged when no bucket came); when the step ran with a fault armed,
  // one of the states the rule gives with one allocation of one of its
  // bucket times failing (or that one and every later one). Whatever failed,
  // what is off holds nothing.
  void CheckIndexes(const std::vector<IndexWatch>& iWatches, bool iFaulted, bool iEveryAfter) {
    for (const IndexWatch& w : iWatches) {
      const auto t = std::find_if(tables_.begin(), tables_.end(),
                                  [&](const Table& t) { return t.tos_.get() == w.tos_; });
      if (t == tables_.end()) continue;
      const IndexState got = Inspector::IndexStateOf(*w.tos_);
      Expect(ShapeSound(got),
             [&] { return "indexes off but holding room: " + tablefuzz::Describe(got); });
      std::vector<int> sizes;  // oldest bucket first
      for (const QELPDMTOSBucket* b = Inspector::FirstBucket(*w.tos_); b; b = b->_Next)
        sizes.insert(sizes.begin(), b->_Size);
      // Where the step may have started from: indexes left unsettled by an
      // earlier step drop themselves at the first upkeep, which the step may
      // or may not have made; a re-key tells the UUID slot table that keys may
      // repeat (a step cut short by its fault may not have got so far).
      const IndexState& b = w.before_;
      std::vector<IndexState> starts;
      IndexState start = b;
      if (w.tos_ == rekeyed_ && b.present_) {
        start.uuidDuplicates_ = true;
        if (iFaulted) starts.push_back(b);
      }
      starts.push_back(start);
      if (b.directoryOn_ && !(b.newestIsFirst_ && b.hashMatches_)) {
        for (std::size_t i = 0, n = starts.size(); i < n; ++i) {
          starts.push_back(starts[i]);
          ShadowDropAll(starts.back());
        }
      }
      const bool repeat = KeysRepeat(*t);
      // Each start played through the new buckets, the failure (if any) at
      // bucket iFailAt.
      auto play = [&](IndexState s, std::size_t iFailAt, Failing iFailing) {
        std::uint64_t records = 0;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
          records += static_cast<std::uint64_t>(sizes[k]);
          if (k < w.buckets_) continue;
          ShadowBucketAdded(s, static_cast<std::uint32_t>(k + 1), records, repeat,
                            ReplayFault::kNone, k == iFailAt ? iFailing : Failing());
        }
        return s;
      };
      bool matched = false;
      for (const IndexState& s : starts) {
        matched = matched || got == play(s, sizes.size(), Failing());
        for (std::size_t k = w.buckets_; iFaulted && !matched && k < sizes.size(); ++k) {
          for (int point = Failing::kSideIndexes; point < Failing::kPoints; ++point) {
            Failing failing;
            failing.at_ = static_cast<Failing::Point>(point);
            failing.everyAfter_ = iEveryAfter;
            matched = matched || got == play(s, k, failing);
          }
        }
      }
      Expect(matched, [&] {
        return "indexes: " + tablefuzz::Describe(got) + "; the bucket-time rule says " +
               tablefuzz::Describe(play(starts.front(), sizes.size(), Failing())) +
               (iFaulted ? " (or one of its states with an allocation failing)" : "");
      });
    }
  }

  // ---- Steps ------------------------------------------------------------------------

  typedef void (Session::*Operation)();

  void Step() {
    // Five bits choose the operation; the two past Diagnose are the codes
    // that wrapped onto the first operations before it came, and keep their
    // meaning, so that older inputs decode alike.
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
        &Session::Remove,         &Session::LocateFirst,     &Session::Diagnose,
        &Session::Remove,         &Session::Locate,
    };
    const unsigned b = in_.Byte();
    current_ = static_cast<int>((b >> 5) % tables_.size());
    touched_.clear();
    whole_ = false;
    cut_ = false;
    const Operation op = kOperations[(b & 0x1f) % (sizeof kOperations / sizeof kOperations[0])];
    const std::vector<IndexWatch> watches = WatchIndexes();
    const bool faulted = armed_ != Fault::kNone && op != &Session::ArmFault;
    const bool everyAfter = everyAfter_;
    disturbed_ = false;
    rekeyed_ = nullptr;
    if (armed_ != Fault::kNone && op != &Session::ArmFault) {
      RunArmed(op);
    } else {
      (this->*op)();
    }
    CheckCounts();
    if (tables_.empty()) return;
    if (!disturbed_) CheckIndexes(watches, faulted, everyAfter);
    for (const std::string& k : predicted_.removals_) touched_.push_back(KeyOctets(k));
    for (const _SEQUENCE_octet& h : predicted_.removedHistos_) touched_.push_back(h);
    predicted_ = Effects();
    CheckTouched(touched_);
    // A bulk operation on a small table has it checked whole at once; on a
    // large one the chains of its removals are checked now, the rest later.
    for (Table& t : tables_) {
      const bool large = t.model_->Chains() > 16;
      const bool now = (whole_ && !large) || cut_;
      if (now && &t == &tables_[current_]) {
        CheckWhole(t);
        continue;
      }
      if (step_ % (large ? kWholeCheckEveryLarge : kWholeCheckEvery) == 0) CheckWhole(t);
    }
  }

  // The next call runs with a fault armed: as the model says if the fault is
  // not met; else it throws (or reports E_OUTOFMEMORY) leaving the table as
  // it was, or with a prefix of the call's removals done.
  void RunArmed(Operation iOperation) {
    const Fault fault = armed_;
    running_ = true;
    const int table = current_;
    TableModel before = Model();
    const unsigned counterBefore = counter_;
    const int bucketsBefore = Inspector::BucketCount(Tos());
    cut_ = false;
    predicted_ = Effects();
    try {
      (this->*iOperation)();
    } catch (const std::bad_alloc&) {
      cut_ = true;
    }
    Disarm();
    running_ = false;
    armed_ = Fault::kNone;
    everyAfter_ = false;
    if (!cut_ || table >= static_cast<int>(tables_.size())) return;
    op_ = std::string(fault == Fault::kCopy         ? "copy fault in "
                      : fault == Fault::kQuery      ? CountedFault()
                      : fault == Fault::kTOSManaged ? "IsTOSManaged fault in "
                                                    : "allocation fault in ") +
          op_;
    current_ = table;
    const std::vector<Slot> removals = predicted_.removedSlots_;
    Model() = before;
    counter_ = counterBefore;
    // A removal is whole or not done: its record is free, or live still.
    auto removed = [&](const Slot& iSlot) { return !AddressOf(table, iSlot)->GetObject(); };
    std::size_t done = 0;
    while (done < removals.size() && removed(removals[done])) Model().Forget(removals[done++]);
    for (std::size_t i = done; i < removals.size(); ++i)
      Expect(!removed(removals[i]),
             [&] { return std::string("a call cut short removed records out of order"); });
    if (Inspector::BucketCount(Tos()) > bucketsBefore) Model().NoteBucketMade();
    Model().ForgetHeadPrev();
    Model().Resync(Inspector::BucketCounterRef());
    ClearCaptures();
    whole_ = true;
  }

  void Disarm() {
    QELFrameworkFaults::ArmCopyFault(0);
    TestAllocator::Disarm();
    for (auto& o : objects_)
      o->ThrowOn(Counted::kQueryInterface, 0)
          .ThrowOn(Counted::kAddRef, 0)
          .ThrowOn(Counted::kRelease, 0)
          .ThrowOnTOSManaged(0);
  }

  // Runs the model, then the table; a throw from the table leaves
  // predicted_ for RunArmed.
  template <class ModelCall>
  Effects Predict(ModelCall iCall) {
    ClearCaptures();
    predicted_ = Effects();
    iCall(predicted_);
    return predicted_;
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

  // The table's call that hands an object out into iFound, armed as Armed
  // arms it: after a throw it has handed nothing out.
  template <class TableCall>
  HRESULT ArmedHanding(QELBaseUnknown* const& iFound, TableCall iCall) {
    try {
      return Armed(iCall);
    } catch (const std::bad_alloc&) {
      Expect(iFound == nullptr,
             [&] { return std::string("a call that threw left an object handed out"); });
      throw;
    }
  }

  // The fault armed for this step meets the table's call only: the fuzzer's
  // and the model's own copies come before.
  void ArmNow() {
    if (!running_) return;
    switch (armed_) {
      case Fault::kCopy:
        QELFrameworkFaults::ArmCopyFault(nth_);
        break;
      case Fault::kQuery:
        objects_[faultObject_]->ThrowOn(counted_, nth_, tookEffect_);
        break;
      case Fault::kTOSManaged:
        objects_[faultObject_]->ThrowOnTOSManaged(nth_);
        break;
      case Fault::kAllocation:
        TestAllocator::Arm(nth_, everyAfter_,
                           TestAllocator::kNothrow | TestAllocator::kNothrowArray);
        break;
      case Fault::kNone:
        break;
    }
  }

  QELBaseUnknown* ObjectOf(unsigned iByte) {
    const unsigned which = iByte % (kObjects + 1);
    return which < kObjects ? objects_[which]->Unknown() : nullptr;
  }
  int IndexOf(unsigned iByte) {
    const unsigned which = iByte % (kObjects + 1);
    return which < kObjects ? static_cast<int>(which) : kNoObject;
  }

  void Append() {
    op_ = "Append";
    const _SEQUENCE_octet key = in_.Key(), histo = in_.Key();
    const unsigned which = in_.Byte();
    const char* type = TypeName(in_.Byte());
    const bool freeEmpty = Model().FreeListEmpty();
    // A failing allocation can only meet a call that needs a bucket.
    const bool mayFail = running_ && armed_ == Fault::kAllocation && freeEmpty;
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
      CheckCalls(Effects());
      ClearCaptures();
      return;
    }
    ExpectStatus(hr, wanted);
    CheckEffects(effects);
    touched_ = {key, histo};
  }

  void Remove() {
    op_ = "Remove";
    const _SEQUENCE_octet key = in_.Key();
    HRESULT wanted = S_OK;
    const Effects effects = Predict([&](Effects& e) { wanted = Model().Remove(key, e); });
    ExpectStatus(Armed([&] { return Tos().Remove(key); }), wanted);
    CheckEffects(effects);
    touched_ = {key};
  }

  void Locate() {
    op_ = "Locate";
    const _SEQUENCE_octet key = in_.Key();
    int object = kNoObject;
    HRESULT wanted = S_OK;
    const Effects effects = Predict([&](Effects& e) { wanted = Model().Locate(key, object, e); });
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&step_);
    ExpectStatus(ArmedHanding(found, [&] { return Tos().Locate(key, found); }), wanted);
    CheckEffects(effects);
    ExpectHandedOut(found, object);
    touched_ = {key};
  }

  void UpdateHisto() {
    op_ = "UpdateHisto";
    const _SEQUENCE_octet key = in_.Key(), histo = in_.Key();
    const TableModel::Entry* e = Model().Find(KeyText(Reduce(key).reduced_));
    const _SEQUENCE_octet old = e ? e->histo_ : _SEQUENCE_octet();
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().UpdateHisto(key, histo, e); });
    ExpectStatus(Armed([&] { return Tos().UpdateHisto(key, histo); }), wanted);
    CheckEffects(effects);
    touched_ = {key, histo, old};
  }

  void GetType() {
    op_ = "GetType";
    const _SEQUENCE_octet key = in_.Key();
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
    op_ = "GetHistoUuid";
    const _SEQUENCE_octet key = in_.Key();
    const TableModel::Entry* entry = nullptr;
    const _SEQUENCE_octet before = Octets({9, 9, 9});
    _SEQUENCE_octet histo = before;
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().GetHistoUuid(key, entry, e); });
    ExpectStatus(Armed([&] { return Tos().GetHistoUuid(key, histo); }), wanted);
    Expect(histo == (entry ? entry->histo_ : before),
           [&] { return std::string("history key " + Hex(histo)); });
    CheckEffects(effects);
  }

  // The cursor the table gave, against the model's.
  void ExpectCursor(void* iGot, const std::optional<Slot>& iWanted) {
    Expect(iGot == (iWanted ? AddressOf(current_, *iWanted) : nullptr),
           [&] { return std::string("cursor is not the model's record"); });
  }

  void LocateFirst() {
    op_ = "LocateFirstForHisto";
    const _SEQUENCE_octet histo = in_.Key();
    Cursor& cursor = cursors_[in_.Byte() & 1];
    std::optional<Slot> slot;
    int object = kNoObject;
    HRESULT wanted = S_OK;
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().LocateFirstForHisto(histo, slot, object, e); });
    void* address = &step_;
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&step_);
    ExpectStatus(
        ArmedHanding(found, [&] { return Tos().LocateFirstForHisto(histo, address, found); }),
        wanted);
    ExpectCursor(address, slot);
    CheckEffects(effects);
    ExpectHandedOut(found, object);
    cursor = Cursor{address, current_, slot};
    touched_ = {histo};
    whole_ = !effects.removals_.empty();
  }

  // A cursor of one of seven forms: the two kept, null, inside a record,
  // outside every bucket, any record of this table, a record of another.
  Cursor GivenCursor(unsigned iForm, Slot iSlot) {
    static int outside = 0;
    switch (iForm % 7) {
      case 0:
      case 1:
        return cursors_[iForm % 7];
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
            iForm % 7 == 5 ? current_ : (current_ + 1) % static_cast<int>(tables_.size());
        const TableModel& m = *tables_[table].model_;
        if (m.Buckets() == 0) return Cursor();
        const Slot s{static_cast<int>(iSlot.bucket_ % m.Buckets()), iSlot.index_ % m.Chains()};
        return Cursor{AddressOf(table, s), table, s};
      }
    }
  }

  void LocateNext() {
    op_ = "LocateNextForHisto";
    const unsigned form = in_.Byte();
    const unsigned bucket = in_.Byte(), low = in_.Byte(), high = in_.Byte();
    const Slot any{static_cast<int>(bucket), static_cast<int>(low | high << 8)};
    const Cursor given = GivenCursor(form, any);
    const bool ours = given.address_ && given.table_ == current_;
    std::optional<Slot> slot = ours ? given.slot_ : std::nullopt;
    int object = kNoObject;
    HRESULT wanted = E_INVALIDARG;
    const Effects effects = Predict([&](Effects& e) {
      if (ours) wanted = Model().LocateNextForHisto(slot, object, e);
    });
    void* address = given.address_;
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&step_);
    ExpectStatus(ArmedHanding(found, [&] { return Tos().LocateNextForHisto(address, found); }),
                 wanted);
    if (ours) {
      ExpectCursor(address, slot);
    } else {
      Expect(address == given.address_, [&] { return std::string("refused cursor was changed"); });
    }
    CheckEffects(effects);
    ExpectHandedOut(found, object);
    if (form % 7 < 2 && ours) cursors_[form % 7] = Cursor{address, current_, slot};
    whole_ = !effects.removals_.empty();
  }

  void GetObjectFromHisto() {
    op_ = "GetObjectFromHistoUUid";
    const _SEQUENCE_octet histo = in_.Key();
    const unsigned form = in_.Byte();
    const int product = (form & 7) < kTreeNodes ? static_cast<int>(form & 7) : kNoObject;
    const int mode = static_cast<int>((form >> 3) % 3);
    int object = kNoObject;
    HRESULT wanted = S_OK;
    const Effects effects = Predict([&](Effects& e) {
      wanted = Model().GetObjectFromHistoUUid(histo, product, mode, object, e);
    });
    QELBaseUnknown* found = reinterpret_cast<QELBaseUnknown*>(&step_);
    QELIProduct* given = product == kNoObject ? nullptr : tree_[product].AsProduct();
    ExpectStatus(
        ArmedHanding(found,
                     [&] { return Tos().GetObjectFromHistoUUid(histo, given, found, mode); }),
        wanted);
    CheckEffects(effects);
    ExpectHandedOut(found, object);
    touched_ = {histo};
    whole_ = !effects.removals_.empty();
  }

  void CleanDico() {
    op_ = "CleanDico";
    const Effects effects = Predict([&](Effects& e) { Model().CleanDico(e); });
    Armed([&] {
      Tos().CleanDico();
      return 0;
    });
    CheckEffects(effects);
    whole_ = true;
  }

  void PurgeContainer() {
    op_ = "RemoveAllContainedObjects";
    const int form = static_cast<int>(in_.Byte() % 3) - 1;
    HRESULT wanted = S_OK;
    const QELIContainer_var container(form < 0 ? nullptr : containers_[form].Unknown());
    const Effects effects =
        Predict([&](Effects& e) { wanted = Model().RemoveAllContainedObjects(form, e); });
    ExpectStatus(Armed([&] { return Tos().RemoveAllContainedObjects(container); }), wanted);
    CheckEffects(effects);
    whole_ = true;
  }

  void KillOrRevive() {
    op_ = "Kill/Revive";
    const int i = static_cast<int>(in_.Byte() % kObjects);
    FakeObject& o = *objects_[i];
    if (o.IsDead()) {
      o.Revive();
    } else {
      o.Kill();
    }
    world_.objects_[i].dead_ = o.IsDead();
  }

  void Dump() {
    op_ = "Dump";
    const unsigned form = in_.Byte();
    const bool active = form & 1, full = form & 2, xth = form & 4, null = (form & 0x38) == 0x38;
    const int mode = static_cast<int>((form >> 6) % 3);
    QELTraceControl::SetActive(kDumpTrace, active ? 1 : 0);
    QELPDMTrace::SetRunningXTH(xth ? 1 : 0);
    QELPDMTrace trace(kDumpTrace);
    ClearCaptures();
    const bool masked = mode != 1 && xth && !full;
    const std::string wanted = active && !null ? Model().Dump(masked) : "";
    // Each live record's object is asked its name, in the table's scan order.
    Effects named;
    if (active && !null)
      for (const auto& e : Model().Entries()) world_.NameCalls(e.second._Object, named);
    TextSink dumped(kDumpTrace);
    Armed([&] {
      QELPDMTOSDumpTable(Tos(), null ? nullptr : &trace, full ? 1 : 0, mode);
      return 0;
    });
    Expect(dumped.Text() == wanted,
           [&] { return std::string("dump\n" + dumped.Text() + "model says\n" + wanted); });
    CheckEffects(named);
    // The same text line by line, whatever the trace's state: every object
    // asked its name again.
    Effects listed;
    for (const auto& e : Model().Entries()) world_.NameCalls(e.second._Object, listed);
    std::vector<std::string> lines;
    QELPDMTOSDumpTableLines(Tos(), full ? 1 : 0, mode, CollectLines, &lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    Expect(text == Model().Dump(masked), [&] {
      return std::string("dump lines\n" + text + "model says\n" + Model().Dump(masked));
    });
    QELPDMTrace::SetRunningXTH(0);
    CheckEffects(listed);
  }

  void ToggleCustomer() {
    op_ = "customer trace";
    world_.customerTraceOn_ = !world_.customerTraceOn_;
    QELTraceControl::SetActive(kCustomerTrace, world_.customerTraceOn_ ? 1 : 0);
  }

  // Fills the last bucket and one record more, so the table adds a bucket:
  // once per input, and at 10000 chains only behind a second, exact byte.
  void BulkFill() {
    op_ = "bulk fill";
    const bool large = Model().Chains() > 16;
    if (filled_ || (large && in_.Byte() != kBulkFillByte)) return;
    filled_ = true;
    if (large) filledAt_ = step_;
    const int target = std::max(Model().Buckets(), 1) + 1;
    for (std::uint32_t i = 0; Model().Buckets() < target; ++i) {
      const _SEQUENCE_octet key = Uuid(100000 + i);
      Effects effects;
      const HRESULT wanted = Model().Append(key, Pool()[kU3], 0, "ArvexGCO", effects);
      ExpectStatus(Tos().Append(key, Pool()[kU3], objects_[0]->Unknown(), "ArvexGCO"), wanted);
    }
    ClearCaptures();
    whole_ = true;
  }

  void Extract() {
    op_ = "ExtractUuidInLS";
    const _SEQUENCE_octet key = in_.Key();
    const Reduction wanted = Reduce(key);
    ClearCaptures();
    _SEQUENCE_octet reduced = Octets({1, 2, 3});
    ExpectStatus(Armed([&] { return QELPDMTOSManager::ExtractUuidInLS(key, reduced); }),
                 wanted.status_);
    Expect(reduced == wanted.reduced_, [&] { return std::string("reduced to " + Hex(reduced)); });
    Effects effects;
    if (wanted.line_) effects.base_ = wanted.line_;
    CheckEffects(effects);
  }

  // Arms one fault for the next call: the Nth framework copy throws, the Nth
  // QueryInterface, AddRef, Release or IsTOSManaged of an object throws, or
  // the Nth nothrow allocation fails. A counted call's fault takes effect
  // before it throws or not; the bits of the form above the object's choice
  // say which call and which way (none: a QueryInterface that throws before
  // it answers, as older inputs meant).
  void ArmFault() {
    op_ = "arm a fault";
    const unsigned form = in_.Byte();
    nth_ = static_cast<int>(in_.Byte() % 12) + 1;
    faultObject_ = static_cast<int>((form >> 2) % kObjects);
    const unsigned counted = (form >> 2) / kObjects;
    static const Counted kCounted[] = {Counted::kQueryInterface, Counted::kAddRef,
                                       Counted::kRelease};
    counted_ = kCounted[counted % 3];
    tookEffect_ = (counted / 3) % 2 == 1;
    static const Fault kFaults[] = {Fault::kCopy, Fault::kQuery, Fault::kTOSManaged,
                                    Fault::kAllocation};
    armed_ = kFaults[form % 4];
    if (armed_ == Fault::kAllocation) nth_ = nth_ % 3 + 1;
    // A call makes few AddRef and Release calls on one object.
    if (armed_ == Fault::kQuery && counted_ != Counted::kQueryInterface) nth_ = nth_ % 2 + 1;
  }

  std::string CountedFault() const {
    static const char* const kNames[] = {"QueryInterface", "AddRef", "Release"};
    return std::string(kNames[static_cast<int>(counted_)]) +
           (tookEffect_ ? " fault (after taking effect) in " : " fault in ");
  }

  void IntegrityOfOne() {
    op_ = "CheckRecordIntegrity";
    if (Model().Buckets() == 0) {
      Inspector::CheckRecordIntegrity(Tos(), nullptr);
      return CheckEffects(Effects());
    }
    const Slot s{static_cast<int>(in_.Byte() % Model().Buckets()),
                 static_cast<int>(in_.Byte() % Model().Chains())};
    const std::optional<std::vector<std::string>> wanted = Model().Integrity(s);
    ClearCaptures();
    Record* record = AddressOf(current_, s);
    Armed([&] {
      Inspector::CheckRecordIntegrity(Tos(), record);
      return 0;
    });
    if (!wanted) return ClearCaptures();
    Effects effects;
    effects.log_ = *wanted;
    CheckEffects(effects);
  }

  void IntegrityOfAll() {
    op_ = "CheckRecordIntegrity of every record";
    ClearCaptures();
    Expect(Armed([&] { return Inspector::CheckAllRecords(Tos()); }) ==
               static_cast<long long>(Model().Entries().size()),
           [&] { return std::string("records checked differ from the model's"); });
    CheckEffects(Effects());
    char message[] = "fuzz assertion";
    Inspector::TOSAssert(Tos(), message, nullptr);
    Effects asserted;
    asserted.log_ = {message};
    CheckEffects(asserted);
  }

  // ---- Private operations and the record's own, through the inspector ------

  // A live entry of the current table chosen by the input, or null.
  const TableModel::Entry* AnyEntry() {
    const unsigned pick = in_.Byte();
    const auto& entries = Model().Entries();
    if (entries.empty()) return nullptr;
    auto it = entries.begin();
    std::advance(it, pick % entries.size());
    return &it->second;
  }

  // A record given a new object and keys; with the top bit of the object's
  // octet, the UUID key of another record (or its own), so that two records
  // share a reduced key, which no public operation can make.
  void UpdateRecord() {
    op_ = "UpdateRecord";
    const TableModel::Entry* e = AnyEntry();
    const unsigned which = in_.Byte();
    const TableModel::Entry* other = (which & 0x80) ? AnyEntry() : nullptr;
    const _SEQUENCE_octet key = other ? KeyOctets(other->key_) : in_.Key();
    const _SEQUENCE_octet histo = in_.Key();
    if (!e) return;
    const std::string old = e->key_;
    const _SEQUENCE_octet oldHisto = e->histo_;
    Record* record = AddressOf(current_, e->slot_);
    Effects effects;
    if (!Model().UpdateRecord(e->slot_, IndexOf(which), key, histo, effects)) return;
    if (key != Inspector::Uuid(*record)) rekeyed_ = &Tos();
    ClearCaptures();
    Inspector::UpdateRecord(Tos(), record, ObjectOf(which), key, histo);
    CheckEffects(effects);
    touched_ = {KeyOctets(old), oldHisto, key, histo};
  }

  void LinkRecord() {
    op_ = "private registration";
    const _SEQUENCE_octet key = in_.Key(), histo = in_.Key();
    const unsigned which = in_.Byte();
    const char* type = TypeName(in_.Byte());
    Effects effects;
    const std::optional<Slot> slot = Model().LinkRecord(key, histo, IndexOf(which), type, effects);
    if (!slot) return;
    ClearCaptures();
    Record* record = nullptr;
    ExpectStatus(Inspector::GetNextFreeRecord(Tos(), record), S_OK);
    Expect(record == AddressOf(current_, *slot),
           [&] { return std::string("free record is not the model's"); });
    ExpectStatus(Inspector::Init(*record, key, histo, ObjectOf(which), type), S_OK);
    Inspector::Append(Tos(), record);
    CheckEffects(effects);
    touched_ = {key, histo};
  }

  void UnlinkRecord() {
    op_ = "private removal";
    const TableModel::Entry* e = AnyEntry();
    if (!e) return NullRecords();
    touched_ = {KeyOctets(e->key_), e->histo_};
    Record* record = AddressOf(current_, e->slot_);
    const Effects effects =
        Predict([&](Effects& oEffects) { Model().UnlinkRecord(e->slot_, oEffects); });
    Armed([&] {
      Inspector::Remove(Tos(), record);
      return 0;
    });
    Expect(record == nullptr, [&] { return std::string("removed record pointer not cleared"); });
    CheckEffects(effects);
  }

  // The private operations given no record change nothing.
  void NullRecords() {
    op_ = "private operations on no record";
    ClearCaptures();
    Record* none = nullptr;
    Inspector::Append(Tos(), none);
    Inspector::Remove(Tos(), none);
    Inspector::UpdateRecord(Tos(), none, objects_[0]->Unknown(), Pool()[0], Pool()[0]);
    Expect(Inspector::AddRecordToFreeList(Tos(), none) == E_INVALIDARG,
           [&] { return std::string("no record was put on the free list"); });
    CheckEffects(Effects());
    whole_ = true;
  }

  // Copies of live records out of the table: construction, assignment (to
  // itself, over a record holding another object), the type code, and
  // destruction, each giving references back as it should.
  void CopyRecords() {
    op_ = "record copies";
    const TableModel::Entry* a = AnyEntry();
    const TableModel::Entry* b = AnyEntry();
    const unsigned type = in_.Byte();
    if (!a || !b) return;
    const Record& ra = *AddressOf(current_, a->slot_);
    const Record& rb = *AddressOf(current_, b->slot_);
    const int objectA = a->_Object, objectB = b->_Object;
    ClearCaptures();
    {
      std::optional<Record> copy;
      Armed([&] { return &copy.emplace(ra); });
      Expect(copy->GetObject() == ra.GetObject() && Inspector::Uuid(*copy) == Inspector::Uuid(ra) &&
                 Inspector::HistoUuid(*copy) == Inspector::HistoUuid(ra) &&
                 copy->GetNextInUuidCell() == ra.GetNextInUuidCell() &&
                 objects_[objectA]->RefCount() == Expected(objectA) + 1,
             [&] { return std::string("a copied record differs from its original"); });
    }
    Record target;
    Armed([&] { return &(target = ra); });
    const Record& alias = target;  // an assignment to itself
    Armed([&] { return &(target = alias); });
    Armed([&] { return &(target = rb); });
    Expect(target.GetObject() == rb.GetObject() &&
               objects_[objectB]->RefCount() == Expected(objectB) + 1 &&
               (objectA == objectB || objects_[objectA]->RefCount() == Expected(objectA)),
           [&] { return std::string("an assigned record holds the wrong references"); });
    // The copy's reference taken and given back, the target's taken, kept
    // through the self-assignment, then B's taken before A's goes.
    Effects copies;
    for (const char* call : {"AddRef", "Release", "AddRef", "AddRef", "Release"})
      copies.Call(objectA, call);
    if (objectA != objectB) {
      copies.calls_[objectA].erase(copies.calls_[objectA].begin() + 3);
      copies.Call(objectB, "AddRef");
    }
    CheckCalls(copies);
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
    op_ = "integrity check of a skewed key";
    const TableModel::Entry* e = AnyEntry();
    const unsigned form = in_.Byte();
    if (!e) return;
    const bool history = form & 1;
    Record& r = *AddressOf(current_, e->slot_);
    _SEQUENCE_octet& stored = history ? Inspector::MutableHistoUuid(r) : Inspector::MutableUuid(r);
    const _SEQUENCE_octet kept = stored;
    _SEQUENCE_octet skewed = kept;
    const std::uint32_t at = history && skewed.length() > 16 ? 4 : 0;
    skewed[at] = static_cast<unsigned char>(skewed[at] + 1 + (form >> 1) % 3);
    if (history && Reduce(skewed).status_ < 0) return;
    const auto [newer, older] = Model().Neighbours(*e, history);
    stored = skewed;
    for (const TableModel::Entry* x : {newer, e, older}) {
      if (!x) continue;
      Effects wanted;
      wanted.log_ = Model().SkewedIntegrity(x->slot_, e->slot_, history, skewed);
      ClearCaptures();
      Inspector::CheckRecordIntegrity(Tos(), AddressOf(current_, x->slot_));
      CheckEffects(wanted);
    }
    stored = kept;
  }

  // ---- The diagnostics, damaged tables and the indexes' own paths ------------

  // One of the operations below, by the next octet.
  void Diagnose() {
    static const Operation kDiagnostics[] = {
        &Session::Statistics,   &Session::Version,        &Session::SilentCheck,
        &Session::DamagedTable, &Session::DamagedIndexes, &Session::Unsettle,
        &Session::BucketAdded,  &Session::ArmDeepFault,   &Session::Fill,
        &Session::NewTableOf,   &Session::PrivateLookups, &Session::RecordEdges,
        &Session::DumpLinesCut, &Session::ForeignBehind,
    };
    (this->*kDiagnostics[in_.Byte() % (sizeof kDiagnostics / sizeof kDiagnostics[0])])();
  }

  // The statistics of a sound table, every figure the model can tell; under a
  // failing allocation, E_OUTOFMEMORY and all zeros.
  void Statistics() {
    op_ = "QELPDMTOSGetTableStatistics";
    QELPDMTOSTableStatistics got;
    std::memset(&got, 0x5a, sizeof got);
    ClearCaptures();
    const HRESULT hr = Armed([&] { return QELPDMTOSGetTableStatistics(Tos(), got); });
    CheckEffects(Effects());
    if (hr == E_OUTOFMEMORY && running_ && armed_ == Fault::kAllocation) {
      const QELPDMTOSTableStatistics zero = QELPDMTOSTableStatistics();
      Expect(SameFigures(got, zero, true),
             [&] { return std::string("statistics not all zeros after E_OUTOFMEMORY"); });
      return;
    }
    ExpectStatus(hr, S_OK);
    const TableModel& m = Model();
    QELPDMTOSTableStatistics wanted = QELPDMTOSTableStatistics();
    wanted.buckets_ = m.Buckets();
    wanted.capacity_ = static_cast<long long>(m.Buckets()) * m.Chains();
    wanted.live_ = static_cast<long long>(m.Entries().size());
    wanted.free_ = wanted.capacity_ - wanted.live_;
    wanted.freeListed_ = wanted.free_;
    std::vector<long long> uuid(m.Chains()), history(m.Chains());
    std::map<std::string, std::pair<long long, int>> groups;  // size, history chain
    for (const auto& e : m.Entries()) {
      ++uuid[ChainOf(KeyOctets(e.second.key_), m.Chains())];
      const int h = ChainOf(Reduce(e.second.histo_).reduced_, m.Chains());
      ++history[h];
      const _SEQUENCE_octet& k = e.second.histo_;
      auto& g = groups[std::string(reinterpret_cast<const char*>(k.data()), k.length())];
      ++g.first;
      g.second = h;
    }
    Shape(uuid, wanted.uuid_);
    Shape(history, wanted.history_);
    wanted.groups_ = static_cast<long long>(groups.size());
    for (const auto& g : groups) {
      wanted.largestGroup_ = std::max(wanted.largestGroup_, g.second.first);
      wanted.walkVisits_ += history[g.second.second];
    }
    Expect(SameFigures(got, wanted, false), [&] {
      return "statistics differ from the model's: buckets " + std::to_string(got.buckets_) +
             " live " + std::to_string(got.live_) + " free listed " +
             std::to_string(got.freeListed_) + " groups " + std::to_string(got.groups_) +
             " largest " + std::to_string(got.largestGroup_) + " visits " +
             std::to_string(got.walkVisits_) + " UUID used " + std::to_string(got.uuid_.used_) +
             " max " + std::to_string(got.uuid_.maxLength_) + " history used " +
             std::to_string(got.history_.used_) + " max " + std::to_string(got.history_.maxLength_);
    });
    // The largest group's key: one of the largest groups' (which is met first
    // depends on the order of the chains' own walk).
    const std::string key(
        reinterpret_cast<const char*>(got.largestGroupKey_),
        std::min(got.largestGroupKeyLength_, QELPDMTOSTableStatistics::kKeyCapacity));
    bool found = groups.empty() && got.largestGroupKeyLength_ == 0;
    for (const auto& g : groups)
      found = found || (g.second.first == wanted.largestGroup_ &&
                        g.first.size() == got.largestGroupKeyLength_ &&
                        g.first.compare(0, key.size(), key) == 0);
    Expect(found, [&] { return std::string("the largest group's key is no largest group's"); });
  }

  static int Bin(long long iLength) {
    if (iLength <= 1) return static_cast<int>(iLength);
    int log = 0;
    while ((1LL << log) < iLength) ++log;
    return 1 + log;
  }

  static void Shape(std::vector<long long> iLengths, QELPDMTOSChainStatistics& oShape) {
    oShape.chains_ = static_cast<long long>(iLengths.size());
    for (long long l : iLengths) {
      oShape.used_ += l > 0;
      oShape.records_ += l;
      oShape.sumOfPositions_ += l * (l + 1) / 2;
      const int bin = std::min(Bin(l), QELPDMTOSChainStatistics::kLengthBins - 1);
      oShape.lengthBins_ = std::max(oShape.lengthBins_, bin + 1);
      ++oShape.lengthHistogram_[bin];
    }
    std::sort(iLengths.begin(), iLengths.end());
    oShape.minLength_ = iLengths.front();
    oShape.maxLength_ = iLengths.back();
    oShape.medianLength_ = iLengths[(iLengths.size() - 1) / 2];
  }

  static bool SameShape(const QELPDMTOSChainStatistics& iA, const QELPDMTOSChainStatistics& iB) {
    return iA.chains_ == iB.chains_ && iA.used_ == iB.used_ && iA.records_ == iB.records_ &&
           iA.minLength_ == iB.minLength_ && iA.medianLength_ == iB.medianLength_ &&
           iA.maxLength_ == iB.maxLength_ && iA.sumOfPositions_ == iB.sumOfPositions_ &&
           iA.lengthBins_ == iB.lengthBins_ && iA.cutShort_ == iB.cutShort_ &&
           std::equal(iA.lengthHistogram_, iA.lengthHistogram_ + iA.lengthBins_,
                      iB.lengthHistogram_);
  }

  // Every figure (iKey: and the largest group's key octets as well).
  static bool SameFigures(const QELPDMTOSTableStatistics& iA, const QELPDMTOSTableStatistics& iB,
                          bool iKey) {
    return iA.buckets_ == iB.buckets_ && iA.capacity_ == iB.capacity_ && iA.live_ == iB.live_ &&
           iA.free_ == iB.free_ && iA.freeListed_ == iB.freeListed_ &&
           iA.freeListCutShort_ == iB.freeListCutShort_ && SameShape(iA.uuid_, iB.uuid_) &&
           SameShape(iA.history_, iB.history_) && iA.groups_ == iB.groups_ &&
           iA.largestGroup_ == iB.largestGroup_ && iA.walkVisits_ == iB.walkVisits_ &&
           (!iKey || (iA.largestGroupKeyLength_ == iB.largestGroupKeyLength_ &&
                      std::equal(iA.largestGroupKey_,
                                 iA.largestGroupKey_ + QELPDMTOSTableStatistics::kKeyCapacity,
                                 iB.largestGroupKey_)));
  }

  void Version() {
    op_ = "QELPDMTOSGetVersion";
    const unsigned form = in_.Byte();
    int major = -1, minor = -1, patch = -1;
    const char* version =
        QELPDMTOSGetVersion((form & 1) ? &major : nullptr, (form & 2) ? &minor : nullptr,
                            (form & 4) ? &patch : nullptr);
    Expect(version && std::strcmp(version, QELPDMTOS_VERSION_STRING) == 0 &&
               major == ((form & 1) ? QELPDMTOS_VERSION_MAJOR : -1) &&
               minor == ((form & 2) ? QELPDMTOS_VERSION_MINOR : -1) &&
               patch == ((form & 4) ? QELPDMTOS_VERSION_PATCH : -1),
           [&] { return std::string("version ") + (version ? version : "(null)"); });
  }

  // The checker with no sink counts the shared keys alone; the dump with no
  // sink does nothing at all.
  void SilentCheck() {
    op_ = "QELPDMTOSCheckTable without a sink";
    ClearCaptures();
    const int count = QELPDMTOSCheckTable(Tos(), nullptr, nullptr);
    Expect(count == static_cast<int>(Model().SharedKeyLines().size()),
           [&] { return "the checker counts " + std::to_string(count) + " findings"; });
    QELPDMTOSDumpTableLines(Tos(), 1, 0, nullptr, nullptr);
    CheckEffects(Effects());
  }

  // What reads a damaged table: the checker (at least one finding, each its
  // own line), the statistics and, where the free list allows, the dump.
  void CheckDamaged(const Damage& iDamage, unsigned iForm) {
    std::vector<std::string> lines;
    const bool sink = !(iForm & 1);
    // A failing allocation cuts a long finding short.
    const bool cut = !running_ && (iForm & 4);
    ClearCaptures();
    if (cut)
      TestAllocator::Arm(1 + (iForm >> 3) % 3, iForm & 0x40,
                         TestAllocator::kNothrow | TestAllocator::kNothrowArray);
    const int count =
        Armed([&] { return QELPDMTOSCheckTable(Tos(), sink ? CollectLines : nullptr, &lines); });
    TestAllocator::Disarm();
    // The per-step check of a few chains (numbers past the chains ignored)
    // keeps to the table as safely, whatever it finds.
    const int chains = Inspector::HashSize(Tos());
    std::vector<std::string> some;
    qelpdmtos::CheckChains(Tos(), {-1, 0, static_cast<int>(iForm % 16), chains},
                           {chains, static_cast<int>(iForm >> 4), -2}, CollectLines, &some);
    Expect(count > 0, [&] { return std::string("the checker found nothing in a damaged table"); });
    if (sink) {
      Expect(count == static_cast<int>(lines.size()), [&] {
        return "the checker counts " + std::to_string(count) + " for " +
               std::to_string(lines.size()) + " lines";
      });
      const bool indexes = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("acceleration: ", 0) == 0;
      });
      // Damage of the indexes shows as theirs; the table's own may too, when
      // its chains stay sound.
      Expect(indexes || !iDamage.indexes_,
             [&] { return "the checker's findings: " + Joined(lines); });
      // The damage's own finding, at its place (a cut line may end before it).
      const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(iDamage.expect_) != std::string::npos;
      });
      Expect(cut || named, [&] {
        return "the checker's findings lack \"" + iDamage.expect_ + "\": " + Joined(lines);
      });
    }
    if (iDamage.statistics_) {
      QELPDMTOSTableStatistics s;
      const HRESULT hr = Armed([&] { return QELPDMTOSGetTableStatistics(Tos(), s); });
      Expect(hr == S_OK || (hr == E_OUTOFMEMORY && running_ && armed_ == Fault::kAllocation),
             [&] { return "statistics of a damaged table: " + Status(hr); });
    }
    if (iDamage.dump_ && (iForm & 2)) {
      ClearCaptures();
      std::vector<std::string> dumped;
      QELPDMTOSDumpTableLines(Tos(), 1, 1, CollectLines, &dumped);
      const std::vector<std::string>& log = log_.Entries();
      const bool off =
          std::find(log.begin(), log.end(), "Empty record count discrepency") != log.end();
      Expect(off == iDamage.freeListOff_,
             [&] { return "the dump of a damaged table logs " + Joined(log); });
    }
    ClearCaptures();
  }

  // A damage made by iDamage (iKinds kinds), met by the readers of a damaged
  // table, then iAfter (while the damage lasts), then undone: the table is
  // again what the model says.
  template <class After>
  void DamageCheckUndo(const char* iOperation, DamageMaker iDamage, unsigned iKinds, After iAfter) {
    disturbed_ = true;
    op_ = iOperation;
    const unsigned kind = in_.Byte(), form = in_.Byte();
    Undo undo;
    const Damage damage = iDamage(Tos(), kind, in_, undo);
    if (!damage.done_) return;
    op_ += " (kind " + std::to_string(kind % iKinds) + ")";
    CheckDamaged(damage, form);
    iAfter();
    undo.Run();
    ClearCaptures();
    CheckWhole(tables_[current_]);
  }

  void DamagedTable() {
    DamageCheckUndo("checks of a damaged table", &DamageTable, 13, [this] {
      if (Inspector::HashSize(Tos()) >= 1) return;
      // No bucket of no records; every key hashes to the first chain.
      ExpectStatus(Inspector::AddBucket(Tos()), E_OUTOFMEMORY);
      Effects logged;
      logged.log_ = {"Null Length  Alloc in Bucket"};
      CheckEffects(logged);
      Expect(Inspector::HashFunction(Tos(), Pool()[0]) == 0,
             [&] { return std::string("a key hashed past the chains"); });
    });
  }

  void DamagedIndexes() {
    DamageCheckUndo("checks of damaged indexes", &DamageIndexes, 8, [] {});
  }

  // The indexes no longer describe the table: every answer is the chains'
  // (the steps that follow compare them), and the indexes are built again.
  void Unsettle() {
    disturbed_ = true;
    op_ = "indexes unsettled";
    UnsettleIndexes(Tos(), in_.Byte());
  }

  // A bucket added by the private call while the table is damaged: the
  // indexes built again (they are unsettled first) meet a chain that never
  // ends, a chain that leads out of the buckets, a walk back cut short, or a
  // bucket of no records, and do without what they cannot build; the damage
  // is then taken out.
  void BucketAdded() {
    disturbed_ = true;
    op_ = "bucket added to a damaged table";
    const unsigned form = in_.Byte(), pick = in_.Byte();
    if (!Model().FreeListEmpty()) return;
    const bool history = form & 1;
    Record foreign;  // outlives the damage that links to it
    Undo undo;
    bool distrust = false;  // indexes built from a cut walk: not to be used
    UnsettleIndexes(Tos(), form >> 5);
    // Unsettled, the indexes are built again from the list and the chains.
    const IndexState before = Inspector::IndexStateOf(Tos());
    ReplayFault fault = ReplayFault::kNone;
    const bool foreignTo = form & 0x10;
    switch ((form >> 1) % 4) {
      case 0:
        if (LeadChainTo(Tos(), history, pick, foreignTo ? &foreign : nullptr, undo))
          fault = history ? (foreignTo ? ReplayFault::kGroupForeign : ReplayFault::kGroupCycle)
                          : (foreignTo ? ReplayFault::kUuidForeign : ReplayFault::kUuidCycle);
        break;
      case 1:
        distrust = CutPrevious(Tos(), history, pick, undo);
        break;
      case 2:
        if (QELPDMTOSBucket* b = Inspector::FirstBucket(Tos())) {
          if (form & 0x10) {
            undo.Set(b->_Records, nullptr);
          } else {
            undo.Set(b->_Size, static_cast<std::int16_t>(0));
          }
          fault = ReplayFault::kBadBucket;
        }
        break;
      default:
        break;
    }
    ClearCaptures();
    ExpectStatus(Inspector::AddBucket(Tos()), S_OK);
    Model().NoteBucketMade();
    if (!distrust) {
      // What the rebuild kept, or dropped for what it met.
      std::uint64_t records = 0;
      for (const QELPDMTOSBucket* b = Inspector::FirstBucket(Tos()); b; b = b->_Next)
        records += static_cast<std::uint64_t>(std::max<int>(b->_Size, 0));
      IndexState wanted = before;
      ShadowBucketAdded(wanted, static_cast<std::uint32_t>(Inspector::BucketCount(Tos())), records,
                        KeysRepeat(tables_[current_]), fault);
      const IndexState got = Inspector::IndexStateOf(Tos());
      // A UUID replay cut short noted repeated keys only among what it met.
      if (fault == ReplayFault::kUuidCycle || fault == ReplayFault::kUuidForeign)
        wanted.uuidDuplicates_ = got.uuidDuplicates_;
      Expect(got == wanted, [&] {
        return "indexes: " + tablefuzz::Describe(got) + "; rebuilt from the damaged table, " +
               tablefuzz::Describe(wanted);
      });
    }
    undo.Run();
    if (distrust) UnsettleIndexes(Tos(), 1);
    CheckEffects(Effects());
    CheckWhole(tables_[current_]);
  }

  // Arms a nothrow allocation failure for the next call, further in than
  // ArmFault reaches (the indexes' arrays, the statistics' room), once or for
  // good.
  void ArmDeepFault() {
    op_ = "arm a deep allocation fault";
    armed_ = Fault::kAllocation;
    nth_ = static_cast<int>(in_.Byte() % 24) + 1;
    everyAfter_ = in_.Byte() & 1;
  }

  // Many records at once into a table of few chains: many buckets, long
  // chains and history groups of several records.
  void Fill() {
    op_ = "fill";
    const unsigned count = in_.Byte(), groups = in_.Byte();
    if (Model().Chains() > 16 || Model().Entries().size() > 300) return;
    for (unsigned i = 0; i < 1 + count % 48; ++i) {
      const _SEQUENCE_octet key = Uuid(300000 + fills_++);
      // Bare history keys, or composite names around one (reducing to it: no
      // second component) of the same length, beginning and end, differing
      // inside: groups of one chain that only their whole keys tell apart.
      const _SEQUENCE_octet group = Uuid(400000 + i % (1 + groups % 5));
      const _SEQUENCE_octet histo =
          (groups & 0x80)
              ? Composite(group, {}, Text(std::string(1, static_cast<char>('a' + i % 3))),
                          Text("the same tail"))
              : group;
      const int object = static_cast<int>((groups + i) % kObjects);
      Effects effects;
      const HRESULT wanted = Model().Append(key, histo, object, "ArvexGCO", effects);
      ExpectStatus(Tos().Append(key, histo, objects_[object]->Unknown(), "ArvexGCO"), wanted);
    }
    ClearCaptures();
    whole_ = true;
  }

  // A table whose indexes are built from 1 to 3 buckets on, or by itself.
  void NewTableOf() {
    op_ = "new table of its own indexes";
    const int chains = ChainCount(in_.Byte());
    const int from = static_cast<int>(in_.Byte() % 4);
    if (static_cast<int>(tables_.size()) < kMaxTables) MakeTable(chains, from);
  }

  // The private lookups: by a UUID key as a sequence, against the model; by
  // a history key from a record, the record's own key or a copy alike; and the
  // indexes' own figures.
  void PrivateLookups() {
    op_ = "private lookups";
    const _SEQUENCE_octet key = in_.Key();
    const TableModel::Entry* e = AnyEntry();
    const Reduction reduced = Reduce(key);
    ClearCaptures();
    if (reduced.status_ >= 0) {
      const TableModel::Entry* found = Model().Find(KeyText(reduced.reduced_));
      Record* wanted = found ? AddressOf(current_, found->slot_) : nullptr;
      Record* got = Inspector::RetrieveRecordByUuid(Tos(), reduced.reduced_);
      Expect(got == wanted, [&] { return std::string("the private lookup found another record"); });
      // Unreduced, the key finds what it is the reduced key of, or nothing.
      Expect(Inspector::RetrieveRecordByUuid(Tos(), key) ==
                 (key == reduced.reduced_ ? wanted : nullptr),
             [&] { return std::string("the private lookup of an unreduced key found a record"); });
    } else {
      Expect(!Inspector::RetrieveRecordByUuid(Tos(), key),
             [&] { return std::string("the private lookup of a rejected key found a record"); });
    }
    if (e) {
      Record* from = AddressOf(current_, e->slot_);
      const _SEQUENCE_octet copy = e->histo_;
      Record* own = Inspector::RetrieveRecordByHistoUuid(Tos(), Inspector::HistoUuid(*from), from);
      Record* other = Inspector::RetrieveRecordByHistoUuid(Tos(), copy, from);
      Expect(own == other && (!own || Inspector::HistoUuid(*own) == copy),
             [&] { return std::string("history lookups from a record differ"); });
      Record* first = Inspector::RetrieveRecordByHistoUuid(Tos(), copy, nullptr);
      Expect(first && Inspector::HistoUuid(*first) == copy,
             [&] { return std::string("no record found for a live record's history key"); });
    }
    // From a record of no bucket, with its own key: nothing further.
    Record foreign;
    ExpectStatus(Inspector::Init(foreign, Pool()[0], e ? e->histo_ : Pool()[0],
                                 objects_[0]->Unknown(), "ArvexGCO"),
                 S_OK);
    Expect(!Inspector::RetrieveRecordByHistoUuid(Tos(), Inspector::HistoUuid(foreign), &foreign),
           [&] { return std::string("a walk from a record of no bucket found one"); });
    Expect(!Inspector::IndexStatistics(Tos()).empty() && Inspector::IndexBlocks(Tos()) >= 0,
           [&] { return std::string("no index statistics"); });
    ClearCaptures();
  }

  // The record's edges: no object refused, a free record copied and
  // assigned (no reference to take), validation of no object refused.
  void RecordEdges() {
    op_ = "record edges";
    const unsigned form = in_.Byte();
    ClearCaptures();
    Record scratch;
    ExpectStatus(Inspector::Init(scratch, Pool()[0], Pool()[0], nullptr, "ArvexGCO"), E_INVALIDARG);
    if (const Record* free = Inspector::FirstFreeRecord(Tos())) {
      const Record copy(*free);
      Record target;
      target = *free;
      Expect(!copy.GetObject() && !target.GetObject(),
             [&] { return std::string("a copy of a free record holds an object"); });
    }
    QELIProduct* product = (form & 4) ? nullptr : tree_[form % kTreeNodes].AsProduct();
    ExpectStatus(Inspector::IsValidPointed(product, nullptr, static_cast<int>((form >> 3) % 3)),
                 E_INVALIDARG);
    CheckEffects(Effects());
  }

  // The dump line by line while allocations fail: as many lines as the dump
  // has; once no more room can be had, each line is its dump line's
  // beginning. (A single failure drops the piece of a line that did not fit,
  // and what follows it on that line comes after the cut.)
  void DumpLinesCut() {
    op_ = "dump lines under failing allocations";
    const unsigned form = in_.Byte();
    if (running_) return;
    std::vector<std::string> lines;
    ClearCaptures();
    const bool forGood = form & 4;
    TestAllocator::Arm(1 + form % 4, forGood,
                       TestAllocator::kNothrow | TestAllocator::kNothrowArray);
    QELPDMTOSDumpTableLines(Tos(), 1, 1, CollectLines, &lines);
    TestAllocator::Disarm();
    ClearCaptures();
    const std::string text = Model().Dump(false);
    std::vector<std::string> wanted;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      wanted.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    Expect(lines.size() == wanted.size(), [&] {
      return "the dump gave " + std::to_string(lines.size()) + " lines, model says " +
             std::to_string(wanted.size());
    });
    for (std::size_t i = 0; forGood && i < lines.size(); ++i)
      Expect(wanted[i].compare(0, lines[i].size(), lines[i]) == 0,
             [&] { return "dump line \"" + lines[i] + "\" is not its line's beginning"; });
  }

  // A record of no bucket linked by hand behind a chain's end, met by the
  // indexes as a record leaves a chain: they drop themselves and the chains
  // serve. Either a live record leaves its UUID chain while the index would
  // hand its entry to the foreign record, which repeats its key, or the
  // foreign record itself is removed (and taken back off the free list).
  void ForeignBehind() {
    disturbed_ = true;
    op_ = "record of no bucket behind a chain";
    const TableModel::Entry* e = AnyEntry();
    const unsigned form = in_.Byte();
    if (!e || !IndexesUsable(Tos())) return;
    Record* r = AddressOf(current_, e->slot_);
    Record foreign;
    Undo undo;
    ClearCaptures();
    if (form & 1) {
      // r must not end its chain: the free list takes its links.
      if (!r->GetNextInUuidCell() || !MayRepeat(Tos(), undo)) return;
      Inspector::MutableUuid(foreign) = Inspector::Uuid(*r);
      LinkBehind(*r, foreign, false, undo);
      touched_ = {KeyOctets(e->key_), e->histo_};
      Effects effects;
      Model().UnlinkRecord(e->slot_, effects);
      Inspector::Remove(Tos(), r);
      CheckEffects(effects);
    } else {
      Inspector::MutableUuid(foreign) = Pool()[0];
      Inspector::MutableHistoUuid(foreign) = Pool()[0];
      LinkBehind(*r, foreign, true, undo);
      Record* head = Inspector::FirstFreeRecord(Tos());
      Record* headPrev = head ? head->GetPrevInUuidCell() : nullptr;
      undo.Do([] {},
              [this, head, headPrev] {
                Inspector::SetFirstFreeRecord(Tos(), head);
                if (head) Inspector::SetPrevInUuidCell(*head, headPrev);
              });
      Record* leaving = &foreign;
      Inspector::Remove(Tos(), leaving);
      CheckEffects(Effects());
    }
    undo.Run();
    CheckWhole(tables_[current_]);
  }

  void NewTable() {
    op_ = "new table";
    const int chains = ChainCount(in_.Byte());
    if (static_cast<int>(tables_.size()) < kMaxTables) MakeTable(chains);
  }

  void DestroyTable() {
    op_ = "destroy table";
    if (tables_.size() > 1) DropTable(current_);
    current_ = 0;
  }

  Reader& in_;
  World world_;
  std::vector<std::unique_ptr<FakeObject>> objects_;
  FakeObject tree_[kTreeNodes] = {FakeObject("product 0"), FakeObject("product 1"),
                                  FakeObject("product 2"), FakeObject("product 3")};
  FakeObject containers_[2] = {FakeObject("container A"), FakeObject("container B")};
  SysLogCapture log_;
  TraceCapture traces_;
  unsigned counter_ = 0;
  std::vector<Table> tables_;  // destroyed before the objects
  int current_ = 0;
  Cursor cursors_[2];
  Fault armed_ = Fault::kNone;  // for the next step's table call
  int nth_ = 0;
  bool everyAfter_ = false;  // the Nth allocation fails, and every later one
  int faultObject_ = 0;
  Counted counted_ = Counted::kQueryInterface;  // the call a query fault meets
  bool tookEffect_ = false;
  std::uint32_t fills_ = 0;  // keys given by Fill so far
  bool running_ = false;     // the armed step is running
  bool cut_ = false;
  Effects predicted_;
  std::vector<_SEQUENCE_octet> touched_;
  bool whole_ = false;
  int step_ = 0;
  int filledAt_ = 0;  // the step of a bulk fill at 10000 chains
  bool filled_ = false;
  std::string op_ = "set-up";
  bool disturbed_ = false;                     // the step damaged or unsettled a table on purpose
  const QELPDMTOSManager* rekeyed_ = nullptr;  // the table whose UUID key the step changed
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  Reader input(iData, iSize);
  Session session(input);
  session.Execute();
  return 0;
}
