// AbslTable: the table on absl::flat_hash_map, the best general-purpose map a
// user is likely to reach for.
//
// The reduced UUID key maps to an entry (the counted object, the type name as
// given, the history key as given) in open-addressing storage; a second flat
// map takes a history key to the UUID keys registered with it, in
// registration order. Keys are reduced with QELPDMTOSManager::ExtractUuidInLS
// and hashed with absl::Hash over all their octets. Liveness is the framework
// handle test, references are taken and given back at the same points as the
// table, and dead entries met by a lookup or a walk are dropped.
//
// Only the operations the benchmarks compare are provided. The history walk
// keeps its position inside the table: one walk at a time, and the cursor is
// only a token. Entries move when the map grows, so nothing points into it.
//
// Ownership: one counted reference per registered object, given back at
// removal or destruction.
#ifndef AbslTable_h
#define AbslTable_h

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <vector>

#include "QELBaseUnknown.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"

namespace qelbench {

class AbslTable {
 public:
  AbslTable() = default;
  ~AbslTable();
  AbslTable(const AbslTable&) = delete;
  AbslTable& operator=(const AbslTable&) = delete;

  HRESULT Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                 QELBaseUnknown* iObject, const QELUnicodeString& iType);
  HRESULT Remove(const _SEQUENCE_octet& iUuid);
  HRESULT Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject);
  HRESULT LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                              QELBaseUnknown*& oObject);
  HRESULT LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject);

 private:
  struct KeyHash {
    std::size_t operator()(const _SEQUENCE_octet& iKey) const;
  };
  struct Entry {
    QELBaseUnknown* _Object;
    QELUnicodeString _Type;
    _SEQUENCE_octet _HistoUuid;
  };
  typedef absl::flat_hash_map<_SEQUENCE_octet, Entry, KeyHash> ByUuid;
  typedef absl::flat_hash_map<_SEQUENCE_octet, std::vector<_SEQUENCE_octet>, KeyHash> ByHisto;

  // Drops the entry of a reduced key from both maps and gives its reference
  // back (the history list loses the key wherever it stands in it).
  void Erase(ByUuid::iterator iEntry);
  HRESULT StepWalk(void*& oCursor, QELBaseUnknown*& oObject);

  ByUuid byUuid_;
  ByHisto byHisto_;
  // The walk under way: its group and the next index in its list. Erasing
  // leaves other positions of a flat map where they are.
  ByHisto::iterator walkGroup_ = byHisto_.end();
  std::size_t walkAt_ = 0;
};

}  // namespace qelbench

#endif
