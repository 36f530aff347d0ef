// TableModel: the reference model of one table, for the fuzzer.
//
// It offers the manager's own operations over plain containers and predicts
// everything a call shows: the status, the object handed out, the record's
// place in the buckets (the free list is a stack, a new bucket is pushed in
// front of the list), the order of every chain, the customer-trace and
// base-trace text, the system-log messages, the adapter resets, and the text
// of the dump. It shares nothing with the table but the framework's
// composite-name codec; hashes and key reductions are written out here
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
  bool _Offered = false;          // answers QELIProduct
  unsigned _Matches = 0;          // bit t: matches tree node t; bit kTreeNodes: a null product
  int _Parent = kNoObject;        // tree node, or none
  int _Alternate = kNoObject;     // tree node, or none (asked of the product validated against)
  int _LookUp = kNoObject;        // tree node found by LookUpProduct, or none
  bool _QueryStateFails = false;  // QueryState answers a failure
};

struct ObjectFacts {
  bool _Dead = false;
  std::string _Name;  // product-structure name
  bool _Publication = false, _Spec = false, _PDMData = false;
  _SEQUENCE_octet _Identifier;
  int _Managed = -1;  // IsTOSManaged answer; -1: no TOS-management interface
  ProductFacts _Product;
};

constexpr int kTreeNodes = 4;

struct World {
  std::vector<ObjectFacts> _Objects;          // the objects that can be registered
  ProductFacts _Tree[kTreeNodes];             // the product structure (never dead)
  std::vector<std::vector<int>> _Containers;  // members by object, kNoObject: a null element
  bool _CustomerTraceOn = false;

  // Whether the object is valid for tree node iProduct (kNoObject: none).
  bool ValidFor(int iProduct, int iObject, int iMode) const;
  // What GetPSTreeName gives for the object.
  std::string PSTreeName(int iObject) const;
};

// A key reduced as ExtractUuidInLS does, with the base-trace line it writes.
struct Reduction {
  HRESULT _Status;
  _SEQUENCE_octet _Reduced;
  const char* _Line;  // null when none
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
  int _Bucket = -1;
  int _Index = 0;
  bool operator==(const Slot& iOther) const {
    return _Bucket == iOther._Bucket && _Index == iOther._Index;
  }
};

// What a call writes besides its results, in order.
struct Effects {
  std::string _Customer;
  std::string _Base;
  std::vector<std::string> _Log;
  std::vector<int> _Resets;  // objects whose adapter delegation was reset
  // Keys the call removes, in order: a call cut short by a throw has removed
  // a prefix of them.
  std::vector<std::string> _Removals;
  std::vector<_SEQUENCE_octet> _RemovedHistos;  // their history keys
};

class TableModel {
 public:
  // The table's scan order of records: the newest bucket first, by index.
  struct ScanOrder {
    bool operator()(const Slot& iA, const Slot& iB) const {
      return iA._Bucket != iB._Bucket ? iA._Bucket > iB._Bucket : iA._Index < iB._Index;
    }
  };
  struct Entry {
    int _Object;
    std::string _Type;
    _SEQUENCE_octet _Histo;  // as given
    long _UuidStamp, _HistoStamp;
    Slot _Slot;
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
  // UpdateRecord of a live record to a non-null object and keys the table
  // can hold (a reduced key not registered elsewhere, a history key that
  // reduces); false, and nothing done, for other arguments.
  bool UpdateRecord(const std::string& iReducedKey, int iObject, const _SEQUENCE_octet& iKey,
                    const _SEQUENCE_octet& iHisto);
  // A free record taken, filled and linked without the public checks (a
  // reduced key not registered, a history key that reduces); the slot, or
  // nullopt (nothing done) for other arguments.
  std::optional<Slot> LinkRecord(const _SEQUENCE_octet& iKey, const _SEQUENCE_octet& iHisto,
                                 int iObject, const std::string& iType);
  // The record unlinked and freed, no trace written.
  void UnlinkRecord(const std::string& iReducedKey);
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

  // ---- State ---------------------------------------------------------------
  const std::map<std::string, Entry>& Entries() const { return _Entries; }
  const Entry* Find(const std::string& iReducedKey) const;
  int Chains() const { return _Chains; }
  int Buckets() const { return static_cast<int>(_BucketIds.size()); }
  int BucketId(int iBucket) const { return _BucketIds[iBucket]; }
  bool FreeListEmpty() const { return _Free.empty(); }
  const std::string& KeyAt(const Slot& iSlot) const;  // empty for a free record
  // Every live slot's key, in the table's scan order.
  const std::map<Slot, std::string, ScanOrder>& Keys() const { return _Key; }
  // Drops an entry the table no longer holds (after a call cut short).
  void Forget(const std::string& iReducedKey);
  // The bucket counter moved without a bucket (a bucket whose records could
  // not be had).
  void Resync(unsigned iBucketCounter) { *_Counter = iBucketCounter; }
  // A call cut short by a throw after it took a free record: it may have made
  // a bucket, and the free head's previous link is no longer known.
  void NoteBucketMade();
  void ForgetHeadPrev() { _HeadPrevKnown = false; }
  long HeldBy(int iObject) const;

 private:
  bool Dead(int iObject) const { return _World->_Objects[iObject]._Dead; }
  void AddBucket();
  Slot TakeFree();
  void Erase(const std::string& iKey, Effects& oEffects);
  // An entry into (out of) the entries, its slot and its history group.
  void Insert(const std::string& iKey, const Entry& iEntry);
  void Ungroup(const Entry& iEntry);
  // The live entry of the history group from (and including) iFrom on, newest
  // first; dead ones met are removed.
  const Entry* SkipDead(const _SEQUENCE_octet& iHisto, long iBefore, Effects& oEffects);
  // A walk's history hash of a key that may not reduce (messages only).
  void HashHistory(const _SEQUENCE_octet& iHisto, Effects& oEffects) const;

  const World* _World;
  int _Chains;
  unsigned* _Counter;
  long _Clock = 0;
  std::map<std::string, Entry> _Entries;
  std::vector<int> _BucketIds;                  // by the order of making
  std::map<Slot, std::string, ScanOrder> _Key;  // the live slots
  // Each history key's entries by history stamp: its chain order, oldest first.
  std::map<std::string, std::map<long, std::string>> _Groups;
  std::map<int, long> _Held;      // entries per object
  std::deque<Slot> _Free;         // front: the head
  std::optional<Slot> _HeadPrev;  // the free head's stale previous link
  bool _HeadPrevKnown = true;
};

}  // namespace tablefuzz

#endif
