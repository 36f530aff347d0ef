// IntrusiveTable: the like-for-like peer, on Boost.Intrusive unordered sets
// with the table's own chains.
//
// Nodes are laid out as compactly as the table's records, for the walks: each
// set's hook (one next link) lies right before the key it finds by, and the
// counted object follows the UUID key, so that a node visited costs the lines
// a record visited costs. Nodes come from arrays of 10000 with a free list, as
// the table's records do. Two intrusive sets of 10000 buckets each link them:
// a unique set by the reduced UUID key and a multiset by history key (as
// given). Both hash with the table's word sum (the history key reduced
// first), so that a bucket holds exactly the records of the table's chain of
// the same number.
//
// Written with care: keys are reduced into views of the caller's octets
// (PeerKeys.h), found through the sets' lookups by any key type with inline
// comparison, and the walk compares with the key of the node it stands on.
// Liveness is the framework handle test, references are taken and given back
// at the same points as the table's, and dead entries met by a lookup or a
// walk are dropped. A bucket is singly linked: unlinking a node walks its
// bucket to the node (the table's chains are doubly linked).
//
// Filling: between BeginFill and EndFill both sets use one bucket per record
// to come (a multiple of 10000), so that each Append's walk meets about one
// node; EndFill moves each of those buckets whole into the bucket of the
// 10000 its number falls in (Boost.Intrusive's shrinking rehash: no key is
// hashed again), one pass over the nodes. The buckets then hold exactly the
// nodes Appends alone would have put there, every history group together;
// only the order within a bucket differs, which the benchmarks' queries, in
// random order, do not see. Appended one by one, n records cost about
// n^2 / 20000 node visits (about 20 minutes at 10^7); filled, O(n). The
// filling benchmark measures Append itself, without BeginFill.
//
// Only the operations the benchmarks compare are provided. The history walk
// keeps its position inside the table: one walk at a time, and the cursor is
// only a token.
//
// Ownership: one counted reference per registered object, given back at
// removal or destruction; the table owns its nodes and bucket arrays.
#ifndef IntrusiveTable_h
#define IntrusiveTable_h

#include <boost/intrusive/unordered_set.hpp>
#include <cstddef>
#include <memory>
#include <vector>

#include "QELBaseUnknown.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"

namespace qelbench {

class IntrusiveTable {
 public:
  IntrusiveTable();
  ~IntrusiveTable();
  IntrusiveTable(const IntrusiveTable&) = delete;
  IntrusiveTable& operator=(const IntrusiveTable&) = delete;

  HRESULT Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                 QELBaseUnknown* iObject, const QELUnicodeString& iType);
  HRESULT Remove(const _SEQUENCE_octet& iUuid);
  HRESULT Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject);
  HRESULT LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                              QELBaseUnknown*& oObject);
  HRESULT LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject);

  // Effects: until EndFill, the sets have 10000 * ceil(iRecords / 10000)
  // buckets each. Call it on an empty table.
  void BeginFill(std::size_t iRecords);
  // Effects: every node back in the 10000 buckets of each set; the fill's
  // buckets freed.
  void EndFill();

 private:
  typedef boost::intrusive::unordered_set_member_hook<> Hook;
  struct Node {
    Hook uuidHook_;
    _SEQUENCE_octet uuid_;
    QELBaseUnknown* object_ = nullptr;
    Hook histoHook_;
    _SEQUENCE_octet histo_;
    QELUnicodeString type_;
    Node* nextFree_ = nullptr;
  };
  struct UuidOf {
    typedef _SEQUENCE_octet type;
    const type& operator()(const Node& iNode) const { return iNode.uuid_; }
  };
  struct HistoOf {
    typedef _SEQUENCE_octet type;
    const type& operator()(const Node& iNode) const { return iNode.histo_; }
  };
  // The table's word sum of a key as it stands; the set takes it modulo its
  // 10000 buckets.
  struct ChainHash {
    std::size_t operator()(const _SEQUENCE_octet& iKey) const;
    std::size_t operator()(const _SHAREDSEQUENCE_octet& iKey) const;
  };
  // The word sum of the reduced key (of the key itself when it does not reduce).
  struct FullChainHash {
    std::size_t operator()(const _SEQUENCE_octet& iKey) const;
  };
  struct KeyEqual {
    template <class A, class B>
    bool operator()(const A& iA, const B& iB) const;
  };
  typedef boost::intrusive::unordered_set<
      Node, boost::intrusive::member_hook<Node, Hook, &Node::uuidHook_>,
      boost::intrusive::key_of_value<UuidOf>, boost::intrusive::hash<ChainHash>,
      boost::intrusive::equal<KeyEqual>, boost::intrusive::constant_time_size<false>>
      ByUuid;
  typedef boost::intrusive::unordered_multiset<
      Node, boost::intrusive::member_hook<Node, Hook, &Node::histoHook_>,
      boost::intrusive::key_of_value<HistoOf>, boost::intrusive::hash<FullChainHash>,
      boost::intrusive::equal<KeyEqual>, boost::intrusive::constant_time_size<false>>
      ByHisto;

  static constexpr std::size_t kBuckets = 10000;
  static constexpr std::size_t kNodesPerArray = 10000;

  Node* TakeNode();
  // Unlinks a node from both sets, gives its reference back, frees it.
  void Erase(Node& ioNode);
  // From the walk's position on, the first live node with history key iKey.
  HRESULT StepWalk(const _SEQUENCE_octet& iKey, void*& oCursor, QELBaseUnknown*& oObject);

  std::vector<ByUuid::bucket_type> uuidBuckets_;
  std::vector<ByHisto::bucket_type> histoBuckets_;
  // The fill's buckets, between BeginFill and EndFill (else empty).
  std::vector<ByUuid::bucket_type> fillUuidBuckets_;
  std::vector<ByHisto::bucket_type> fillHistoBuckets_;
  ByUuid byUuid_;
  ByHisto byHisto_;
  std::vector<std::unique_ptr<Node[]>> nodeArrays_;
  Node* firstFree_ = nullptr;
  // The walk under way: the node it returned last (whose key it goes on
  // with), the next node to look at, the bucket's end.
  const Node* walkNode_ = nullptr;
  ByHisto::local_iterator walkAt_;
  ByHisto::local_iterator walkEnd_;
};

}  // namespace qelbench

#endif
