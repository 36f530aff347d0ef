// TableModel: the reference model of one table, for the fuzzer.
//
// It offers the manager's own operations over plain containers and predicts
// everything a call shows: the status, the object handed out, the record's
// place in the buckets (the free list is a stack, a new bucket is pushed in
// front of the list), the order of every chain, the customer-trace and
// base-trace text, the system-log messages, the adapter resets, the text of
// the dump, and the calls each test double receives (QueryInterface, AddRef,
// Release and the product, PDM and container operations), in order. It shares nothing with the
// table but the framework's composite-name codec; hashes and key reductions are written out here
// again from what the table is meant to do.
//
// The session objects are described by World: the fuzzer owns the real test
// objects and keeps the facts here in step with them (dead or alive, names,
// interfaces, the product structure used by product validation).
//
// Thread rules: one thread.
#ifndef TableModel_h
#define TableModel_h

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QELSequenceOctet.h"
#include "QELStatus.h"

namespace tablefuzz {

constexpr int kNoObject = -1;

// One product of the small product structure, or a product facet of a
// session object.
struct ProductFacts {
  bool offered_ = false;          // answers QELIProduct
  unsigned matches_ = 0;          // bit t: matches tree node t; bit kTreeNodes: a null product
  int parent_ = kNoObject;        // tree node, or none
  int alternate_ = kNoObject;     // tree node, or none (asked of the product validated against)
  int lookUp_ = kNoObject;        // tree node found by LookUpProduct, or none
  bool queryStateFails_ = false;  // QueryState answers a failure
};

struct ObjectFacts {
  bool dead_ = false;
  std::string name_;  // product-structure name
  bool publication_ = false, spec_ = false, pDMData_ = false;
  _SEQUENCE_octet identifier_;
  int managed_ = -1;  // IsTOSManaged answer; -1: no TOS-management interface
  ProductFacts product_;
};

constexpr int kTreeNodes = 4;

struct Effects;

struct World {
  std::vector<ObjectFacts> objects_;          // the objects that can be registered
  ProductFacts tree_[kTreeNodes];             // the product structure (never dead)
  std::vector<std::vector<int>> containers_;  // members by object, kNoObject: a null element
  bool customerTraceOn_ = false;

  // Whether the object is valid for tree node iProduct (kNoObject: none),
  // with the calls the validation makes on the object and the products.
  bool ValidFor(int iProduct, int iObject, int iMode, Effects& oEffects) const;
  // What GetPSTreeName gives for the object.
  std::string PSTreeName(int iObject) const;
  // The calls GetPSTreeName makes on the object.
  void NameCalls(int iObject, Effects& oEffects) const;

  // The test doubles whose calls are predicted, by number: the objects from
  // 0, then the products of the structure, then the containers.
  int ProductDouble(int iNode) const { return static_cast<int>(objects_.size()) + iNode; }
  int ContainerDouble(int iContainer) const { return ProductDouble(kTreeNodes) + iContainer; }
  int Doubles() const { return ContainerDouble(static_cast<int>(containers_.size())); }
};

// A key reduced as ExtractUuidInLS does, with the base-trace line it writes.
struct Reduction {
  HRESULT status_;
  _SEQUENCE_octet reduced_;
  const char* line_;  // null when none
};
Reduction Reduce(const _SEQUENCE_octet& iKey);
// Sum of the whole little-endian words modulo the chain count.
int ChainOf(const _SEQUENCE_octet& iKey, int iChains);
std::string KeyText(const _SEQUENCE_octet& iKey);
_SEQUENCE_octet KeyOctets(const std::string& iText);
// "1" -> "ArvexReference": a type code comes back as its full name.
std::string ExpandedType(const std::string& iType);

// Where a record lies: the bucket by the order of making (0 the oldest), and
// the record's index in it.
struct Slot {
  int bucket_ = -1;
  int index_ = 0;
  bool operator==(const Slot& iOther) const {
    return bucket_ == iOther.bucket_ && index_ == iOther.index_;
  }
};

// What a call writes besides its results, in order.
struct Effects {
  std::string customer_;
  std::string base_;
  std::vector<std::string> log_;
  std::vector<int> resets_;  // objects whose adapter delegation was reset
  // Records the call removes, in order: a call cut short by a throw has
  // removed a prefix of them.
  std::vector<Slot> removedSlots_;
  std::vector<std::string> removals_;           // their keys
  std::vector<_SEQUENCE_octet> removedHistos_;  // their history keys
  // The calls each test double receives (World numbers them), in order, as
  // the doubles record them: "QI:<interface>", "AddRef", "Release", and the
  // product, PDM and container operations by name.
  std::map<int, std::vector<const char*>> calls_;

  void Call(int iDouble, const char* iCall) { calls_[iDouble].push_back(iCall); }
};

class TableModel {
 public:
  // The table's scan order of records: the newest bucket first, by index.
  struct ScanOrder {
    bool operator()(const Slot& iA, const Slot& iB) const {
      return iA.bucket_ != iB.bucket_ ? iA.bucket_ > iB.bucket_ : iA.index_ < iB.index_;
    }
  };
  struct Entry {
    int _Object;
    std::string _Type;
    std::string key_;        // the reduced UUID key
    _SEQUENCE_octet histo_;  // as given
    long uuidStamp_, histoStamp_;
    Slot slot_;
  };

  // iBucketCounter: the module-wide bucket counter, shared by the models.
  TableModel(const World& iWorld, int iChains, unsigned& ioBucketCounter);

  // ---- The manager's operations (statuses as the table returns them) ------
  HRESULT Append(const _SEQUENCE_octet& iKey, const _SEQUENCE_octet& iHisto, int iObject,
                 const std::string& iType, Effects& oEffects);
  HRESULT Remove(const _SEQUENCE_octet& iKey, Effects& oEffects);
  HRESULT Locate(const _SEQUENCE_octet& iKey, int& oObject, Effects& oEffects);
  HRESULT UpdateHisto(const _SEQUENCE_octet& iKey, const _SEQUENCE_octet& iHisto,
                      Effects& oEffects);
  HRESULT GetType(const _SEQUENCE_octet& iKey, std::string& oType, Effects& oEffects) const;
  HRESULT GetHistoUuid(const _SEQUENCE_octet& iKey, const Entry*& oEntry, Effects& oEffects) const;
  // Cursors are slots of this table; a null one is nullopt.
  HRESULT LocateFirstForHisto(const _SEQUENCE_octet& iHisto, std::optional<Slot>& oCursor,
                              int& oObject, Effects& oEffects);
  HRESULT LocateNextForHisto(std::optional<Slot>& ioCursor, int& oObject, Effects& oEffects);
  HRESULT GetObjectFromHistoUUid(const _SEQUENCE_octet& iHisto, int iProduct, int iMode,
                                 int& oObject, Effects& oEffects);
  void CleanDico(Effects& oEffects);
  HRESULT RemoveAllContainedObjects(int iContainer, Effects& oEffects);
  // The dump's text on an active trace.
  std::string Dump(bool iMasked) const;
  // ---- Private operations, reached through the inspector --------------------
  // UpdateRecord of the live record at iSlot to a non-null object and keys
  // the table can hold (a reduced key, which may be another record's: then
  // two records share it, and lookups find the one nearer the chain head; a
  // history key that reduces); false, and nothing done, for other arguments.
  bool UpdateRecord(const Slot& iSlot, int iObject, const _SEQUENCE_octet& iKey,
                    const _SEQUENCE_octet& iHisto, Effects& oEffects);
  // A free record taken, filled and linked without the public checks (a
  // reduced key not registered, a history key that reduces); the slot, or
  // nullopt (nothing done) for other arguments.
  std::optional<Slot> LinkRecord(const _SEQUENCE_octet& iKey, const _SEQUENCE_octet& iHisto,
                                 int iObject, const std::string& iType, Effects& oEffects);
  // The record unlinked and freed, no trace written.
  void UnlinkRecord(const Slot& iSlot, Effects& oEffects);
  // What destroying the table gives back: each record's reference.
  void Destroy(Effects& oEffects) const;
  // What CheckRecordIntegrity logs for the record at iChecked while the
  // record at iSkewed holds iKey, a key that reduces, in place of its own in
  // one index (UUID or history).
  std::vector<std::string> SkewedIntegrity(const Slot& iChecked, const Slot& iSkewed, bool iHistory,
                                           const _SEQUENCE_octet& iKey) const;
  // The live neighbours of a record in one index, newer then older.
  std::pair<const Entry*, const Entry*> Neighbours(const Entry& iEntry, bool iHistory) const;

  // What CheckRecordIntegrity logs for the record of a slot; nullopt when
  // the model cannot tell (the free head after a call cut short).
  std::optional<std::vector<std::string>> Integrity(const Slot& iSlot) const;

  // What the whole-table checker reports of records that share a reduced
  // key: one line per pair, the newer named first.
  std::vector<std::string> SharedKeyLines() const;

  // ---- State ---------------------------------------------------------------
  // The live records, in the table's scan order.
  const std::map<Slot, Entry, ScanOrder>& Entries() const { return entries_; }
  // The record a lookup of the reduced key finds: of those that hold it, the
  // one nearest its chain head (the newest in the chain); null for none.
  const Entry* Find(const std::string& iReducedKey) const;
  const Entry* At(const Slot& iSlot) const;  // null for a free record
  int Chains() const { return chains_; }
  int Buckets() const { return static_cast<int>(bucketIds_.size()); }
  int BucketId(int iBucket) const { return bucketIds_[iBucket]; }
  bool FreeListEmpty() const { return free_.empty(); }
  const std::string& KeyAt(const Slot& iSlot) const;  // empty for a free record
  // Drops a record the table no longer holds (after a call cut short).
  void Forget(const Slot& iSlot);
  // The bucket counter moved without a bucket (a bucket whose records could
  // not be had).
  void Resync(unsigned iBucketCounter) { *counter_ = iBucketCounter; }
  // A call cut short by a throw after it took a free record: it may have made
  // a bucket, and the free head's previous link is no longer known.
  void NoteBucketMade();
  void ForgetHeadPrev() { headPrevKnown_ = false; }
  long HeldBy(int iObject) const;

 private:
  bool Dead(int iObject) const { return world_->objects_[iObject].dead_; }
  void AddBucket();
  Slot TakeFree();
  Entry* Mutable(const std::string& iReducedKey);
  void Erase(const Slot& iSlot, Effects& oEffects);
  // An entry into (out of) the entries, its key's records and its history group.
  void Insert(const Entry& iEntry);
  void Unkey(const Entry& iEntry);
  void Ungroup(const Entry& iEntry);
  // The live entry of the history group from (and including) iFrom on, newest
  // first; dead ones met are removed.
  const Entry* SkipDead(const _SEQUENCE_octet& iHisto, long iBefore, Effects& oEffects);
  // A walk's history hash of a key that may not reduce (messages only).
  void HashHistory(const _SEQUENCE_octet& iHisto, Effects& oEffects) const;

  const World* world_;
  int chains_;
  unsigned* counter_;
  long clock_ = 0;
  std::map<Slot, Entry, ScanOrder> entries_;
  std::vector<int> bucketIds_;  // by the order of making
  // Each reduced key's records by UUID stamp: their chain order, oldest first.
  std::map<std::string, std::map<long, Slot>> keyed_;
  // Each history key's records by history stamp: its chain order, oldest first.
  std::map<std::string, std::map<long, Slot>> groups_;
  std::map<int, long> held_;      // entries per object
  std::deque<Slot> free_;         // front: the head
  std::optional<Slot> headPrev_;  // the free head's stale previous link
  bool headPrevKnown_ = true;
};

}  // namespace tablefuzz

#endif
