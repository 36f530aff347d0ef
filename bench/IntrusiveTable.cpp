// The like-for-like peer on Boost.Intrusive unordered sets.
#include "IntrusiveTable.h"

#include <cstdint>
#include <cstring>

#include "QELBaseUnknown_var.h"
#include "QELPDMTOSManager.h"

namespace qelbench {

namespace {

// The sum of the whole little-endian 32-bit words of a key (x86-64 and the
// other hosts this runs on are little-endian).
std::uint32_t WordSum(const _SEQUENCE_octet& iKey) {
  std::uint32_t sum = 0;
  const unsigned char* octets = iKey.data();
  for (std::uint32_t k = 0; k + 4 <= iKey.length(); k += 4) {
    std::uint32_t word;
    std::memcpy(&word, octets + k, sizeof word);
    sum += word;
  }
  return sum;
}

}  // namespace

std::size_t IntrusiveTable::ChainHash::operator()(const _SEQUENCE_octet& iKey) const {
  return WordSum(iKey);
}

std::size_t IntrusiveTable::FullChainHash::operator()(const _SEQUENCE_octet& iKey) const {
  _SEQUENCE_octet reduced;
  if (QELPDMTOSManager::ExtractUuidInLS(iKey, reduced) < 0) return WordSum(iKey);
  return WordSum(reduced);
}

IntrusiveTable::IntrusiveTable()
    : uuidBuckets_(kBuckets),
      histoBuckets_(kBuckets),
      byUuid_(ByUuid::bucket_traits(uuidBuckets_.data(), kBuckets)),
      byHisto_(ByHisto::bucket_traits(histoBuckets_.data(), kBuckets)),
      walkAt_(byHisto_.end(0)),
      walkEnd_(byHisto_.end(0)) {}

IntrusiveTable::~IntrusiveTable() {
  byHisto_.clear();
  byUuid_.clear_and_dispose([](Node* iNode) { iNode->_Object->Release(); });
}

IntrusiveTable::Node* IntrusiveTable::TakeNode() {
  if (!firstFree_) {
    nodeArrays_.emplace_back(new Node[kNodesPerArray]);
    Node* nodes = nodeArrays_.back().get();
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
  byUuid_.erase(byUuid_.iterator_to(ioNode));
  byHisto_.erase(byHisto_.iterator_to(ioNode));
  QELBaseUnknown* object = ioNode._Object;
  ioNode._Object = nullptr;
  ioNode._Uuid.length(0);
  ioNode._HistoUuid.length(0);
  ioNode.nextFree_ = firstFree_;
  firstFree_ = &ioNode;
  object->Release();
}

HRESULT IntrusiveTable::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                               QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SEQUENCE_octet uuid, histo;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  if (QELPDMTOSManager::ExtractUuidInLS(iHistoUuid, histo) < 0) return E_INVALIDARG;
  if (byUuid_.find(uuid) != byUuid_.end()) return S_OK;
  Node* node = TakeNode();
  node->_Uuid = uuid;
  node->_HistoUuid = iHistoUuid;
  node->_Type = iType;
  node->_Object = iObject;
  iObject->AddRef();
  byUuid_.insert(*node);
  byHisto_.insert(*node);
  return S_OK;
}

HRESULT IntrusiveTable::Remove(const _SEQUENCE_octet& iUuid) {
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return S_FALSE;
  Erase(*it);
  return S_OK;
}

HRESULT IntrusiveTable::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = byUuid_.find(uuid);
  if (it == byUuid_.end()) return S_FALSE;
  QELBaseUnknown_var alive(it->_Object);
  if (!alive) {
    Erase(*it);
    return S_FALSE;
  }
  oObject = it->_Object;
  oObject->AddRef();
  return S_OK;
}

HRESULT IntrusiveTable::StepWalk(void*& oCursor, QELBaseUnknown*& oObject) {
  // The bucket holds other keys too: only nodes of the walk's key count.
  while (walkAt_ != walkEnd_) {
    Node& node = *walkAt_;
    ++walkAt_;
    if (!(node._HistoUuid == walkKey_)) continue;
    QELBaseUnknown_var alive(node._Object);
    if (!!alive) {
      oObject = node._Object;
      oObject->AddRef();
      oCursor = this;
      return S_OK;
    }
    Erase(node);
  }
  oCursor = nullptr;
  return S_FALSE;
}

HRESULT IntrusiveTable::LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                                            QELBaseUnknown*& oObject) {
  oObject = nullptr;
  // The caller's key may not outlive the walk: the walk keeps its own copy.
  walkKey_ = iHistoUuid;
  const ByHisto::size_type bucket = byHisto_.bucket(iHistoUuid);
  walkAt_ = byHisto_.begin(bucket);
  walkEnd_ = byHisto_.end(bucket);
  return StepWalk(oCursor, oObject);
}

HRESULT IntrusiveTable::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  if (ioCursor != this) return E_INVALIDARG;
  return StepWalk(ioCursor, oObject);
}

}  // namespace qelbench
