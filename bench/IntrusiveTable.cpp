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
    : _UuidBuckets(kBuckets),
      _HistoBuckets(kBuckets),
      _ByUuid(ByUuid::bucket_traits(_UuidBuckets.data(), kBuckets)),
      _ByHisto(ByHisto::bucket_traits(_HistoBuckets.data(), kBuckets)),
      _WalkAt(_ByHisto.end(0)),
      _WalkEnd(_ByHisto.end(0)) {}

IntrusiveTable::~IntrusiveTable() {
  _ByHisto.clear();
  _ByUuid.clear_and_dispose([](Node* iNode) { iNode->_Object->Release(); });
}

IntrusiveTable::Node* IntrusiveTable::TakeNode() {
  if (!_FirstFree) {
    _NodeArrays.emplace_back(new Node[kNodesPerArray]);
    Node* nodes = _NodeArrays.back().get();
    for (std::size_t i = kNodesPerArray; i-- > 0;) {
      nodes[i]._NextFree = _FirstFree;
      _FirstFree = &nodes[i];
    }
  }
  Node* node = _FirstFree;
  _FirstFree = node->_NextFree;
  return node;
}

void IntrusiveTable::Erase(Node& ioNode) {
  _ByUuid.erase(_ByUuid.iterator_to(ioNode));
  _ByHisto.erase(_ByHisto.iterator_to(ioNode));
  QELBaseUnknown* object = ioNode._Object;
  ioNode._Object = nullptr;
  ioNode._Uuid.length(0);
  ioNode._HistoUuid.length(0);
  ioNode._NextFree = _FirstFree;
  _FirstFree = &ioNode;
  object->Release();
}

HRESULT IntrusiveTable::Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                               QELBaseUnknown* iObject, const QELUnicodeString& iType) {
  if (!iObject || iType.GetLengthInChar() < 1) return E_INVALIDARG;
  _SEQUENCE_octet uuid, histo;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  if (QELPDMTOSManager::ExtractUuidInLS(iHistoUuid, histo) < 0) return E_INVALIDARG;
  if (_ByUuid.find(uuid) != _ByUuid.end()) return S_OK;
  Node* node = TakeNode();
  node->_Uuid = uuid;
  node->_HistoUuid = iHistoUuid;
  node->_Type = iType;
  node->_Object = iObject;
  iObject->AddRef();
  _ByUuid.insert(*node);
  _ByHisto.insert(*node);
  return S_OK;
}

HRESULT IntrusiveTable::Remove(const _SEQUENCE_octet& iUuid) {
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = _ByUuid.find(uuid);
  if (it == _ByUuid.end()) return S_FALSE;
  Erase(*it);
  return S_OK;
}

HRESULT IntrusiveTable::Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  _SEQUENCE_octet uuid;
  if (QELPDMTOSManager::ExtractUuidInLS(iUuid, uuid) < 0) return E_INVALIDARG;
  auto it = _ByUuid.find(uuid);
  if (it == _ByUuid.end()) return S_FALSE;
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
  while (_WalkAt != _WalkEnd) {
    Node& node = *_WalkAt;
    ++_WalkAt;
    if (!(node._HistoUuid == _WalkKey)) continue;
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
  _WalkKey = iHistoUuid;
  const ByHisto::size_type bucket = _ByHisto.bucket(iHistoUuid);
  _WalkAt = _ByHisto.begin(bucket);
  _WalkEnd = _ByHisto.end(bucket);
  return StepWalk(oCursor, oObject);
}

HRESULT IntrusiveTable::LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject) {
  oObject = nullptr;
  if (ioCursor != this) return E_INVALIDARG;
  return StepWalk(ioCursor, oObject);
}

}  // namespace qelbench
