#include "TableStats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "KeySyntax.h"
#include "QELPDMTOSBucket.h"
#include "QELPDMTOSInspector.h"

namespace {

typedef QELPDMTOSRecord Record;

// The record arrays of a table, sorted by address, to tell whether a link
// names one of its records.
class RecordRanges {
 public:
  void Add(const QELPDMTOSBucket& iBucket) {
    if (!iBucket._Records || iBucket._Size <= 0) return;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(iBucket._Records);
    ranges_.push_back({first, first + static_cast<std::uintptr_t>(iBucket._Size) * sizeof(Record)});
  }
  void Sort() { std::sort(ranges_.begin(), ranges_.end()); }
  bool Holds(const Record* iRecord) const {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(iRecord);
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(),
                               std::make_pair(a, UINTPTR_MAX));  // first range starting past a
    if (it == ranges_.begin()) return false;
    --it;
    return a < it->second && (a - it->first) % sizeof(Record) == 0;
  }

 private:
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges_;
};

int Bin(long long iLength) {
  if (iLength <= 1) return static_cast<int>(iLength);
  int log = 0;
  while ((1LL << log) < iLength) ++log;
  return 1 + log;
}

std::string BinLabel(std::size_t iBin) {
  if (iBin <= 2) return std::to_string(iBin);
  const long long high = 1LL << (iBin - 1), low = (high >> 1) + 1;
  return std::to_string(low) + "-" + std::to_string(high);
}

bool KeyLess(const _SEQUENCE_octet* iA, const _SEQUENCE_octet* iB) {
  if (iA->length() != iB->length()) return iA->length() < iB->length();
  return iA->length() && std::memcmp(iA->data(), iB->data(), iA->length()) < 0;
}

bool KeyEqual(const _SEQUENCE_octet* iA, const _SEQUENCE_octet* iB) {
  return iA->length() == iB->length() &&
         (!iA->length() || std::memcmp(iA->data(), iB->data(), iA->length()) == 0);
}

// Walks every chain of one index, calling iEnd(length, live records) at the
// end of each chain; each live record comes with iPrint(record), taken while
// the record is at hand. The chains are walked sixteen at a time, one step of each
// in turn: each step is a memory trip to a record anywhere in the buckets,
// and independent trips overlap where one walk after the other would wait on
// each.
typedef std::vector<std::pair<std::uint64_t, const Record*>> PrintedRecords;

template <class Print, class End>
ChainShape WalkChains(Record** iHeads, int iChains, bool iHistory, const RecordRanges& iRanges,
                      long long iBound, Print iPrint, End iEnd) {
  ChainShape shape;
  shape.chains_ = iChains;
  std::vector<long long> lengths(static_cast<std::size_t>(iChains), 0);
  constexpr int kLanes = 16;
  struct Lane {
    const Record* at_ = nullptr;
    long long length_ = 0;
    PrintedRecords live_;
  } lanes[kLanes];
  for (int base = 0; base < iChains; base += kLanes) {
    const int n = std::min(kLanes, iChains - base);
    for (int k = 0; k < n; ++k) {
      lanes[k].at_ = iHeads[base + k];
      lanes[k].length_ = 0;
      lanes[k].live_.clear();
    }
    for (int active = n; active > 0;) {
      active = 0;
      for (int k = 0; k < n; ++k) {
        Lane& lane = lanes[k];
        const Record* r = lane.at_;
        if (!r) continue;
        if (!iRanges.Holds(r) || lane.length_ > iBound) {
          ++shape.broken_;
          lane.at_ = nullptr;
          continue;
        }
        ++lane.length_;
        if (r->GetObject()) lane.live_.emplace_back(iPrint(r), r);
        lane.at_ = iHistory ? r->GetNextInHistoUuidCell() : r->GetNextInUuidCell();
        ++active;
      }
    }
    for (int k = 0; k < n; ++k) {
      const long long length = lanes[k].length_;
      iEnd(length, lanes[k].live_);
      lengths[static_cast<std::size_t>(base + k)] = length;
      shape._Records += length;
      shape.sumOfPositions_ += length * (length + 1) / 2;
      if (length) ++shape.used_;
      const std::size_t bin = static_cast<std::size_t>(Bin(length));
      if (shape.histogram_.size() <= bin) shape.histogram_.resize(bin + 1, 0);
      ++shape.histogram_[bin];
    }
  }
  if (iChains > 0) {
    shape.min_ = *std::min_element(lengths.begin(), lengths.end());
    shape.max_ = *std::max_element(lengths.begin(), lengths.end());
    auto middle = lengths.begin() + (iChains - 1) / 2;
    std::nth_element(lengths.begin(), middle, lengths.end());
    shape.median_ = *middle;
  }
  return shape;
}

// Two decimals, four below 1, none from 100: small tables' predictions stay
// visible, large ones' stay short. Fixed notation prints alike everywhere.
std::string Fixed(double iValue) {
  if (iValue == 0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, iValue >= 100 ? "%.0f" : iValue >= 1 ? "%.2f" : "%.4f", iValue);
  return text;
}

std::string PadLeft(const std::string& iText, std::size_t iWidth) {
  return iText.size() >= iWidth ? iText : std::string(iWidth - iText.size(), ' ') + iText;
}

void AddShape(const char* iName, const ChainShape& iShape, std::vector<std::string>& ioLines) {
  ioLines.push_back(std::string(iName) + " chains: " + std::to_string(iShape.used_) + " of " +
                    std::to_string(iShape.chains_) + " used, " + std::to_string(iShape._Records) +
                    " record(s); length min " + std::to_string(iShape.min_) + ", median " +
                    std::to_string(iShape.median_) + ", max " + std::to_string(iShape.max_));
  long long most = 1;
  for (long long n : iShape.histogram_) most = std::max(most, n);
  for (std::size_t bin = 0; bin < iShape.histogram_.size(); ++bin) {
    const long long n = iShape.histogram_[bin];
    const long long bar = n ? std::max(1LL, (n * 40 + most - 1) / most) : 0;
    std::string line =
        "  length " + PadLeft(BinLabel(bin), 9) + " | " + PadLeft(std::to_string(n), 7);
    if (bar) line += ' ' + std::string(static_cast<std::size_t>(bar), '#');
    ioLines.push_back(line);
  }
  if (iShape.broken_)
    ioLines.push_back(std::string(iName) + " chains: " + std::to_string(iShape.broken_) +
                      " cut short (a link to no record of the table, or a cycle)");
}

}  // namespace

TableStats MeasureTable(const QELPDMTOSManager& iTable) {
  TableStats stats;
  RecordRanges ranges;
  std::unordered_set<const QELPDMTOSBucket*> seen;
  for (const QELPDMTOSBucket* b = QELPDMTOSInspector::FirstBucket(iTable);
       b && seen.insert(b).second; b = b->_Next) {
    ++stats.buckets_;
    ranges.Add(*b);
    if (!b->_Records) continue;
    stats.capacity_ += b->_Size;
    for (int i = 0; i < b->_Size; ++i) ++(b->_Records[i].GetObject() ? stats.live_ : stats.free_);
  }
  ranges.Sort();
  const long long bound = stats.capacity_;

  for (const Record* r = QELPDMTOSInspector::FirstFreeRecord(iTable); r;
       r = r->GetNextInUuidCell()) {
    if (!ranges.Holds(r) || stats.freeListed_ > bound) {
      stats.freeListBroken_ = true;
      break;
    }
    ++stats.freeListed_;
  }

  const int chains = QELPDMTOSInspector::HashSize(iTable);
  if (chains <= 0) return stats;
  stats._Uuid = WalkChains(
      QELPDMTOSInspector::UuidHeads(iTable), chains, false, ranges, bound,
      [](const Record*) { return std::uint64_t(0); }, [](long long, const PrintedRecords&) {});

  // History groups: the keys of each chain sorted, equal runs counted. A walk
  // of any group visits its whole chain, records of other keys included.
  // Sorted by a fingerprint first, so that most comparisons touch no record.
  auto print = [](const Record* iR) {
    // The first and last eight octets and the length: a few loads, no loop,
    // so as not to hold up the walks' memory trips.
    const _SEQUENCE_octet& key = QELPDMTOSInspector::HistoUuid(*iR);
    const std::uint32_t n = key.length();
    std::uint64_t head = 0, tail = 0;
    if (n >= 8) {
      std::memcpy(&head, key.data(), 8);
      std::memcpy(&tail, key.data() + (n - 8), 8);
    } else if (n) {
      std::memcpy(&head, key.data(), n);
    }
    return (head * 0x9E3779B97F4A7C15ULL) ^ (tail + n) * 0xC2B2AE3D27D4EB4FULL;
  };
  std::vector<std::pair<std::uint64_t, const _SEQUENCE_octet*>> keys;
  auto endChain = [&](long long iLength, const PrintedRecords& iLive) {
    keys.clear();
    for (const auto& r : iLive)
      keys.emplace_back(r.first, &QELPDMTOSInspector::HistoUuid(*r.second));
    std::sort(keys.begin(), keys.end(), [](const auto& iA, const auto& iB) {
      return iA.first != iB.first ? iA.first < iB.first : KeyLess(iA.second, iB.second);
    });
    for (std::size_t i = 0; i < keys.size();) {
      std::size_t j = i + 1;
      while (j < keys.size() && keys[j].first == keys[i].first &&
             KeyEqual(keys[i].second, keys[j].second))
        ++j;
      const long long size = static_cast<long long>(j - i);
      ++stats.groups_;
      stats.walkVisits_ += iLength;
      if (size > stats.largestGroup_) {
        stats.largestGroup_ = size;
        stats.largestGroupKey_ = *keys[i].second;
      }
      i = j;
    }
  };
  stats.histo_ = WalkChains(QELPDMTOSInspector::HistoHeads(iTable), chains, true, ranges, bound,
                            print, endChain);
  return stats;
}

std::string StatsSummary(const TableStats& iStats) {
  return std::to_string(iStats.buckets_) + " bucket(s), " + std::to_string(iStats.live_) +
         " live record(s), " + std::to_string(iStats.free_) + " free";
}

std::vector<std::string> StatsLines(const TableStats& iStats) {
  std::vector<std::string> lines;
  lines.push_back("records: " + std::to_string(iStats.capacity_) + " in " +
                  std::to_string(iStats.buckets_) + " bucket(s); live " +
                  std::to_string(iStats.live_) + ", free " + std::to_string(iStats.free_) +
                  ", on the free list " + std::to_string(iStats.freeListed_) +
                  (iStats.freeListBroken_ ? " (cut short: a bad link or a cycle)" : ""));
  AddShape("UUID", iStats._Uuid, lines);
  AddShape("history", iStats.histo_, lines);
  std::string groups = "history groups: " + std::to_string(iStats.groups_);
  if (iStats.groups_)
    groups += ", the largest of " + std::to_string(iStats.largestGroup_) + " record(s) (key " +
              KeyText(iStats.largestGroupKey_) + ")";
  lines.push_back(groups);
  const double hit = iStats._Uuid._Records ? static_cast<double>(iStats._Uuid.sumOfPositions_) /
                                                 static_cast<double>(iStats._Uuid._Records)
                                           : 0.0;
  const double miss = iStats._Uuid.chains_ ? static_cast<double>(iStats._Uuid._Records) /
                                                 static_cast<double>(iStats._Uuid.chains_)
                                           : 0.0;
  const double walk =
      iStats.groups_ ? static_cast<double>(iStats.walkVisits_) / static_cast<double>(iStats.groups_)
                     : 0.0;
  lines.push_back("records visited, predicted: UUID lookup of a key in the table " + Fixed(hit) +
                  ", of a key not in it " + Fixed(miss) + "; history walk to its end " +
                  Fixed(walk));
  return lines;
}
