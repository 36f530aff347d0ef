#include "QELPDMTOSInspector.h"

#include <cstddef>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "ChainAlgorithm.h"
#include "RecordSlot.h"

#if defined(QELPDMTOS_INSPECT_MODULE)
#include "BucketCounter.h"
std::uint16_t& QELPDMTOSInspector::BucketCounterRef() { return BucketCounter; }
#endif

namespace {

constexpr int kHashSize = kQELPDMTOSChainCount;

// Where a record pointer lies among a manager's buckets.
struct Place {
  int _Bucket;  // position in the bucket list, -1 outside every bucket
  long _Index;  // record index within that bucket
};

struct BucketView {
  std::uintptr_t _First;
  std::uintptr_t _End;
  long _Size;
};

// "UNDEF" (never used) or "DELETED" (used before).
bool IsFreeType(const char* iType) {
  return std::strcmp(iType, "UNDEF") == 0 || std::strcmp(iType, "DELETED") == 0;
}

std::string Describe(const Place& iPlace) {
  std::ostringstream out;
  out << "bucket " << iPlace._Bucket << " record " << iPlace._Index;
  return out.str();
}

}  // namespace

QELPDMTOSInspector::ManagerOffsets QELPDMTOSInspector::ManagerFieldOffsets() {
  static_assert(std::is_standard_layout<Manager>::value, "offsetof needs a standard layout");
  return {offsetof(Manager, _HashSize), offsetof(Manager, _FirstInUuidCell),
          offsetof(Manager, _FirstInHistoUuidCell), offsetof(Manager, _FirstBucket),
          offsetof(Manager, _FirstFreeRecord)};
}

int QELPDMTOSInspector::BucketCount(const Manager& iM) {
  int n = 0;
  for (const QELPDMTOSBucket* b = iM._FirstBucket; b; b = b->_Next) ++n;
  return n;
}

long long QELPDMTOSInspector::FreeListLength(const Manager& iM) {
  long long n = 0;
  for (const Record* r = iM._FirstFreeRecord; r; r = r->_NextInUuidCell) ++n;
  return n;
}

long long QELPDMTOSInspector::CheckAllRecords(const Manager& iM) {
  long long n = 0;
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (Record* r = iM.GetNextTOSRecord(bucket, index, 0); r;
       r = iM.GetNextTOSRecord(bucket, index, 0)) {
    iM.CheckRecordIntegrity(r);
    ++n;
  }
  return n;
}

std::vector<std::string> QELPDMTOSInspector::CheckTable(const Manager& iM) {
  std::vector<std::string> faults;
  auto fault = [&faults](const std::string& iText) { faults.push_back(iText); };

  // The head arrays are built with kHashSize entries; another size would make
  // the walk read past them, and the hashes would tell nothing.
  const bool hashSizeSound = iM._HashSize == kHashSize;
  if (!hashSizeSound)
    fault("_HashSize is " + std::to_string(iM._HashSize) + ", not " + std::to_string(kHashSize) +
          ": chains not checked");

  // Buckets; a bucket met twice ends the list (cycle).
  std::vector<BucketView> buckets;
  std::vector<const QELPDMTOSBucket*> bucketPtrs;
  std::unordered_set<const QELPDMTOSBucket*> seenBuckets;
  for (const QELPDMTOSBucket* b = iM._FirstBucket; b; b = b->_Next) {
    if (!seenBuckets.insert(b).second) {
      fault("bucket list: bucket " + std::to_string(buckets.size()) +
            " leads back to an earlier bucket (cycle)");
      break;
    }
    if (!b->_Records || b->_Size <= 0) {
      fault("bucket " + std::to_string(buckets.size()) + " has no records");
      buckets.push_back({0, 0, 0});
    } else {
      const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(b->_Records);
      buckets.push_back(
          {first, first + static_cast<std::uintptr_t>(b->_Size) * sizeof(Record), b->_Size});
      if (b->_Size != kHashSize)
        fault("bucket " + std::to_string(buckets.size() - 1) + " holds " +
              std::to_string(b->_Size) + " records, not " + std::to_string(kHashSize));
    }
    bucketPtrs.push_back(b);
  }
  auto placeOf = [&bucketPtrs](const Record* iRecord) {
    for (std::size_t i = 0; i < bucketPtrs.size(); ++i) {
      long long index = 0;
      if (SlotInBucket(*bucketPtrs[i], iRecord, index) == QELPDMTOSSlot::kRecord)
        return Place{static_cast<int>(i), static_cast<long>(index)};
    }
    return Place{-1, 0};
  };

  // Marks: how many times each record was met in each structure.
  std::vector<std::vector<unsigned char>> inUuid(buckets.size()), inHisto(buckets.size()),
      inFree(buckets.size());
  long long total = 0;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    inUuid[i].assign(buckets[i]._Size, 0);
    inHisto[i].assign(buckets[i]._Size, 0);
    inFree[i].assign(buckets[i]._Size, 0);
    total += buckets[i]._Size;
  }

  // Walks every chain of one index; returns how many live records it met.
  auto walkChains = [&](const char* iKind, Record** iHeads,
                        std::vector<std::vector<unsigned char>>& ioMarks, bool iHistory) {
    long long met = 0;
    if (!iHeads) {
      fault(std::string(iKind) + " head array missing");
      return met;
    }
    for (int h = 0; h < kHashSize; ++h) {
      const Record* prev = nullptr;
      long long steps = 0;
      for (const Record* r = iHeads[h]; r;
           prev = r, r = iHistory ? r->_NextInHistoUuidCell : r->_NextInUuidCell) {
        // Built only for a fault: this loop visits every live record twice.
        auto where = [&] { return std::string(iKind) + " chain " + std::to_string(h); };
        if (++steps > total + 1) {
          fault(where() + ": does not end (cycle)");
          break;
        }
        const Place p = placeOf(r);
        if (p._Bucket < 0) {
          fault(where() + ": link to an address that is no record of the table");
          break;
        }
        if (ioMarks[p._Bucket][p._Index]++) {
          fault(where() + ": " + Describe(p) + " met twice (cycle or shared)");
          break;
        }
        const Record* back = iHistory ? r->_PrevInHistoUuidCell : r->_PrevInUuidCell;
        if (back != prev)
          fault(where() + ": " + Describe(p) + " previous link disagrees with its predecessor");
        if (!r->_Object) {
          fault(where() + ": " + Describe(p) + " is free but chained");
          continue;
        }
        ++met;
        const int hash = iHistory ? iM.FullHashFunction(r->_HistoUuid) : iM.HashFunction(r->_Uuid);
        if (hash != h)
          fault(where() + ": " + Describe(p) + " hashes to chain " + std::to_string(hash));
      }
    }
    return met;
  };
  long long uuidChained = 0, histoChained = 0;
  if (hashSizeSound) {
    uuidChained = walkChains("UUID", iM._FirstInUuidCell, inUuid, false);
    histoChained = walkChains("history", iM._FirstInHistoUuidCell, inHisto, true);
  }

  // Free list.
  long long freeListed = 0;
  for (const Record* r = iM._FirstFreeRecord; r; r = r->_NextInUuidCell) {
    if (freeListed + 1 > total + 1) {
      fault("free list does not end (cycle)");
      break;
    }
    const Place p = placeOf(r);
    if (p._Bucket < 0) {
      fault("free list: link to an address that is no record of the table");
      break;
    }
    if (inFree[p._Bucket][p._Index]++) {
      fault("free list: " + Describe(p) + " met twice (cycle)");
      break;
    }
    ++freeListed;
    if (r->_Object) fault("free list: " + Describe(p) + " is live");
  }

  // Every record: live ones once in each index with well-formed keys, no two
  // with one UUID key; free ones on the free list and empty.
  long long live = 0, free = 0;
  std::unordered_map<std::string, Place> owners;
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    if (buckets[b]._Size <= 0) continue;
    const Record* records = bucketPtrs[b]->_Records;
    for (long i = 0; i < buckets[b]._Size; ++i) {
      const Record& r = records[i];
      const Place p{static_cast<int>(b), i};
      if (r._Object) {
        ++live;
        if (hashSizeSound && inUuid[b][i] != 1)
          fault(Describe(p) + " is live but in no UUID chain");
        if (hashSizeSound && inHisto[b][i] != 1)
          fault(Describe(p) + " is live but in no history chain");
        if (inFree[b][i]) fault(Describe(p) + " is live but on the free list");
        _SEQUENCE_octet reduced;
        if (QELPDMTOSManager::ExtractUuidInLS(r._Uuid, reduced) < 0 || reduced != r._Uuid)
          fault(Describe(p) + " UUID key is not a reduced key");
        if (QELPDMTOSManager::ExtractUuidInLS(r._HistoUuid, reduced) < 0)
          fault(Describe(p) + " history key does not reduce");
        const std::string key(reinterpret_cast<const char*>(r._Uuid.data()), r._Uuid.length());
        const auto inserted = owners.emplace(key, p);
        if (!inserted.second)
          fault(Describe(p) + " shares its UUID key with " + Describe(inserted.first->second));
      } else {
        ++free;
        if (!inFree[b][i]) fault(Describe(p) + " is free but not on the free list");
        if (r._Uuid.length() || r._HistoUuid.length())
          fault(Describe(p) + " is free but keeps a key");
        if (r._PrevInHistoUuidCell || r._NextInHistoUuidCell)
          fault(Describe(p) + " is free but keeps history links");
        if (!IsFreeType(r._Type.CastToCharPtr()))
          fault(Describe(p) + " is free but typed \"" + r._Type.CastToCharPtr() + "\"");
      }
    }
  }
  const long long capacity = static_cast<long long>(buckets.size()) * kHashSize;
  if (live + free != capacity)
    fault("live " + std::to_string(live) + " + free " + std::to_string(free) + " records != " +
          std::to_string(buckets.size()) + " buckets x " + std::to_string(kHashSize));
  if (hashSizeSound && (uuidChained != live || histoChained != live))
    fault("live records " + std::to_string(live) + ", chained by UUID " +
          std::to_string(uuidChained) + ", by history " + std::to_string(histoChained));
  if (freeListed != free)
    fault("free records " + std::to_string(free) + ", on the free list " +
          std::to_string(freeListed));
  return faults;
}
