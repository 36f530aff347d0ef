/*
 * Models a session table of reference-counted objects, predicting each operation's result code,
 * the slot it uses and, in an Effects, the calls and messages it gives rise to. A caller's key
 * goes through Reduce, and its text then finds an entry through keyed_ or, for history keys kept
 * as given, through groups_. Both indexes map a stamp drawn from clock_ to a slot, so stamp order
 * stands for chain order, newest first. Insert, Unkey and Ungroup must keep these indexes,
 * entries_ and the held_ counts in step. Facts about objects, products and containers come from
 * the World, which also walks products to decide whether an object fits.
 */
#include "TableModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "KnownTypes.h"

namespace tablefuzz {

namespace {

const char kInvalidHash[] = "Invalid input UUid in HashFunction";
const char kHistoryHashFailed[] =
    "ExtractUuidInLS FAILED for input SEQUENCE(octet) of QELPDMTOSManager::FullHashFunction";
const char kNotFoundType[] = "NotFoundInMOVRASession";
const char kNoPSName[] = "<no PS name>";
const char kQueryUnknown[] = "QI:QELBaseUnknown";

// As the dump prints octets: two lowercase hexadecimal digits each.
std::string Hex(const _SEQUENCE_octet& iKey) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(2 * iKey.length(), '0');
  for (std::uint32_t k = 0; k < iKey.length(); ++k) {
    // The high half comes first: octet 0x3f puts '3' at 2k and 'f' at 2k + 1.
    text[2 * k] = kDigits[iKey[k] >> 4];
    text[2 * k + 1] = kDigits[iKey[k] & 15];
  }
  return text;
}

template <class... Args>
std::string Format(const char* iFormat, Args... iArgs) {
  // Output is cut at 159 characters plus the terminator. The arguments go through C varargs, so a
  // std::string has to be passed as c_str().
  char text[160];
  std::snprintf(text, sizeof text, iFormat, iArgs...);
  return text;
}

// Reduces iKey as the table does and notes the line its rejection traces on
// the base trace; true when the key is accepted.
bool Accepted(const _SEQUENCE_octet& iKey, Reduction& oKey, Effects& oEffects) {
  oKey = Reduce(iKey);
  // line_ is null for accepted keys and also for keys under 16 octets, so a short key is refused
  // without a base trace.
  if (oKey.line_) oEffects.base_ += oKey.line_;
  return oKey.status_ >= 0;
}

}  // namespace

// ---- Keys and names ----------------------------------------------------------

Reduction Reduce(const _SEQUENCE_octet& iKey) {
  const std::uint32_t n = iKey.length();
  // S_FALSE is not negative, so Accepted takes a 16-octet key as it is, whatever its first octet.
  // Only longer keys go through the split below.
  if (n == 16) return {S_FALSE, iKey, nullptr};
  if (n < 16) return {E_INVALIDARG, {}, nullptr};
  if (iKey[0] != 16)
    return {E_INVALIDARG, {}, "QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length \n"};
  _SHAREDSEQUENCE_octet uuid, second, third, fourth;
  if (!QELSplitName_B(iKey, uuid, second, third, fourth))
    return {E_INVALIDARG, {}, "QELPDMTOSManager::ExtractUuidInLS : QELSplitName_B KO \n"};
  if (uuid.length() != 16)
    return {
        E_UNEXPECTED, {}, "QELPDMTOSManager::ExtractUuidInLS : bad length for returned uuid \n"};
  // With a non-empty second part the whole key is kept, so two keys with the same uuid but
  // different full octets stay distinct. With an empty second part only the 16 uuid octets count,
  // and whatever the third and fourth hold is dropped.
  if (second.length() != 0) return {S_OK, iKey, nullptr};
  return {S_OK, _SEQUENCE_octet(uuid.data(), 16), nullptr};
}

int ChainOf(const _SEQUENCE_octet& iKey, int iChains) {
  if (iKey.length() < 16) return 0;
  // Adds the key's little-endian 32-bit words, wrapping at 2^32; octets after the last full word
  // do not count. Octets 5,0,0,0,3 followed by eleven zeros give 5 + 3 = 8, which is chain 1 of 7.
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k + 4 <= iKey.length(); k += 4)
    sum += static_cast<std::uint32_t>(iKey[k]) | static_cast<std::uint32_t>(iKey[k + 1]) << 8 |
           static_cast<std::uint32_t>(iKey[k + 2]) << 16 |
           static_cast<std::uint32_t>(iKey[k + 3]) << 24;
  // iChains must be positive, since it is the divisor; the result then lies in 0 to iChains - 1.
  return static_cast<int>(sum % static_cast<std::uint32_t>(iChains));
}

std::string KeyText(const _SEQUENCE_octet& iKey) {
  // The explicit length keeps zero octets inside the key, so the text can serve as a map key and
  // KeyOctets can turn it back without loss.
  return std::string(reinterpret_cast<const char*>(iKey.data()), iKey.length());
}

_SEQUENCE_octet KeyOctets(const std::string& iText) {
  return _SEQUENCE_octet(reinterpret_cast<const unsigned char*>(iText.data()),
                         static_cast<std::uint32_t>(iText.size()));
}

std::string ExpandedType(const std::string& iType) {
  for (const KnownTypeCode& t : kKnownTypes)
    if (iType == t.code_) return t.name_;
  // A type without a known code is returned unchanged, so names that are already expanded or are
  // foreign to the list pass through.
  return iType;
}

std::string World::PSTreeName(int iObject) const {
  return objects_[iObject].dead_ ? kNoPSName : objects_[iObject].name_;
}

void World::NameCalls(int iObject, Effects& oEffects) const {
  oEffects.Call(iObject, "QI:QELIPSNamed");
  // The query on a dead object yields no handle, so there is neither a GetPSName nor a Release to
  // record.
  if (objects_[iObject].dead_) return;
  oEffects.Call(iObject, "GetPSName");
  oEffects.Call(iObject, "Release");
}

// Publication, own product, alternate, the state query, the parents, the
// final look-up; a product that is not offered (or is dead) ends the walk.
// The calls follow the validation's handles: the object's product handle
// moves up to each parent it passes (the parent's AddRef, the previous
// product's Release, then the Release of the parent's own handle), and the
// handles still held on a return are given back newest first.
bool World::ValidFor(int iProduct, int iObject, int iMode, Effects& oEffects) const {
  // Without a product to match, the object is accepted and no call is recorded.
  if (iProduct == kNoObject) return true;
  const ObjectFacts& o = objects_[iObject];
  oEffects.Call(iObject, "QI:QELIPrdPublication");
  if (!o.dead_ && o.publication_) {
    oEffects.Call(iObject, "Release");
    return true;
  }
  oEffects.Call(iObject, "QI:QELIProduct");
  if (o.dead_ || !o.product_.offered_) return false;
  int held = iObject;  // the double the product handle holds
  const ProductFacts* product = &o.product_;
  oEffects.Call(held, "MatchesProduct");
  // Bit i of matches_ stands for product i: iProduct 2 tests the mask 4.
  if (product->matches_ & (1u << iProduct)) {
    // Only the product handle is held at this point. Later returns go through giveBack, because
    // the alternate may be held as well.
    oEffects.Call(held, "Release");
    return true;
  }
  const int caller = ProductDouble(iProduct);
  const int alternate = tree_[iProduct].alternate_;
  oEffects.Call(caller, "GetAlternateProduct");
  if (alternate != kNoObject) oEffects.Call(ProductDouble(alternate), "QI:QELIProduct");
  // Without an alternate, bit kTreeNodes is tested instead, which no index below kTreeNodes uses.
  // The second MatchesProduct call is recorded either way.
  const unsigned alternateBit = 1u << (alternate == kNoObject ? kTreeNodes : alternate);
  // The handles still held, given back newest first: parent, alternate, product.
  auto giveBack = [&](int iParent) {
    if (iParent != kNoObject) oEffects.Call(ProductDouble(iParent), "Release");
    if (alternate != kNoObject) oEffects.Call(ProductDouble(alternate), "Release");
    // held is captured by reference, so this Release goes to whichever double the product handle
    // has moved up to by then.
    oEffects.Call(held, "Release");
  };
  oEffects.Call(held, "MatchesProduct");
  if (product->matches_ & alternateBit) {
    giveBack(kNoObject);
    return true;
  }
  oEffects.Call(held, "QueryState");
  // Settled here from the object's own product, because the walk below moves product to the
  // parents. A failing state query rules out the final look-up only when iMode is 0; the parents
  // are tried regardless.
  const bool lookUpAllowed = !product->queryStateFails_ || iMode != 0;
  oEffects.Call(held, "GetParentProduct");
  int parent = product->parent_;
  if (parent != kNoObject) oEffects.Call(ProductDouble(parent), "QI:QELIProduct");
  // The depth limit ends the walk even if the parent links form a loop.
  for (int depth = 0; parent != kNoObject && depth <= kTreeNodes; ++depth) {
    const int parentDouble = ProductDouble(parent);
    // Each parent is tried for the product first and the alternate second, and the first match
    // ends the walk without the second call.
    for (const unsigned bit : {1u << iProduct, alternateBit}) {
      oEffects.Call(parentDouble, "MatchesProduct");
      if (tree_[parent].matches_ & bit) {
        giveBack(parent);
        return true;
      }
    }
    oEffects.Call(parentDouble, "AddRef");
    oEffects.Call(held, "Release");
    held = parentDouble;
    product = &tree_[parent];
    oEffects.Call(held, "GetParentProduct");
    parent = product->parent_;
    if (parent != kNoObject) oEffects.Call(ProductDouble(parent), "QI:QELIProduct");
    // The parent's own handle goes only after the next parent has been fetched and queried, so
    // this Release must stay below those calls to keep the recorded order.
    oEffects.Call(held, "Release");
  }
  if (!lookUpAllowed) {
    giveBack(kNoObject);
    return false;
  }
  oEffects.Call(caller, kQueryUnknown);
  oEffects.Call(held, "LookUpProduct");
  // product is now the last one the walk reached, not the object's own, so the look-up result is
  // read from the top of the chain.
  const int found = product->lookUp_;
  if (found != kNoObject) {
    oEffects.Call(ProductDouble(found), kQueryUnknown);
    oEffects.Call(ProductDouble(found), "Release");
  }
  oEffects.Call(caller, "Release");
  giveBack(kNoObject);
  return found != kNoObject;
}

// ---- The table ---------------------------------------------------------------

TableModel::TableModel(const World& iWorld, int iChains, unsigned& ioBucketCounter)
    : world_(&iWorld), chains_(iChains), counter_(&ioBucketCounter) {}

// Expects a key that is already reduced. UpdateRecord can leave several entries under one key; the
// one with the highest uuid stamp wins. rbegin is valid because Unkey drops a key's map as soon as
// it is empty.
const TableModel::Entry* TableModel::Find(const std::string& iReducedKey) const {
  auto it = keyed_.find(iReducedKey);
  return it == keyed_.end() ? nullptr : &entries_.at(it->second.rbegin()->second);
}

// Key, history and stamps must not be changed through this pointer without updating the indexes as
// well, as UpdateHisto does.
TableModel::Entry* TableModel::Mutable(const std::string& iReducedKey) {
  return const_cast<Entry*>(Find(iReducedKey));
}

const TableModel::Entry* TableModel::At(const Slot& iSlot) const {
  auto it = entries_.find(iSlot);
  return it == entries_.end() ? nullptr : &it->second;
}

const std::string& TableModel::KeyAt(const Slot& iSlot) const {
  // Static, so that the reference returned for a free slot outlives the call. The empty text is
  // also how Integrity recognises a free slot.
  static const std::string kFree;
  const Entry* e = At(iSlot);
  return e ? e->key_ : kFree;
}

long TableModel::HeldBy(int iObject) const {
  auto it = held_.find(iObject);
  // An object the table has let go keeps a zero count in held_, which reads the same as one it has
  // never held.
  return it == held_.end() ? 0 : it->second;
}

void TableModel::AddBucket() {
  // The id is the counter's low 16 bits taken as signed: 40000 is stored as -25536. The counter
  // belongs to the caller, moves on with each bucket made and wraps from 65535 to 0.
  bucketIds_.push_back(static_cast<std::int16_t>(*counter_ & 0xffffu));
  *counter_ = (*counter_ + 1) & 0xffffu;
  // A bucket has as many records as the table has chains. They join the back of the free list, so
  // slots that are already free are used first.
  for (int i = 0; i < chains_; ++i) free_.push_back(Slot{Buckets() - 1, i});
  headPrev_.reset();
  headPrevKnown_ = true;
}

Slot TableModel::TakeFree() {
  if (free_.empty()) AddBucket();
  const Slot s = free_.front();
  free_.pop_front();
  // The slot just taken is remembered as the one the new head of the free list still points back
  // to; Integrity reads it when it checks that head.
  headPrev_ = s;
  headPrevKnown_ = true;
  return s;
}

// The slot must hold an entry, as the look-up is not checked.
void TableModel::Erase(const Slot& iSlot, Effects& oEffects) {
  const Slot s = iSlot;  // iSlot may be the entry's own, erased below
  auto it = entries_.find(s);
  // Freed slots go to the front and are the first to be reused: with 3 and 4 free, erasing 7 gives
  // 7, 3, 4, and the next insertion takes 7.
  free_.push_front(s);
  headPrev_.reset();
  headPrevKnown_ = true;
  oEffects.removedSlots_.push_back(s);
  oEffects.removals_.push_back(it->second.key_);
  oEffects.removedHistos_.push_back(it->second.histo_);
  oEffects.Call(it->second._Object, "Release");
  --held_[it->second._Object];
  // Both calls read the key, history and stamps from the entry itself, so they have to come before
  // it is erased.
  Unkey(it->second);
  Ungroup(it->second);
  entries_.erase(it);
}

void TableModel::Forget(const Slot& iSlot) {
  // The entry goes and the object's held count drops, but the Release and the removal notes are
  // thrown away with this local.
  Effects ignored;
  Erase(iSlot, ignored);
}

void TableModel::NoteBucketMade() { AddBucket(); }

HRESULT TableModel::Append(const _SEQUENCE_octet& iKey, const _SEQUENCE_octet& iHisto, int iObject,
                           const std::string& iType, Effects& oEffects) {
  // Checked ahead of the keys, so a missing object or type leaves no trace, even when a key is bad
  // too.
  if (iObject == kNoObject || iType.empty()) return E_INVALIDARG;
  Reduction key;
  if (!Accepted(iKey, key, oEffects)) return E_INVALIDARG;
  Reduction histo;
  if (!Accepted(iHisto, histo, oEffects)) return E_INVALIDARG;
  const std::string text = KeyText(key.reduced_);
  // A key already in the table counts as success but changes nothing: the stored object, type and
  // history stay, and no AddRef is recorded.
  if (keyed_.count(text)) return S_OK;
  // Taken only once nothing can be refused any more, because TakeFree may make a bucket and
  // advance the shared counter.
  const Slot s = TakeFree();
  ++clock_;
  // The key is stored reduced but the history as given, so code that needs a history's chain has
  // to reduce it first. Both stamps start equal and are the newest in the table.
  Insert(Entry{iObject, iType, text, iHisto, clock_, clock_, s});
  oEffects.Call(iObject, "AddRef");
  if (world_->customerTraceOn_) {
    world_->NameCalls(iObject, oEffects);
    oEffects.customer_ += "Added in TOS : " + world_->PSTreeName(iObject) + "\n";
  }
  return S_OK;
}

HRESULT TableModel::Remove(const _SEQUENCE_octet& iKey, Effects& oEffects) {
  Reduction key;
  if (!Accepted(iKey, key, oEffects)) return E_INVALIDARG;
  const Entry* e = Find(KeyText(key.reduced_));
  if (!e) return S_FALSE;
  // The name calls and trace come before Erase, which records the table's Release and leaves e
  // dangling.
  if (world_->customerTraceOn_) {
    world_->NameCalls(e->_Object, oEffects);
    oEffects.customer_ += "Removing from TOS : " + world_->PSTreeName(e->_Object) + "\n";
  }
  Erase(e->slot_, oEffects);
  return S_OK;
}

HRESULT TableModel::Locate(const _SEQUENCE_octet& iKey, int& oObject, Effects& oEffects) {
  oObject = kNoObject;
  Reduction key;
  if (!Accepted(iKey, key, oEffects)) return E_INVALIDARG;
  const Entry* e = Find(KeyText(key.reduced_));
  if (!e) return S_FALSE;
  // The liveness handle is held until the caller's reference is added.
  oEffects.Call(e->_Object, kQueryUnknown);
  // A dead object is dropped from the table as a side effect, and the caller sees S_FALSE just as
  // for an absent key. The query gave no handle, so the only Release recorded is the table's own,
  // from Erase.
  if (Dead(e->_Object)) {
    Erase(e->slot_, oEffects);
    return S_FALSE;
  }
  oObject = e->_Object;
  oEffects.Call(oObject, "AddRef");
  oEffects.Call(oObject, "Release");
  return S_OK;
}

HRESULT TableModel::UpdateHisto(const _SEQUENCE_octet& iKey, const _SEQUENCE_octet& iHisto,
                                Effects& oEffects) {
  Reduction key;
  if (!Accepted(iKey, key, oEffects)) return E_INVALIDARG;
  Reduction histo;
  if (!Accepted(iHisto, histo, oEffects)) return E_INVALIDARG;
  Entry* e = Mutable(KeyText(key.reduced_));
  if (!e) return E_FAIL;
  // Histories are compared as given, not reduced. An equal one keeps the entry's stamp and so its
  // place in the group.
  if (e->histo_ != iHisto) {
    // Ungroup finds the entry by its old history and stamp, so it must run before either changes.
    // The fresh stamp then makes the entry the newest of its new group.
    Ungroup(*e);
    e->histo_ = iHisto;
    e->histoStamp_ = ++clock_;
    groups_[KeyText(iHisto)][e->histoStamp_] = e->slot_;
  }
  return S_OK;
}

HRESULT TableModel::GetType(const _SEQUENCE_octet& iKey, std::string& oType,
                            Effects& oEffects) const {
  // Set before the checks, so both a rejected key and an absent one leave this placeholder in
  // oType.
  oType = kNotFoundType;
  Reduction key;
  if (!Accepted(iKey, key, oEffects)) return E_INVALIDARG;
  const Entry* e = Find(KeyText(key.reduced_));
  if (!e) return E_FAIL;
  oType = ExpandedType(e->_Type);
  return S_OK;
}

HRESULT TableModel::GetHistoUuid(const _SEQUENCE_octet& iKey, const Entry*& oEntry,
                                 Effects& oEffects) const {
  oEntry = nullptr;
  Reduction key;
  if (!Accepted(iKey, key, oEffects)) return E_INVALIDARG;
  // Hands out the table's own entry, not a copy; the pointer is good only until that entry is
  // erased.
  oEntry = Find(KeyText(key.reduced_));
  return oEntry ? S_OK : E_FAIL;
}

void TableModel::HashHistory(const _SEQUENCE_octet& iHisto, Effects& oEffects) const {
  Reduction histo;
  // A rejected history is only logged and does not stop the caller's search. One under 16 octets
  // logs two messages; a longer one logs one here, besides its line on the base trace.
  if (Accepted(iHisto, histo, oEffects)) return;
  oEffects.log_.push_back(kHistoryHashFailed);
  if (iHisto.length() < 16) oEffects.log_.push_back(kInvalidHash);
}

const TableModel::Entry* TableModel::SkipDead(const _SEQUENCE_octet& iHisto, long iBefore,
                                              Effects& oEffects) {
  for (;;) {
    // The group is looked up afresh on each pass, because erasing its last entry removes the group
    // too. Each pass either returns or erases one entry, so the loop ends.
    auto group = groups_.find(KeyText(iHisto));
    if (group == groups_.end()) return nullptr;
    // Stamps equal to iBefore are left out: with stamps 3, 5 and 8 and iBefore 8, the entry
    // stamped 5 is tried first, and if it is dead the next pass tries 3.
    auto newest = group->second.lower_bound(iBefore);  // the first one not older
    if (newest == group->second.begin()) return nullptr;
    const Entry& e = entries_.at(std::prev(newest)->second);
    oEffects.Call(e._Object, kQueryUnknown);
    if (!Dead(e._Object)) {
      // The liveness handle goes before the caller's reference is added.
      oEffects.Call(e._Object, "Release");
      oEffects.Call(e._Object, "AddRef");
      return &e;
    }
    Erase(e.slot_, oEffects);
  }
}

// The slot must be free and the stamps already set. emplace would leave an existing entry in place
// while the two indexes took the new one.
void TableModel::Insert(const Entry& iEntry) {
  ++held_[iEntry._Object];
  keyed_[iEntry.key_][iEntry.uuidStamp_] = iEntry.slot_;
  groups_[KeyText(iEntry.histo_)][iEntry.histoStamp_] = iEntry.slot_;
  entries_.emplace(iEntry.slot_, iEntry);
}

void TableModel::Unkey(const Entry& iEntry) {
  auto records = keyed_.find(iEntry.key_);
  records->second.erase(iEntry.uuidStamp_);
  // Append and LinkRecord take the mere presence of a key in keyed_ as a duplicate, so an empty
  // map must not stay behind.
  if (records->second.empty()) keyed_.erase(records);
}

void TableModel::Ungroup(const Entry& iEntry) {
  auto group = groups_.find(KeyText(iEntry.histo_));
  group->second.erase(iEntry.histoStamp_);
  if (group->second.empty()) groups_.erase(group);
}

HRESULT TableModel::LocateFirstForHisto(const _SEQUENCE_octet& iHisto, std::optional<Slot>& oCursor,
                                        int& oObject, Effects& oEffects) {
  HashHistory(iHisto, oEffects);
  // clock_ + 1 is above the stamps handed out so far, so the search starts with the newest entry
  // of the history.
  const Entry* e = SkipDead(iHisto, clock_ + 1, oEffects);
  oObject = e ? e->_Object : kNoObject;
  oCursor = e ? std::optional<Slot>(e->slot_) : std::nullopt;
  return e ? S_OK : S_FALSE;
}

HRESULT TableModel::LocateNextForHisto(std::optional<Slot>& ioCursor, int& oObject,
                                       Effects& oEffects) {
  oObject = kNoObject;
  if (!ioCursor) return E_INVALIDARG;
  // The cursor names a slot, not an entry. If the slot is free by now, the walk ends with S_FALSE
  // and an empty cursor; if it has been reused, the walk follows the history of the entry there
  // now.
  const Entry* from = At(*ioCursor);
  const Entry* e = nullptr;
  if (from) {
    const _SEQUENCE_octet histo = from->histo_;  // from may go on the way
    e = SkipDead(histo, from->histoStamp_, oEffects);
  }
  oObject = e ? e->_Object : kNoObject;
  ioCursor = e ? std::optional<Slot>(e->slot_) : std::nullopt;
  return e ? S_OK : S_FALSE;
}

HRESULT TableModel::GetObjectFromHistoUUid(const _SEQUENCE_octet& iHisto, int iProduct, int iMode,
                                           int& oObject, Effects& oEffects) {
  std::optional<Slot> cursor;
  HRESULT hr = LocateFirstForHisto(iHisto, cursor, oObject, oEffects);
  while (oObject != kNoObject) {
    // The object returned keeps the reference SkipDead added for the caller. ValidFor erases
    // nothing, so the cursor's slot is still live when the walk goes on.
    if (world_->ValidFor(iProduct, oObject, iMode, oEffects)) return S_OK;
    oEffects.Call(oObject, "Release");  // the walk's reference, passed over
    hr = LocateNextForHisto(cursor, oObject, oEffects);
  }
  return hr < 0 ? hr : S_FALSE;
}

void TableModel::CleanDico(Effects& oEffects) {
  // The slots are copied first because Erase changes entries_ during the scan. Each turn erases at
  // most its own slot, so the later ones can still be looked up.
  std::vector<Slot> scan;
  for (const auto& e : entries_) scan.push_back(e.first);
  for (const Slot& slot : scan) {
    const int object = entries_.at(slot)._Object;
    const ObjectFacts& o = world_->objects_[object];
    oEffects.Call(object, kQueryUnknown);
    if (o.dead_) {
      Erase(slot, oEffects);
      continue;
    }
    oEffects.Call(object, "QI:QELIPDMDataObject");
    if (o.pDMData_) {
      oEffects.Call(object, "GetPDMIdentifier");
      // An object that offers data but has an empty identifier loses its entry and is noted in
      // resets_. Both of its query handles are still given back below, on top of the table's
      // Release.
      if (o.identifier_.length() < 1) {
        Erase(slot, oEffects);
        oEffects.resets_.push_back(object);
      }
      oEffects.Call(object, "Release");  // the data object handle
    }
    oEffects.Call(object, "Release");  // the liveness handle
  }
}

HRESULT TableModel::RemoveAllContainedObjects(int iContainer, Effects& oEffects) {
  if (iContainer == kNoObject) {
    oEffects.log_.push_back(
        "Invalid call of RemoveAllContainedObjects with a NULL_var ihContainer argument");
    return E_INVALIDARG;
  }
  HRESULT result = S_OK;
  // The list holds a reference on every member, taken before the loop; each
  // member's own handles are given back at the end of its turn: the data
  // object's, the list's, the spec object's.
  const std::vector<int>& members = world_->containers_[iContainer];
  oEffects.Call(world_->ContainerDouble(iContainer), "ListMembersOfClass");
  for (int m : members)
    if (m != kNoObject) oEffects.Call(m, "AddRef");
  // One bad member does not stop the loop: the failure is kept in result and the remaining members
  // are still handled.
  for (int m : members) {
    if (m == kNoObject) {
      result = E_FAIL;
      continue;
    }
    const ObjectFacts& o = world_->objects_[m];
    oEffects.Call(m, "QI:QELISpecObject");
    // The spec query gave no handle here, so only the list's reference is returned.
    if (o.dead_ || !o.spec_) {
      result = E_FAIL;
      oEffects.Call(m, "Release");
      continue;
    }
    oEffects.Call(m, "QI:QELIPDMDataObject");
    if (o.pDMData_) {
      oEffects.Call(m, "GetPDMIdentifier");
      // A shorter identifier is passed over without an error; Remove would reject it.
      if (o.identifier_.length() >= 16) {
        oEffects.Call(m, "QI:QELIPDMEntitiesTOSMngt");
        if (o.managed_ >= 0) {
          oEffects.Call(m, "IsTOSManaged");
          oEffects.Call(m, "Release");
        }
        // A managed_ of 0 skips the removal. A negative one means the interface is not offered, so
        // IsTOSManaged is not called but the entry is still removed. An identifier absent from the
        // table makes Remove return S_FALSE, which is not a failure here.
        if (o.managed_ != 0 && Remove(o.identifier_, oEffects) < 0) {
          oEffects.log_.push_back(
              "QELPDMTOSManager::RemoveAllContainedObjects ***ERROR*** Remove failed !!!");
          result = E_FAIL;
        }
      }
      oEffects.Call(m, "Release");
    }
    oEffects.Call(m, "Release");
    oEffects.Call(m, "Release");
  }
  return result;
}

// ---- Private operations ------------------------------------------------------

bool TableModel::UpdateRecord(const Slot& iSlot, int iObject, const _SEQUENCE_octet& iKey,
                              const _SEQUENCE_octet& iHisto, Effects& oEffects) {
  // Uses Reduce directly, so a refusal leaves no trace, and nothing has changed yet when false is
  // returned. The key must already be in reduced form. Whether another entry has the same key is
  // not checked, which is how shared keys arise.
  const Reduction key = Reduce(iKey), histo = Reduce(iHisto);
  const std::string text = KeyText(iKey);
  if (iObject == kNoObject || key.status_ < 0 || !(key.reduced_ == iKey) || histo.status_ < 0)
    return false;
  // Works on a copy: the entry leaves the indexes under its old values, is changed and goes back
  // through Insert. The slot stays the same and does not pass through the free list.
  Entry e = entries_.at(iSlot);
  if (iObject != e._Object) {
    oEffects.Call(iObject, "AddRef");
    oEffects.Call(e._Object, "Release");
  }
  --held_[e._Object];
  Unkey(e);
  Ungroup(e);
  entries_.erase(iSlot);
  e._Object = iObject;
  // Only a changed part gets a new stamp. With clock_ at 9 and both changed, the key gets 10 and
  // the history 11; an unchanged part keeps its place in its chain.
  if (text != e.key_) {
    e.key_ = text;
    e.uuidStamp_ = ++clock_;
  }
  if (e.histo_ != iHisto) {
    e.histo_ = iHisto;
    e.histoStamp_ = ++clock_;
  }
  Insert(e);
  return true;
}

std::optional<Slot> TableModel::LinkRecord(const _SEQUENCE_octet& iKey,
                                           const _SEQUENCE_octet& iHisto, int iObject,
                                           const std::string& iType, Effects& oEffects) {
  // Differs from Append in that a key already present or not in reduced form is refused, no trace
  // is written and an empty type is not checked.
  const Reduction key = Reduce(iKey);
  if (iObject == kNoObject || key.status_ < 0 || !(key.reduced_ == iKey) ||
      Reduce(iHisto).status_ < 0 || keyed_.count(KeyText(iKey)))
    return std::nullopt;
  const Slot s = TakeFree();
  ++clock_;
  Insert(Entry{iObject, iType, KeyText(iKey), iHisto, clock_, clock_, s});
  oEffects.Call(iObject, "AddRef");
  return s;
}

void TableModel::UnlinkRecord(const Slot& iSlot, Effects& oEffects) { Erase(iSlot, oEffects); }

std::vector<std::string> TableModel::SharedKeyLines() const {
  std::vector<std::string> lines;
  // Buckets are numbered from the newest: with three buckets, bucket_ 2 prints as 0 and bucket_ 0
  // as 2.
  auto place = [&](const Slot& iSlot) {
    return "bucket " + std::to_string(Buckets() - 1 - iSlot.bucket_) + " record " +
           std::to_string(iSlot.index_);
  };
  // Writes one line for each pair, the newer record first: three records with one key give three
  // lines.
  for (const auto& k : keyed_)
    for (auto older = k.second.begin(); older != k.second.end(); ++older)
      for (auto newer = std::next(older); newer != k.second.end(); ++newer)
        lines.push_back(place(newer->second) + " shares its UUID key with " + place(older->second));
  return lines;
}

void TableModel::Destroy(Effects& oEffects) const {
  // Only the calls are recorded; the entries and held counts stay as they are.
  for (const auto& e : entries_) oEffects.Call(e.second._Object, "Release");
}

std::pair<const TableModel::Entry*, const TableModel::Entry*> TableModel::Neighbours(
    const Entry& iEntry, bool iHistory) const {
  // Histories are stored as given, so they are reduced before hashing; keys are stored reduced
  // already.
  auto chain = [&](const Entry& e) {
    return iHistory ? ChainOf(Reduce(e.histo_).reduced_, chains_)
                    : ChainOf(KeyOctets(e.key_), chains_);
  };
  auto stamp = [&](const Entry& e) { return iHistory ? e.histoStamp_ : e.uuidStamp_; };
  const Entry* newer = nullptr;
  const Entry* older = nullptr;
  const int mine = chain(iEntry);
  for (const auto& k : entries_) {
    const Entry& e = k.second;
    // The entry is recognised by address, so iEntry must be the table's own element and not a
    // copy.
    if (&e == &iEntry || chain(e) != mine) continue;
    // Keeps the nearest stamp on either side: with 2, 5 and 9 in one chain, the entry stamped 5
    // gets 9 as newer and 2 as older. A null means that end of the chain.
    if (stamp(e) > stamp(iEntry) && (!newer || stamp(e) < stamp(*newer))) newer = &e;
    if (stamp(e) < stamp(iEntry) && (!older || stamp(e) > stamp(*older))) older = &e;
  }
  return {newer, older};
}

// Predicts the messages for iChecked when the key or history of iSkewed, as iHistory selects,
// hashes as iKey while the links stay where the stored values put them.
std::vector<std::string> TableModel::SkewedIntegrity(const Slot& iChecked, const Slot& iSkewed,
                                                     bool iHistory,
                                                     const _SEQUENCE_octet& iKey) const {
  std::vector<std::string> log;
  const Entry& checked = entries_.at(iChecked);
  for (const bool history : {false, true}) {
    auto chain = [&](const Entry& e) {
      const bool skewed = history == iHistory && e.slot_ == iSkewed;
      if (history) return ChainOf(Reduce(skewed ? iKey : e.histo_).reduced_, chains_);
      return ChainOf(skewed ? iKey : KeyOctets(e.key_), chains_);
    };
    const std::string links = history ? "InHistoUuidCell" : "InUuidCell";
    // Neighbours hashes the stored values and so gives the links as they are, while the chain
    // lambda above gives the number a check would now compute.
    const auto [newer, older] = Neighbours(checked, history);
    const int mine = chain(checked);
    if (newer && chain(*newer) != mine) log.push_back("_Prev" + links + " Link list corrupted");
    // True only when the checked record is itself the skewed one and iKey falls in another chain.
    // Going from chain 2 to 5, it logs the _First line if it headed chain 2, or the _Prev line if
    // a newer record stood before it.
    const bool moved =
        chain(checked) != (history ? ChainOf(Reduce(checked.histo_).reduced_, chains_)
                                   : ChainOf(KeyOctets(KeyAt(iChecked)), chains_));
    if (!newer && moved) log.push_back("_First" + links + " should point to record");
    if (older && chain(*older) != mine) log.push_back("_Next" + links + " Link list corrupted");
  }
  return log;
}

// ---- Dump and integrity ------------------------------------------------------

std::string TableModel::Dump(bool iMasked) const {
  std::string text =
      " Table of Object In Session\n"
      "   Index  | Cell  PrevCell  NextCell          | HCell   PrevHCell  NextHCell     | Type "
      "       Name   \n"
      "          | UUID                              | HISTOUUID                        |\n";
  // Every record's chain numbers and neighbours' indexes (0 at a chain's end),
  // from each chain's records in stamp order, newest first.
  struct Cells {
    int cell_[2] = {0, 0}, prev_[2] = {0, 0}, _Next[2] = {0, 0};
  };
  std::map<Slot, Cells, ScanOrder> cells;
  // Pass 0 fills the UUID columns and pass 1 the history columns. Grouping by chain once spares a
  // Neighbours scan for each record.
  for (const int index : {0, 1}) {
    std::map<int, std::vector<std::pair<long, const Entry*>>> chains;
    for (const auto& e : entries_) {
      const int cell = index ? ChainOf(Reduce(e.second.histo_).reduced_, chains_)
                             : ChainOf(KeyOctets(e.second.key_), chains_);
      cells[e.first].cell_[index] = cell;
      // The stamp is negated so that an ascending sort puts the newest first: stamps 4 and 9 sort
      // as -9, -4.
      chains[cell].push_back({-(index ? e.second.histoStamp_ : e.second.uuidStamp_), &e.second});
    }
    for (auto& c : chains) {
      std::sort(c.second.begin(), c.second.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t at = 0; at < c.second.size(); ++at) {
        Cells& mine = cells[c.second[at].second->slot_];
        // Only the neighbour's index is kept, not its bucket, so a 0 in the dump can also mean
        // record 0 of some bucket.
        if (at > 0) mine.prev_[index] = c.second[at - 1].second->slot_.index_;
        if (at + 1 < c.second.size()) mine._Next[index] = c.second[at + 1].second->slot_.index_;
      }
    }
  }
  for (const auto& [slot, e] : entries_) {
    {
      const int b = slot.bucket_, i = slot.index_;
      const Cells& c = cells.at(slot);
      const int cell = c.cell_[0], prev = c.prev_[0], next = c._Next[0];
      const int hCell = c.cell_[1], hPrev = c.prev_[1], hNext = c._Next[1];
      // Prints the stored 16-bit id, which may be negative, and not the bucket's position in the
      // table.
      text += Format("%3d %5d |", bucketIds_[b], i);
      if (iMasked) {
        // Same widths as the real row, so masking keeps the layout while hiding chains and links;
        // the keys are hidden further down.
        text += Format("%5d %9d %9d          |%5d %7d %7d             | ", 999, 999, 999, 999, 999,
                       999);
      } else {
        text += Format("%5d %9d %9d          |%5d %7d %7d             | ", cell, prev, next, hCell,
                       hPrev, hNext);
      }
      // The name is appended outside Format, so its length is not limited by the buffer there.
      text += Format("%10s ", ExpandedType(e._Type).c_str()) + world_->PSTreeName(e._Object) + "\n";
      if (iMasked) {
        text += "           #####\n";
      } else {
        text += "          | " + Hex(KeyOctets(e.key_)) + "  | " + Hex(Reduce(e.histo_).reduced_) +
                " |\n";
      }
    }
  }
  return text;
}

// A live record of a sound table logs nothing. A free one has empty keys,
// which hash to chain 0 with a message each, heads no chain, and keeps the
// free list's links in its UUID links.
std::optional<std::vector<std::string>> TableModel::Integrity(const Slot& iSlot) const {
  if (!KeyAt(iSlot).empty()) return std::vector<std::string>();
  const auto at = std::find(free_.begin(), free_.end(), iSlot);
  const std::size_t position = static_cast<std::size_t>(at - free_.begin());
  // The head of the free list has no earlier free slot to consult. If its back link is not known
  // either, the messages cannot be predicted and nullopt says so.
  if (position == 0 && !headPrevKnown_) return std::nullopt;
  const std::optional<Slot> prev =
      position > 0 ? std::optional<Slot>(free_[position - 1]) : headPrev_;
  std::vector<std::string> log = {kInvalidHash};
  // Without a previous slot the record should head chain 0. A free one has an empty key and adds a
  // hash message. A live one is hashed, and logs a broken link unless its key falls in chain 0.
  if (!prev) {
    log.push_back("_FirstInUuidCell should point to record");
  } else if (KeyAt(*prev).empty()) {
    log.push_back(kInvalidHash);
  } else if (ChainOf(KeyOctets(KeyAt(*prev)), chains_) != 0) {
    log.push_back("_PrevInUuidCell Link list corrupted");
  }
  // The next free slot has an empty key too, so hashing it adds one more message. A slot with free
  // neighbours on both sides ends up with six lines in all.
  if (position + 1 < free_.size()) log.push_back(kInvalidHash);
  // The empty history logs the same pair as HashHistory does for a short one, after all the UUID
  // messages.
  log.push_back(kHistoryHashFailed);
  log.push_back(kInvalidHash);
  log.push_back("_FirstInHistoUuidCell should point to record");
  return log;
}

}  // namespace tablefuzz
