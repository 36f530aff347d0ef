// The peer on std::unordered_map written with care: keys reduced into views,
// the maps keyed by views of the keys stored in their own nodes.
#include <functional>
#include <string_view>

#include "MapTableImpl.h"

namespace qelbench {

namespace {

StdMaps::Key KeyOf(const _SHAREDSEQUENCE_octet& iOctets) { return StdMaps::Key{iOctets}; }

}  // namespace

// Hashes the octets themselves, not their address, so a caller's probe and a stored view with
// equal octets give the same hash.
std::size_t StdMaps::KeyHash::operator()(const Key& iKey) const {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(iKey.octets_.data()), iKey.octets_.length()));
}

HRESULT StdMaps::Reduce(const _SEQUENCE_octet& iKey, Probe& oProbe) {
  return ReduceToView(iKey, oProbe);
}

StdMaps::ByUuid::iterator StdMaps::Find(ByUuid& ioMap, const Probe& iKey) {
  return ioMap.find(KeyOf(iKey));
}

StdMaps::ByUuid::const_iterator StdMaps::Find(const ByUuid& iMap, const Probe& iKey) {
  return iMap.find(KeyOf(iKey));
}

std::pair<StdMaps::ByUuid::iterator, bool> StdMaps::Insert(ByUuid& ioMap, const Probe& iKey,
                                                           QELBaseUnknown* iObject,
                                                           const QELUnicodeString& iType,
                                                           const _SEQUENCE_octet& iHistoUuid) {
  // A key already present leaves its entry untouched and returns false in second; the caller's
  // object and type are then not stored.
  auto inserted = ioMap.try_emplace(KeyOf(iKey), iKey, iObject, iType, iHistoUuid);
  // The new key still views the probe's octets, which may not outlive the call, so it is pointed
  // at the node's own uuid_. The octets are equal, so hash and bucket stay right, and a rehash
  // moves no node, so the view stays valid.
  if (inserted.second) inserted.first->first.octets_ = ViewOf(inserted.first->second.uuid_);
  return inserted;
}

StdMaps::ByUuid::iterator StdMaps::IteratorOf(ByUuid& ioMap, const Member& iMember) {
  return ioMap.find(iMember->first);
}

StdMaps::Group& StdMaps::GroupFor(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid) {
  auto inserted = ioMap.try_emplace(KeyOf(ViewOf(iHistoUuid)), iHistoUuid);
  // Same switch as in Insert: a new group's key must view its own key_, not the caller's
  // iHistoUuid.
  if (inserted.second) inserted.first->first.octets_ = ViewOf(inserted.first->second.key_);
  return inserted.first->second;
}

StdMaps::ByHisto::iterator StdMaps::FindGroup(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid) {
  // Unlike GroupFor, creates nothing: an unknown history key gives end().
  return ioMap.find(KeyOf(ViewOf(iHistoUuid)));
}

template class MapTable<StdMaps>;

}  // namespace qelbench
