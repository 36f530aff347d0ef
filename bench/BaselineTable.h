// BaselineTable: the table a user would write instead, on standard containers.
//
// The same service as QELPDMTOSManager, built the obvious way: an
// std::unordered_map from the reduced UUID key to an entry (the counted
// object, the type name as given, the history key as given), and an
// std::unordered_multimap from the history key to the entries that carry it.
// Keys are reduced with QELPDMTOSManager::ExtractUuidInLS and hashed over all
// their octets. Liveness is the same framework handle test, references are
// taken and given back at the same points, dead entries met by a lookup or a
// walk are dropped, and the sweep asks the same PDM identifier.
//
// Ownership: one counted reference per registered object, given back at
// removal or destruction. The history walk keeps its position inside the
// table: one walk at a time, and the cursor is only a token.
#ifndef BaselineTable_h
#define BaselineTable_h

#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "QELBaseUnknown.h"
#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "QELString.h"

namespace qelbench {

struct OctetHash {
  std::size_t operator()(const _SEQUENCE_octet& iKey) const {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(iKey.data()), iKey.length()));
  }
};

class BaselineTable {
 public:
  BaselineTable() = default;
  ~BaselineTable();
  BaselineTable(const BaselineTable&) = delete;
  BaselineTable& operator=(const BaselineTable&) = delete;

  HRESULT Append(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid,
                 QELBaseUnknown* iObject, const QELUnicodeString& iType);
  HRESULT Remove(const _SEQUENCE_octet& iUuid);
  HRESULT Locate(const _SEQUENCE_octet& iUuid, QELBaseUnknown*& oObject);
  HRESULT UpdateHisto(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iHistoUuid);
  HRESULT GetType(const _SEQUENCE_octet& iUuid, QELUnicodeString& oType) const;
  HRESULT GetHistoUuid(const _SEQUENCE_octet& iUuid, _SEQUENCE_octet& oHistoUuid) const;
  HRESULT LocateFirstForHisto(const _SEQUENCE_octet& iHistoUuid, void*& oCursor,
                              QELBaseUnknown*& oObject);
  HRESULT LocateNextForHisto(void*& ioCursor, QELBaseUnknown*& oObject);
  void CleanDico();

 private:
  struct Entry {
    QELBaseUnknown* _Object;
    QELUnicodeString _Type;
    _SEQUENCE_octet _HistoUuid;
  };
  typedef std::unordered_map<_SEQUENCE_octet, Entry, OctetHash> ByUuid;
  typedef std::unordered_multimap<_SEQUENCE_octet, ByUuid::value_type*, OctetHash> ByHisto;

  // Drops an entry from both maps and gives its reference back.
  ByUuid::iterator Erase(ByUuid::iterator iEntry);
  void EraseHistoLink(ByUuid::value_type* iEntry);
  // From iAt on in the current walk, the first live entry; dead ones dropped.
  HRESULT StepWalk(void*& oCursor, QELBaseUnknown*& oObject);

  ByUuid byUuid_;
  ByHisto byHisto_;
  ByHisto::iterator walkAt_;
  ByHisto::iterator walkEnd_;
};

}  // namespace qelbench

#endif
