// The flat peers on boost::unordered_flat_map: keys hashed with boost::hash
// (the map mixes the result itself, boost::hash not being avalanching).
#include <boost/container_hash/hash.hpp>

#include "FlatTableImpl.h"

namespace qelbench {

std::size_t BoostFlat::UuidHash::operator()(const Uuid16& iKey) const {
  std::size_t seed = 0;
  boost::hash_combine(seed, iKey.lo_);
  boost::hash_combine(seed, iKey.hi_);
  return seed;
}

std::size_t BoostFlat::OctetsHash::operator()(const OctetsView& iKey) const {
  return boost::hash_range(iKey.data_, iKey.data_ + iKey.length_);
}

template class FlatTable<BoostFlat>;
template class GroupedTable<BoostFlat>;

}  // namespace qelbench
