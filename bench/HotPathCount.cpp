// HotPathCount: one hot path of the table, called a fixed number of times,
// for counting the instructions each call executes (count-hot-paths.sh runs
// it under callgrind, collecting inside the entry point only).
//
//   QELPDMTOSHotPathCount OPERATION [CALLS [RECORDS]]
//
// fills a table, through the shared library as users call it, with RECORDS
// records (default 10000): random bare UUIDs, history keys shared by groups
// of four, the even groups' keys bare UUIDs and the odd groups' composite
// names of 25 octets (their own reduced keys). Then it makes exactly CALLS
// calls (default 100000) of one entry point, cycling through up to 65536 keys
// in random order:
//   locate-hit        Locate by the bare UUID of a registered record
//   locate-miss       Locate by a bare UUID not registered
//   locate-hit-name   Locate by a composite name of 35 octets reducing to a
//                     registered UUID
//   locate-miss-name  the same for UUIDs not registered
//   walk-first        LocateFirstForHisto of an even group's key (the walk
//                     goes no further)
//   walk-next         LocateNextForHisto along whole walks of even groups
//                     (three steps that return an object and the one that
//                     ends the walk, per group of four); each walk starts
//                     with a LocateFirstForHisto, which is not counted
//   walk-first-name, walk-next-name: the same over the odd groups
// Every object handed out is released at once. The program prints what it
// ran, and a checksum of the statuses so that no call can be left out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchKeys.h"
#include "PlainObject.h"
#include "QELPDMTOSManager.h"

namespace {

using qelbench::Name;
using qelbench::RandomUuid;

constexpr std::size_t kMaxKeys = 1u << 16;
// A type name the table knows (kept as a one-character code).
const char* const kType = "ArvexReference";

struct World {
  std::vector<PlainObject> objects_;
  QELPDMTOSManager table_;
  std::vector<_SEQUENCE_octet> hits_, misses_, hitNames_, missNames_, groups_, groupNames_;
};

void Fill(std::size_t iRecords, World& oWorld) {
  std::mt19937_64 random(0x5EED);
  oWorld.objects_.resize(iRecords);
  std::vector<_SEQUENCE_octet> uuids;
  _SEQUENCE_octet group;
  for (std::size_t i = 0; i < iRecords; ++i) {
    uuids.push_back(RandomUuid(random));
    if (i % 4 == 0) {
      const _SEQUENCE_octet histo = RandomUuid(random);
      const bool even = (i / 4) % 2 == 0;
      group = even ? histo : Name(histo, 4, 0, 0);
      (even ? oWorld.groups_ : oWorld.groupNames_).push_back(group);
    }
    oWorld.table_.Append(uuids.back(), group, &oWorld.objects_[i], kType);
  }
  std::shuffle(uuids.begin(), uuids.end(), random);
  std::shuffle(oWorld.groups_.begin(), oWorld.groups_.end(), random);
  std::shuffle(oWorld.groupNames_.begin(), oWorld.groupNames_.end(), random);
  for (std::size_t q = 0; q < uuids.size() && q < kMaxKeys; ++q) {
    oWorld.hits_.push_back(uuids[q]);
    oWorld.hitNames_.push_back(Name(uuids[q], 0, 6, 8));
    oWorld.misses_.push_back(RandomUuid(random));
    oWorld.missNames_.push_back(Name(oWorld.misses_.back(), 0, 6, 8));
  }
  if (oWorld.groups_.size() > kMaxKeys) oWorld.groups_.resize(kMaxKeys);
  if (oWorld.groupNames_.size() > kMaxKeys) oWorld.groupNames_.resize(kMaxKeys);
}

void Drop(QELBaseUnknown* iObject) {
  if (iObject) iObject->Release();
}

// The measured calls, out of line so that a profile can name them too.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
long long
LocateCalls(QELPDMTOSManager& ioTable, const std::vector<_SEQUENCE_octet>& iKeys,
            long long iCalls) {
  long long sum = 0;
  std::size_t i = 0;
  for (long long c = 0; c < iCalls; ++c) {
    QELBaseUnknown* object = nullptr;
    sum += ioTable.Locate(iKeys[i], object);
    Drop(object);
    if (++i == iKeys.size()) i = 0;
  }
  return sum;
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
long long
WalkFirstCalls(QELPDMTOSManager& ioTable, const std::vector<_SEQUENCE_octet>& iGroups,
               long long iCalls) {
  long long sum = 0;
  std::size_t i = 0;
  for (long long c = 0; c < iCalls; ++c) {
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    sum += ioTable.LocateFirstForHisto(iGroups[i], cursor, object);
    Drop(object);
    if (++i == iGroups.size()) i = 0;
  }
  return sum;
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
long long
WalkNextCalls(QELPDMTOSManager& ioTable, const std::vector<_SEQUENCE_octet>& iGroups,
              long long iCalls) {
  long long sum = 0;
  std::size_t i = 0;
  for (long long c = 0; c < iCalls;) {
    void* cursor = nullptr;
    QELBaseUnknown* object = nullptr;
    HRESULT hr = ioTable.LocateFirstForHisto(iGroups[i], cursor, object);
    if (++i == iGroups.size()) i = 0;
    while (hr == S_OK && c < iCalls) {
      Drop(object);
      hr = ioTable.LocateNextForHisto(cursor, object);
      sum += hr;
      ++c;
    }
    Drop(object);
  }
  return sum;
}

int Usage() {
  std::fprintf(stderr,
               "usage: QELPDMTOSHotPathCount OPERATION [CALLS [RECORDS]]\n"
               "  OPERATION: locate-hit locate-miss locate-hit-name locate-miss-name\n"
               "             walk-first walk-next walk-first-name walk-next-name\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return Usage();
  const std::string operation = argv[1];
  const long long calls = argc > 2 ? std::atoll(argv[2]) : 100000;
  const long long records = argc > 3 ? std::atoll(argv[3]) : 10000;
  if (calls < 1 || records < 8) return Usage();

  World world;
  Fill(static_cast<std::size_t>(records), world);
  long long sum = 0;
  const char* entry = nullptr;
  if (operation == "locate-hit") {
    sum = LocateCalls(world.table_, world.hits_, calls);
    entry = "Locate";
  } else if (operation == "locate-miss") {
    sum = LocateCalls(world.table_, world.misses_, calls);
    entry = "Locate";
  } else if (operation == "locate-hit-name") {
    sum = LocateCalls(world.table_, world.hitNames_, calls);
    entry = "Locate";
  } else if (operation == "locate-miss-name") {
    sum = LocateCalls(world.table_, world.missNames_, calls);
    entry = "Locate";
  } else if (operation == "walk-first") {
    sum = WalkFirstCalls(world.table_, world.groups_, calls);
    entry = "LocateFirstForHisto";
  } else if (operation == "walk-next") {
    sum = WalkNextCalls(world.table_, world.groups_, calls);
    entry = "LocateNextForHisto";
  } else if (operation == "walk-first-name") {
    sum = WalkFirstCalls(world.table_, world.groupNames_, calls);
    entry = "LocateFirstForHisto";
  } else if (operation == "walk-next-name") {
    sum = WalkNextCalls(world.table_, world.groupNames_, calls);
    entry = "LocateNextForHisto";
  } else {
    return Usage();
  }
  std::printf("%s: %lld calls of QELPDMTOSManager::%s on %lld records (status sum %lld)\n",
              operation.c_str(), calls, entry, records, sum);
  return 0;
}
