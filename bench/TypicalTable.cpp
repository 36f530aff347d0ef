// The peer on std::unordered_map as a typical user writes it: every key
// copied through ExtractUuidInLS, sequences compared with operator==.
#include <functional>
#include <string_view>

#include "MapTableImpl.h"
#include "QELPDMTOSManager.h"

namespace qelbench {

// Covers exactly length() octets, so sequences with the same octets hash alike, wherever they are
// stored.
std::size_t TypicalMaps::KeyHash::operator()(const _SEQUENCE_octet& iKey) const {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(iKey.data()), iKey.length()));
}

HRESULT TypicalMaps::Reduce(const _SEQUENCE_octet& iKey, Probe& oProbe) {
  return QELPDMTOSManager::ExtractUuidInLS(iKey, oProbe);
}

TypicalMaps::ByUuid::iterator TypicalMaps::Find(ByUuid& ioMap, const Probe& iKey) {
  return ioMap.find(iKey);
}

TypicalMaps::ByUuid::const_iterator TypicalMaps::Find(const ByUuid& iMap, const Probe& iKey) {
  return iMap.find(iKey);
}

std::pair<TypicalMaps::ByUuid::iterator, bool> TypicalMaps::Insert(
    ByUuid& ioMap, const Probe& iKey, QELBaseUnknown* iObject, const QELUnicodeString& iType,
    const _SEQUENCE_octet& iHistoUuid) {
  // The map's key is a sequence of its own built from iKey, so no view has to be redirected after
  // inserting. For a duplicate key the existing entry is returned with false and stays as it was.
  return ioMap.try_emplace(iKey, iObject, iType, iHistoUuid);
}

TypicalMaps::ByUuid::iterator TypicalMaps::IteratorOf(ByUuid& ioMap, const Member& iMember) {
  // Searches again by the member's stored key, which was reduced before it was inserted, at the
  // cost of one more hash.
  return ioMap.find(iMember->first);
}

TypicalMaps::Group& TypicalMaps::GroupFor(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid) {
  // operator[] adds an empty group when the key is new, so a mere lookup must go through
  // FindGroup, which returns end() instead.
  return ioMap[iHistoUuid];
}

TypicalMaps::ByHisto::iterator TypicalMaps::FindGroup(ByHisto& ioMap,
                                                      const _SEQUENCE_octet& iHistoUuid) {
  return ioMap.find(iHistoUuid);
}

template class MapTable<TypicalMaps>;

}  // namespace qelbench
