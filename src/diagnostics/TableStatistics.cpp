// The table's statistics: storage, both indexes' chain lengths and the
// history groups, read without changing anything.
//
// Cost: one pass over every record of every bucket and one over each chain,
// plus sorting the history keys of each history chain. What is allocated (the
// buckets' address ranges, the chain lengths, one history chain's live
// records at a time) comes from the nothrow allocation functions
// (NothrowArray.h): room that cannot be had ends the measurement with
// E_OUTOFMEMORY, and nothing else can fail. The standard algorithms are given
// the measurement's own types and comparators, so that their instantiations
// stay inside the library.
//
// A table whose links are corrupt is measured all the same: a walk stops at a
// link that is no record of the table, or after as many steps as the table
// has records (a cycle), and counts the chain as cut short.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QELPDMTOSBucket.h"
#include "QELPDMTOSDiagnostics.h"
#include "diagnostics/ListCycle.h"
#include "diagnostics/NothrowArray.h"
#include "host/PublicCall.h"
#include "index/ChainLinks.h"
#include "index/KeyEquality.h"
#include "record/TableAccess.h"

namespace {

typedef QELPDMTOSRecord Record;
typedef qelpdmtos::TableAccess View;
using qelpdmtos::NothrowArray;

// The addresses of one bucket's records: [first_, end_).
struct Range {
  std::uintptr_t first_, end_;
};

// The record arrays of a table, sorted by address, to tell whether a link
// names one of its records.
class RecordRanges {
 public:
  bool Add(const QELPDMTOSBucket& iBucket) {
    if (!iBucket._Records || iBucket._Size <= 0) return true;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(iBucket._Records);
    return ranges_.Push(
        {first, first + static_cast<std::uintptr_t>(iBucket._Size) * sizeof(Record)});
  }
  void Sort() {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range& iA, const Range& iB) { return iA.first_ < iB.first_; });
  }
  bool Holds(const Record* iRecord) const {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(iRecord);
    // The first range starting past a, then the one before it.
    const Range* it = std::upper_bound(
        ranges_.begin(), ranges_.end(), a,
        [](std::uintptr_t iAddress, const Range& iRange) { return iAddress < iRange.first_; });
    if (it == ranges_.begin()) return false;
    --it;
    return a < it->end_ && (a - it->first_) % sizeof(Record) == 0;
  }

 private:
  NothrowArray<Range> ranges_;
};

int Bin(long long iLength) {
  if (iLength <= 1) return static_cast<int>(iLength);
  int log = 0;
  while ((1LL << log) < iLength) ++log;
  return 1 + log;
}

bool KeyLess(const _SEQUENCE_octet* iA, const _SEQUENCE_octet* iB) {
  if (iA->length() != iB->length()) return iA->length() < iB->length();
  return iA->length() && std::memcmp(iA->data(), iB->data(), iA->length()) < 0;
}

// A live record with a fingerprint of its history key; and a history key
// with its fingerprint.
struct Printed {
  std::uint64_t print_;
  const Record* record_;
};
struct PrintedKey {
  std::uint64_t print_;
  const _SEQUENCE_octet* key_;
};
typedef NothrowArray<Printed> PrintedRecords;

// A chain's length, as the median search sorts it.
struct Length {
  long long value_;
};

// Walks every chain of one index, calling iEnd(length, live records) at the
// end of each chain (false from it ends the walk); each live record comes
// with iPrint(record), taken while the record is at hand. The chains are
// walked sixteen at a time, one step of each in turn: each step is a memory
// trip to a record anywhere in the buckets, and independent trips overlap
// where one walk after the other would wait on each. False when room cannot
// be had.
template <class Links, class Print, class End>
bool WalkChains(const QELPDMTOSManager& iTable, int iChains, const RecordRanges& iRanges,
                long long iBound, Print iPrint, End iEnd, QELPDMTOSChainStatistics& oShape) {
  typedef qelpdmtos::Chain<Links> Chain;
  oShape.chains_ = iChains;
  NothrowArray<Length> lengths;
  if (!lengths.Assign(static_cast<std::size_t>(iChains), Length{0})) return false;
  constexpr int kLanes = 16;
  struct Lane {
    const Record* at_ = nullptr;
    long long length_ = 0;
    PrintedRecords live_;
  } lanes[kLanes];
  for (int base = 0; base < iChains; base += kLanes) {
    const int n = std::min(kLanes, iChains - base);
    for (int k = 0; k < n; ++k) {
      lanes[k].at_ = Chain::Head(iTable, base + k);
      lanes[k].length_ = 0;
      lanes[k].live_.Clear();
    }
    for (int active = n; active > 0;) {
      active = 0;
      for (int k = 0; k < n; ++k) {
        Lane& lane = lanes[k];
        const Record* r = lane.at_;
        if (!r) continue;
        if (!iRanges.Holds(r) || lane.length_ > iBound) {
          ++oShape.cutShort_;
          lane.at_ = nullptr;
          continue;
        }
        ++lane.length_;
        if (View::Object(*r) && !lane.live_.Push({iPrint(r), r})) return false;
        lane.at_ = Chain::Next(*r);
        ++active;
      }
    }
    for (int k = 0; k < n; ++k) {
      const long long length = lanes[k].length_;
      if (!iEnd(length, lanes[k].live_)) return false;
      lengths[static_cast<std::size_t>(base + k)].value_ = length;
      oShape.records_ += length;
      oShape.sumOfPositions_ += length * (length + 1) / 2;
      if (length) ++oShape.used_;
      // A chain is at most one longer than the table has records: the last
      // bin is never reached.
      const int bin = std::min(Bin(length), QELPDMTOSChainStatistics::kLengthBins - 1);
      if (oShape.lengthBins_ <= bin) oShape.lengthBins_ = bin + 1;
      ++oShape.lengthHistogram_[bin];
    }
  }
  if (iChains > 0) {
    const auto less = [](const Length& iA, const Length& iB) { return iA.value_ < iB.value_; };
    oShape.minLength_ = std::min_element(lengths.begin(), lengths.end(), less)->value_;
    oShape.maxLength_ = std::max_element(lengths.begin(), lengths.end(), less)->value_;
    Length* middle = lengths.begin() + (iChains - 1) / 2;
    std::nth_element(lengths.begin(), middle, lengths.end(), less);
    oShape.medianLength_ = middle->value_;
  }
  return true;
}

// The buckets, their records and the free list; oRanges the buckets' record
// arrays, sorted. False when room cannot be had.
bool MeasureStorage(const QELPDMTOSManager& iTable, RecordRanges& oRanges,
                    QELPDMTOSTableStatistics& oStats) {
  const QELPDMTOSBucket* first = View::FirstBucket(iTable);
  const QELPDMTOSBucket* cycle =
      qelpdmtos::CycleStart(first, [](const QELPDMTOSBucket* iB) { return iB->_Next; });
  bool cycleMet = false;
  for (const QELPDMTOSBucket* b = first; b && !(b == cycle && cycleMet); b = b->_Next) {
    cycleMet = cycleMet || b == cycle;
    ++oStats.buckets_;
    if (!oRanges.Add(*b)) return false;
    if (!b->_Records) continue;
    oStats.capacity_ += b->_Size;
    for (int i = 0; i < b->_Size; ++i)
      ++(View::Object(b->_Records[i]) ? oStats.live_ : oStats.free_);
  }
  oRanges.Sort();
  const long long bound = oStats.capacity_;

  for (const Record* r = View::FirstFreeRecord(iTable); r; r = qelpdmtos::UuidChain::Next(*r)) {
    if (!oRanges.Holds(r) || oStats.freeListed_ > bound) {
      oStats.freeListCutShort_ = 1;
      break;
    }
    ++oStats.freeListed_;
  }
  return true;
}

// A fingerprint of a record's history key: the first and last eight octets
// and the length, a few loads and no loop, so as not to hold up the walks'
// memory trips.
std::uint64_t HistoryPrint(const Record* iR) {
  const _SEQUENCE_octet& key = View::HistoUuid(*iR);
  const std::uint32_t n = key.length();
  std::uint64_t head = 0, tail = 0;
  if (n >= 8) {
    std::memcpy(&head, key.data(), 8);
    std::memcpy(&tail, key.data() + (n - 8), 8);
  } else if (n) {
    std::memcpy(&head, key.data(), n);
  }
  return (head * 0x9E3779B97F4A7C15ULL) ^ (tail + n) * 0xC2B2AE3D27D4EB4FULL;
}

// History groups: the keys of each chain sorted, equal runs counted. A walk
// of any group visits its whole chain, records of other keys included.
// Sorted by a fingerprint first, so that most comparisons touch no record.
// False when room cannot be had.
bool MeasureGroups(const QELPDMTOSManager& iTable, int iChains, const RecordRanges& iRanges,
                   long long iBound, QELPDMTOSTableStatistics& oStats) {
  NothrowArray<PrintedKey> keys;
  const _SEQUENCE_octet* largestKey = nullptr;
  auto endChain = [&](long long iLength, const PrintedRecords& iLive) {
    keys.Clear();
    for (const Printed& r : iLive)
      if (!keys.Push({r.print_, &View::HistoUuid(*r.record_)})) return false;
    std::sort(keys.begin(), keys.end(), [](const PrintedKey& iA, const PrintedKey& iB) {
      return iA.print_ != iB.print_ ? iA.print_ < iB.print_ : KeyLess(iA.key_, iB.key_);
    });
    for (std::size_t i = 0; i < keys.Size();) {
      std::size_t j = i + 1;
      while (j < keys.Size() && keys[j].print_ == keys[i].print_ &&
             qelpdmtos::SameKey(*keys[i].key_, *keys[j].key_))
        ++j;
      const long long size = static_cast<long long>(j - i);
      ++oStats.groups_;
      oStats.walkVisits_ += iLength;
      if (size > oStats.largestGroup_) {
        oStats.largestGroup_ = size;
        largestKey = keys[i].key_;
      }
      i = j;
    }
    return true;
  };
  if (!WalkChains<qelpdmtos::HistoLinks>(iTable, iChains, iRanges, iBound, HistoryPrint, endChain,
                                         oStats.history_))
    return false;
  if (largestKey) {
    oStats.largestGroupKeyLength_ = largestKey->length();
    const std::uint32_t held =
        std::min(largestKey->length(), QELPDMTOSTableStatistics::kKeyCapacity);
    if (held) std::memcpy(oStats.largestGroupKey_, largestKey->data(), held);
  }
  return true;
}

// False when room cannot be had.
bool Measure(const QELPDMTOSManager& iTable, QELPDMTOSTableStatistics& oStats) {
  RecordRanges ranges;
  if (!MeasureStorage(iTable, ranges, oStats)) return false;
  const long long bound = oStats.capacity_;
  const int chains = View::HashSize(iTable);
  if (chains <= 0) return true;
  if (!WalkChains<qelpdmtos::UuidLinks>(
          iTable, chains, ranges, bound, [](const Record*) { return std::uint64_t(0); },
          [](long long, const PrintedRecords&) { return true; }, oStats.uuid_))
    return false;
  return MeasureGroups(iTable, chains, ranges, bound, oStats);
}

}  // namespace

HRESULT QELPDMTOSGetTableStatistics(const QELPDMTOSManager& iManager,
                                    QELPDMTOSTableStatistics& oStatistics) {
  const qelpdmtos::host::CallScope call(qelpdmtos::host::StatisticsCall{});
  oStatistics = QELPDMTOSTableStatistics();
  if (Measure(iManager, oStatistics)) return S_OK;
  oStatistics = QELPDMTOSTableStatistics();
  return E_OUTOFMEMORY;
}
