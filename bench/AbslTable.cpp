// The peer on absl::flat_hash_map written with care: keys reduced into views
// and found by heterogeneous lookup.
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include <tuple>

#include "MapTableImpl.h"

namespace qelbench {

namespace {

// A bare UUID hashes as the two words it is; longer keys as octet strings.
std::size_t HashOctets(const unsigned char* iOctets, std::uint32_t iLength) {
  if (iLength == 16) return absl::HashOf(LoadWord64(iOctets), LoadWord64(iOctets + 8));
  return absl::Hash<absl::string_view>()(
      absl::string_view(reinterpret_cast<const char*>(iOctets), iLength));
}

}  // namespace

std::size_t AbslMaps::KeyHash::operator()(const _SEQUENCE_octet& iKey) const {
  return HashOctets(iKey.data(), iKey.length());
}

std::size_t AbslMaps::KeyHash::operator()(const _SHAREDSEQUENCE_octet& iKey) const {
  return HashOctets(iKey.data(), iKey.length());
}

HRESULT AbslMaps::Reduce(const _SEQUENCE_octet& iKey, Probe& oProbe) {
  return ReduceToView(iKey, oProbe);
}

AbslMaps::ByUuid::iterator AbslMaps::Find(ByUuid& ioMap, const Probe& iKey) {
  return ioMap.find(iKey);
}

AbslMaps::ByUuid::const_iterator AbslMaps::Find(const ByUuid& iMap, const Probe& iKey) {
  return iMap.find(iKey);
}

std::pair<AbslMaps::ByUuid::iterator, bool> AbslMaps::Insert(ByUuid& ioMap, const Probe& iKey,
                                                             QELBaseUnknown* iObject,
                                                             const QELUnicodeString& iType,
                                                             const _SEQUENCE_octet& iHistoUuid) {
  // One probe; the stored key is built in its slot only when the key is new.
  bool fresh = false;
  const auto it = ioMap.lazy_emplace(iKey, [&](const auto& iConstruct) {
    fresh = true;
    iConstruct(std::piecewise_construct, std::forward_as_tuple(iKey.data(), iKey.length()),
               std::forward_as_tuple(iObject, iType, iHistoUuid));
  });
  return {it, fresh};
}

AbslMaps::Entry& AbslMaps::EntryOf(ByUuid& ioMap, const Member& iMember) {
  return ioMap.find(iMember)->second;
}

AbslMaps::ByUuid::iterator AbslMaps::IteratorOf(ByUuid& ioMap, const Member& iMember) {
  return ioMap.find(iMember);
}

AbslMaps::Group& AbslMaps::GroupFor(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid) {
  return ioMap[iHistoUuid];
}

AbslMaps::ByHisto::iterator AbslMaps::FindGroup(ByHisto& ioMap, const _SEQUENCE_octet& iHistoUuid) {
  return ioMap.find(iHistoUuid);
}

template class MapTable<AbslMaps>;

}  // namespace qelbench
