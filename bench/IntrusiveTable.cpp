// The like-for-like peer on Boost.Intrusive unordered sets.
#include "IntrusiveTable.h"

#include "PeerKeys.h"
#include "QELBaseUnknown_var.h"

namespace qelbench {

std::size_t IntrusiveTable::ChainHash::operator()(const _SEQUENCE_octet& iKey) const {
  return WordSum(iKey.data(), iKey.length());
}

std::size_t IntrusiveTable::ChainHash::operator()(const _SHAREDSEQUENCE_octet& iKey) const {
  return WordSum(iKey.data(), iKey.length());
}

// Composite names that reduce to the same UUID share a bucket with it, yet stay separate keys
// because the set compares history keys as given. StepWalk has to tell them apart.
std::size_t IntrusiveTable::FullChainHash::operator()(const _SEQUENCE_octet& iKey) const {
  _SHAREDSEQUENCE_octet reduced;
  if (ReduceToView(iKey, reduced) < 0) return WordSum(iKey.data(), iKey.length());
  return WordSum(reduced.data(), reduced.length());
}

template <class A, class B>
bool IntrusiveTable::KeyEqual::operator()(const A& iA, const B& iB) const {
  return SameKey(iA, iB);
}

// The sets keep pointers into the bucket vectors, so those are declared first and must not be
// resized while in use. Equal walk positions mean that no walk is under way.
IntrusiveTable::IntrusiveTable()
    : uuidBuckets_(kBuckets),
      histoBuckets_(kBuckets),
      byUuid_(ByUuid::bucket_traits(uuidBuckets_.data(), kBuckets)),
      byHisto_(ByHisto::bucket_traits(histoBuckets_.data(), kBuckets)),
      walkAt_(byHisto_.end(0)),
      walkEnd_(byHisto_.end(0)) {}

// Both sets must be empty before the members go: the node arrays are declared after the sets and
// so are destroyed first. The history set is only unlinked, and the UUID pass then gives back one
// reference per node.
IntrusiveTable::~IntrusiveTable() {
  byHisto_.clear();
  byUuid_.clear_and_dispose([](Node* iNode) { iNode->object_->Release(); });
}

void IntrusiveTable::BeginFill(std::size_t iRecords) {
  // Rounds up to whole multiples of 10000: 25000 records give 3 * 10000 buckets, and 0 to 10000
  // records give 10000.
  const std::size_t buckets =
      (iRecords > kBuckets ? (iRecords + kBuckets - 1) / kBuckets : 1) * kBuckets;
  fillUuidBuckets_ = std::vector<ByUuid::bucket_type>(buckets);
  fillHistoBuckets_ = std::vector<ByHisto::bucket_type>(buckets);
  byUuid_.rehash(ByUuid::bucket_traits(fillUuidBuckets_.data(), buckets));
  byHisto_.rehash(ByHisto::bucket_traits(fillHistoBuckets_.data(), buckets));
}

// Does nothing without a preceding BeginFill. With 30000 fill buckets, a hash of 45678 lies in
// bucket 15678 and moves to 5678, which is also 45678 modulo 10000.
void IntrusiveTable::EndFill() {
  if (fillUuidBuckets_.empty()) return;
  // A multiple of the 10000: each bucket goes whole to its number modulo
  // 10000, its order and its groups kept.
  byUuid_.rehash(ByUuid::bucket_traits(uuidBuckets_.data(), kBuckets));
  byHisto_.rehash(ByHisto::bucket_traits(histoBuckets_.data(), kBuckets));
  // Only now has neither set a pointer into the fill's buckets. Swapping with a temporary frees
  // the memory, which clear() would not.
  std::vector<ByUuid::bucket_type>().swap(fillUuidBuckets_);
  std::vector<ByHisto::bucket_type>().swap(fillHistoBuckets_);
  walkAt_ = walkEnd_ = byHisto_.end(0);
}

IntrusiveTable::Node* IntrusiveTable::TakeNode() {
  if (!firstFree_) {
    nodeArrays_.emplace_back(new Node[kNodesPerArray]);
    Node* nodes = nodeArrays_.back().get();
    // Linking from the last node down makes the free list hand out a new array in address order.
    // Nodes never move afterwards, as their hooks require.
    for (std::size_t i = kNodesPerArray; i-- > 0;) {
      nodes[i].nextFree_ = firstFree_;
      firstFree_ = &nodes[i];
    }
  }
  Node* node = firstFree_;
  firstFree_ = node->nextFree_;
  return node;
}

void IntrusiveTable::Erase(Node& ioNode) {
  // Unlinking comes before the keys are cleared, because the sets read the key of a linked node.
  byUuid_.erase(byUuid_.iterator_to(ioNode));
  byHisto_.erase(byHisto_.iterator_to(ioNode));
  QELBaseUnknown* object = ioNode.object_;
  ioNode.object_ = nullptr;
  ioNode.uuid_.length(0);
  ioNode.histo_.length(0);
  ioNode.nextFree_ = firstFree_;
  firstFree_ = &ioNode;
  // Released last, when the table is consistent again, since this may be the object's final
  // reference.
  object->Release();
}

HRESULT IntrusiveTable::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                               QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SHAREDSEQUENCE_octet uuid, histo;
  if (ReduceToView(iUuid, uuid) < 0) return E_INVALIDARG;
  if (ReduceToView(iHistoUuid, histo) < 0) return E_INVALIDARG;
  // One walk of the bucket decides, and keeps where to link.
  ByUuid::insert_commit_data commit;
  // A UUID already registered keeps its first object, type and history key; the call still
  // succeeds and takes no reference.
  if (!byUuid_.insert_unique_check(uuid, ChainHash(), KeyEqual(), commit).second) return S_OK;
  Node* node = TakeNode();
  // The commit below takes no key, so the node must already hold the one that was checked, and the
  // set must not change in between.
  node->uuid_.Assign(uuid.data(), uuid.length());
  node->histo_ = iHistoUuid;
  node->type_ = iType;
  node->object_ = iObject;
  iObject->AddRef();
  byUuid_.insert_unique_commit(*node, commit);
  byHisto_.insert(*node);
  return S_OK;
}

HRESULT IntrusiveTable::Remove(const _SEQUENCE_octet& iUuid) {
  _SHAREDSEQUENCE_octet uuid;
  if (ReduceToView(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid, ChainHash(), KeyEqual());
  if (it == byUuid_.end()) return S_FALSE;
  Erase(*it);
  return S_OK;
}

HRESULT IntrusiveTable::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  _SHAREDSEQUENCE_octet uuid;
  if (ReduceToView(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid, ChainHash(), KeyEqual());
  if (it == byUuid_.end()) return S_FALSE;
  QELBaseUnknown* object = it->object_;
  QELBaseUnknown_var alive(object);
  if (!alive) {
    Erase(*it);
    return S_FALSE;
  }
  oObject = object;
  oObject->AddRef();
  return S_OK;
}

HRESULT IntrusiveTable::StepWalk(const _SEQUENCE_octet& iKey, void*& oCursor,
                                 QELBaseUnknown*& oObject) {
  // The bucket holds other keys too: only nodes of the walk's key count.
  while (walkAt_ != walkEnd_) {
    Node& node = *walkAt_;
    // Steps on before the node can be erased, which would invalidate an iterator standing on it.
    ++walkAt_;
    if (!SameKey(node.histo_, iKey)) continue;
    QELBaseUnknown_var alive(node.object_);
    if (!!alive) {
      oObject = node.object_;
      oObject->AddRef();
      walkNode_ = &node;
      oCursor = this;
      return S_OK;
    }
    Erase(node);
  }
  walkNode_ = nullptr;
  // The null cursor makes a further LocateNextForHisto return E_INVALIDARG.
  oCursor = nullptr;
  return S_FALSE;
}

HRESULT IntrusiveTable::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                            QELBaseUnknown*& oObject) {
  oObject = nullptr;
  const ByHisto::size_type bucket = byHisto_.bucket(iHistoUuid);
  walkAt_ = byHisto_.begin(bucket);
  walkEnd_ = byHisto_.end(bucket);
  return StepWalk(iHistoUuid, oCursor, oObject);
}

HRESULT IntrusiveTable::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  if (ioCursor != this || !walkNode_) return E_INVALIDARG;
  // The key is read from the node returned last. This step cannot erase that node, as the walk's
  // position is already past it.
  return StepWalk(walkNode_->histo_, ioCursor, oObject);
}

}  // namespace qelbench
