// The flat peers on absl::flat_hash_map: keys hashed with absl::Hash.
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include "FlatTableImpl.h"

namespace qelbench {

std::size_t AbslFlat::UuidHash::operator()(const Uuid16& iKey) const {
  return absl::HashOf(iKey.lo_, iKey.hi_);
}

std::size_t AbslFlat::OctetsHash::operator()(const OctetsView& iKey) const {
  return absl::Hash<absl::string_view>()(
      absl::string_view(reinterpret_cast<const char*>(iKey.data_), iKey.length_));
}

template class FlatTable<AbslFlat>;
template class GroupedTable<AbslFlat>;

}  // namespace qelbench
