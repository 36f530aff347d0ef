// The indexes beside the chains answer what the chains answer.
//
// Two tables play the same session side by side: one with the chains alone
// (its slot tables never built), one with its indexes from its first bucket.
// Buckets hold a few records only (the chain count is set before the first
// bucket), so the session crosses many bucket additions: index builds,
// growths, rebuilds.
// Every call's status, the object handed out, the cursor's place, the trace
// and system-log text it writes, and at the end the dumps, must be the same;
// the whole-table checker (indexes included) stays clean on both. The session
// also re-keys records with the private UpdateRecord onto other records' keys
// (duplicate reduced keys), kills objects (purges in lookups and walks), keeps
// cursors across removals and reuse of their records, and forges cursors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FakeObject.h"
#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "TableFindings.h"
#include "index/SlotHash.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Manager = QELPDMTOSManager;
using Record = QELPDMTOSRecord;

constexpr int kKeys = 120;
constexpr int kHistories = 7;
constexpr int kCursors = 3;

// The checker's findings (the indexes' among them) but for repeated UUID
// keys, which the private re-key makes on purpose here.
std::vector<std::string> Faults(const Manager& iTable) {
  std::vector<std::string> faults;
  for (const std::string& f : TableFindings(iTable)) {
    if (f.find("shares its UUID key") == std::string::npos) faults.push_back(f);
  }
  return faults;
}

// The UUID slot table's slot count from its statistics line; 0 when it is off.
unsigned long UuidIndexSlots(const Manager& iTable) {
  unsigned long slots = 0;
  const std::vector<std::string> lines = Inspector::IndexStatistics(iTable);
  if (lines.size() < 2 ||
      std::sscanf(lines[1].c_str(), "UUID index on: %*u entries in %lu slots", &slots) != 1) {
    return 0;
  }
  return slots;
}

// A dump with the bucket number of each record line blanked: the two tables'
// buckets draw their numbers from one module-wide counter.
std::string WithoutBucketIds(const std::string& iDump) {
  std::string out;
  std::size_t at = 0;
  while (at < iDump.size()) {
    std::size_t end = iDump.find('\n', at);
    if (end == std::string::npos) end = iDump.size();
    std::string line = iDump.substr(at, end - at);
    if (line.size() > 10 && line[10] == '|') line.replace(0, 4, "####");
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

// An index statistics line up to its slot count (the probe lengths that
// follow depend on the hash).
std::string UpToSlots(const std::string& iLine) {
  const std::size_t at = iLine.find(" slots");
  return at == std::string::npos ? iLine : iLine.substr(0, at + 6);
}

// The three statistics lines, probe lengths left out.
std::vector<std::string> Shape(const Manager& iTable) {
  std::vector<std::string> lines = Inspector::IndexStatistics(iTable);
  for (std::string& line : lines) {
    const std::size_t probes = line.find(", probes per hit");
    if (probes == std::string::npos) continue;
    const std::size_t close = line.find(')', probes);
    line.erase(probes, close + 1 - probes);
  }
  return lines;
}

// No entry of an index that is on lies further from its home slot than the
// index has entries.
void ExpectProbesWithinEntries(const Manager& iTable) {
  const std::vector<std::string> stats = Inspector::IndexStatistics(iTable);
  for (std::size_t line = 1; line < stats.size(); ++line) {
    const std::string& l = stats[line];
    const std::size_t longestAt = l.find("(longest ");
    if (longestAt == std::string::npos) continue;
    const long entries = std::stol(l.substr(l.find(':') + 2));
    const long longest = std::stol(l.substr(longestAt + 9));
    EXPECT_GE(longest, 1) << l;
    EXPECT_LE(longest, std::max(entries, 1L)) << l;
  }
}

class SideIndexesTest : public RefCountFixture {
 protected:
  // One side of the comparison: a table and its own objects.
  struct Side {
    std::vector<FakeObject*> objects;
    std::unique_ptr<Manager> table;
    void* cursors[kCursors] = {nullptr, nullptr, nullptr};
  };

  void SetUpSides(int iChains) {
    for (int s = 0; s < 2; ++s) {
      for (int i = 0; i < kKeys; ++i) {
        FakeObject& o = Object("o" + std::to_string(i)).Unrecorded();
        o.AsPDMDataKind(i % 5 == 0 ? _SEQUENCE_octet() : Uuid(i));
        sides_[s].objects.push_back(&o);
      }
      sides_[s].table.reset(new Manager());
      Inspector::SetHashSize(*sides_[s].table, iChains);
    }
    Inspector::ChainsAlone(*sides_[0].table);
    Inspector::ForceIndexes(*sides_[1].table, 1);
    for (int i = 0; i < kKeys; ++i) {
      // Bare UUIDs, composite names reducing to their UUID, long names kept whole.
      if (i % 3 == 0) {
        keys_.push_back(Uuid(1000 + i));
      } else if (i % 3 == 1) {
        keys_.push_back(Composite(Uuid(1000 + i)));
      } else {
        keys_.push_back(Composite(Uuid(1000 + i), Text(std::string(30, 'k')), Text("r")));
      }
    }
    for (int h = 0; h < kHistories; ++h) {
      histories_.push_back(h % 2 ? Uuid(50 + h)
                                 : Composite(Uuid(50 + h), Text("v" + std::to_string(h))));
    }
  }

  // Which of the side's objects iObject is (-1 for null), released.
  static int Handed(Side& ioSide, QELBaseUnknown* iObject) {
    if (!iObject) return -1;
    iObject->Release();
    for (std::size_t i = 0; i < ioSide.objects.size(); ++i) {
      if (ioSide.objects[i]->Unknown() == iObject) return static_cast<int>(i);
    }
    return -2;
  }

  // Where a cursor lies: bucket position and record index, or its null-ness.
  static std::string Place(const Manager& iTable, const void* iCursor) {
    if (!iCursor) return "null";
    int bucket = -1;
    long long index = -1;
    const HRESULT hr =
        Inspector::ComputeIndex(iTable, static_cast<const Record*>(iCursor), bucket, index);
    return std::to_string(hr) + ":" + std::to_string(bucket) + ":" + std::to_string(index);
  }

  // One call on one side, described: its answer and everything it wrote.
  std::string Play(Side& ioSide, int iOp, int iA, int iB) {
    traces_.Clear();
    log_.Clear();
    Manager& t = *ioSide.table;
    std::string answer;
    QELBaseUnknown* object = nullptr;
    switch (iOp) {
      case 0:
      case 1:
        answer = std::to_string(t.Append(keys_[iA], histories_[iB % kHistories],
                                         ioSide.objects[iA]->Unknown(), "ArvexReference"));
        break;
      case 2:
        answer = std::to_string(t.Remove(keys_[iA]));
        break;
      case 3:
      case 4: {
        const HRESULT hr = t.Locate(keys_[iA], object);
        answer = std::to_string(hr) + " " + std::to_string(Handed(ioSide, object));
        break;
      }
      case 5:
        answer = std::to_string(t.UpdateHisto(keys_[iA], histories_[iB % kHistories]));
        break;
      case 6: {
        _SEQUENCE_octet histo;
        answer = std::to_string(t.GetHistoUuid(keys_[iA], histo)) + " " + Hex(histo);
        break;
      }
      case 7:
        if (ioSide.objects[iA]->IsDead()) {
          ioSide.objects[iA]->Revive();
        } else {
          ioSide.objects[iA]->Kill();
        }
        break;
      case 8: {
        void*& c = ioSide.cursors[iB % kCursors];
        const HRESULT hr = t.LocateFirstForHisto(histories_[iA % kHistories], c, object);
        answer =
            std::to_string(hr) + " " + std::to_string(Handed(ioSide, object)) + " " + Place(t, c);
        break;
      }
      case 9:
      case 10: {
        void*& c = ioSide.cursors[iB % kCursors];
        const HRESULT hr = t.LocateNextForHisto(c, object);
        answer =
            std::to_string(hr) + " " + std::to_string(Handed(ioSide, object)) + " " + Place(t, c);
        break;
      }
      case 11: {
        // A forged cursor: inside a record, or one record size past a bucket.
        void* c = ioSide.cursors[iB % kCursors];
        if (!c) break;
        void* forged = static_cast<char*>(c) + (iA % 2 ? 8 : 152 * 40000);
        void* before = forged;
        const HRESULT hr = t.LocateNextForHisto(forged, object);
        answer = std::to_string(hr) + (forged == before ? " kept" : " moved");
        break;
      }
      case 12: {
        // The private re-key onto another key, registered or not: duplicates.
        _SEQUENCE_octet from, to;
        Manager::ExtractUuidInLS(keys_[iA], from);
        Manager::ExtractUuidInLS(keys_[iB], to);
        Record* r = Inspector::RetrieveRecordByUuid(t, from);
        answer = r ? "rekeyed" : "none";
        if (r) Inspector::UpdateRecord(t, r, r->GetObject(), to, Inspector::HistoUuid(*r));
        break;
      }
      case 13:
        if (iA % 8 == 0) t.CleanDico();
        break;
      case 14: {
        QELUnicodeString type;
        answer = std::to_string(t.GetType(keys_[iA], type));
        break;
      }
    }
    for (const auto& piece : traces_.Pieces()) answer += " | " + piece.first + ": " + piece.second;
    for (const std::string& entry : log_.Entries()) answer += " | log: " + entry;
    return answer;
  }

  std::string DumpOf(const Manager& iTable) {
    traces_.Clear();
    QELPDMTrace trace("TOSSideIndexesDump");
    QELPDMTOSDumpTable(iTable, &trace, 1, 1);
    return WithoutBucketIds(traces_.Text("TOSSideIndexesDump"));
  }

  void PlaySession(int iChains, unsigned iSeed, int iCalls) {
    TraceOn customer("ARVEXDMTraces");
    SetUpSides(iChains);
    std::mt19937 random(iSeed);
    for (int n = 0; n < iCalls; ++n) {
      const int op = static_cast<int>(random() % 15);
      const int a = static_cast<int>(random() % kKeys);
      const int b = static_cast<int>(random() % kKeys);
      const std::string plain = Play(sides_[0], op, a, b);
      const std::string indexed = Play(sides_[1], op, a, b);
      ASSERT_EQ(plain, indexed) << "call " << n << ": op " << op << " (" << a << ", " << b << ")";
      if (n % 97 == 0 || op == 12) {
        ASSERT_EQ(Faults(*sides_[0].table), std::vector<std::string>()) << n;
        ASSERT_EQ(Faults(*sides_[1].table), std::vector<std::string>()) << n;
        ExpectProbesWithinEntries(*sides_[1].table);
      }
    }
    EXPECT_EQ(DumpOf(*sides_[0].table), DumpOf(*sides_[1].table));
    const std::vector<std::string> stats = Inspector::IndexStatistics(*sides_[1].table);
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[1].compare(0, 14, "UUID index on:"), 0) << stats[1];
    EXPECT_EQ(stats[2].compare(0, 15, "group index on:"), 0) << stats[2];
    ExpectProbesWithinEntries(*sides_[1].table);
    // Otherwise the session compared the indexes with themselves.
    EXPECT_FALSE(Inspector::UuidIndexOn(*sides_[0].table));
    EXPECT_FALSE(Inspector::GroupIndexOn(*sides_[0].table));
    for (Side& s : sides_) {
      for (FakeObject* o : s.objects) o->Revive();
      s.table.reset();
    }
  }

  std::vector<_SEQUENCE_octet> keys_;
  std::vector<_SEQUENCE_octet> histories_;
  Side sides_[2];
};

// Buckets of 3 records and 3 chains: long chains, a bucket every few calls.
TEST_F(SideIndexesTest, TinyBucketsAnswerAsTheChains) { PlaySession(3, 1, 20000); }

// Buckets of 17 records and 17 chains, another sequence.
TEST_F(SideIndexesTest, SmallBucketsAnswerAsTheChains) { PlaySession(17, 7, 20000); }

// Many history keys in one group chain and one record re-keyed onto another's
// key: the UUID slot table answers the record nearest the chain head, and after
// that one's removal, the other.
// The probe figures of the statistics are the slots a hit reads: at least
// one, and never more than the table has slots, for a table loaded enough
// that entries sit past their home, some of them wrapped round its end.
TEST(SlotTableStatisticsTest, ProbesPerHitStayWithinTheSlots) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    Inspector::ForceIndexes(table, 1);
    for (std::uint32_t i = 0; i < 6000; ++i)
      ASSERT_EQ(table.Append(Uuid(30000 + i), Uuid(i / 2), part.Unknown(), "T"), S_OK);
    // Two more keys whose home is the UUID slot table's last slot: one of them
    // wraps round to the first.
    const unsigned long capacity = UuidIndexSlots(table);
    ASSERT_NE(capacity, 0u);
    int wrapped = 0;
    for (std::uint32_t n = 100000; wrapped < 2 && n < 100000000; ++n) {
      const _SEQUENCE_octet key = Uuid(n);
      const std::uint64_t fingerprint = qelpdmtos::Fingerprint(qelpdmtos::KeyHash(key.data(), 16));
      if ((fingerprint * capacity) >> 32 != capacity - 1) continue;
      ASSERT_EQ(table.Append(key, Uuid(1), part.Unknown(), "T"), S_OK);
      ++wrapped;
    }
    ASSERT_EQ(wrapped, 2);
    for (const std::string& line : Inspector::IndexStatistics(table)) {
      unsigned long entries = 0, slots = 0, longest = 0;
      double mean = 0;
      char name[16];
      if (std::sscanf(line.c_str(),
                      "%15s index on: %lu entries in %lu slots, probes per hit %lf "
                      "(longest %lu)",
                      name, &entries, &slots, &mean, &longest) != 5)
        continue;
      SCOPED_TRACE(line);
      EXPECT_GT(entries, 0u);
      EXPECT_LE(entries, slots);
      EXPECT_GE(mean, 1.0);
      EXPECT_LE(mean, static_cast<double>(longest));
      EXPECT_GT(longest, 1u) << "some entry sits past its home";
      EXPECT_LE(longest, slots);
    }
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// Lookups read eight tags at a time while they lie before the table's end,
// then one at a time from its first slot: a run of nine keys of one home,
// eight slots before the end, is followed past the end, for hits and misses.
TEST(SlotTableLookupTest, ARunAcrossTheTablesEndIsFollowedFromItsFirstSlot) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    Inspector::ForceIndexes(table, 1);
    ASSERT_EQ(table.Append(Uuid(1), Uuid(1), part.Unknown(), "T"), S_OK);
    const unsigned long capacity = UuidIndexSlots(table);
    ASSERT_NE(capacity, 0u);
    std::vector<_SEQUENCE_octet> run;
    for (std::uint32_t n = 100000; run.size() < 10 && n < 100000000; ++n) {
      _SEQUENCE_octet key = Uuid(n);
      const std::uint64_t fingerprint = qelpdmtos::Fingerprint(qelpdmtos::KeyHash(key.data(), 16));
      if ((fingerprint * capacity) >> 32 == capacity - 8) run.push_back(key);
    }
    ASSERT_EQ(run.size(), 10u);
    // Nine registered; the tenth, of the same home, is not.
    for (std::size_t k = 0; k < 9; ++k)
      ASSERT_EQ(table.Append(run[k], Uuid(2), part.Unknown(), "T"), S_OK);
    for (std::size_t k = 0; k < run.size(); ++k) {
      SCOPED_TRACE(k);
      QELBaseUnknown* found = nullptr;
      EXPECT_EQ(table.Locate(run[k], found), k < 9 ? S_OK : S_FALSE);
      EXPECT_EQ(found, k < 9 ? part.Unknown() : nullptr);
      if (found) found->Release();
    }
    EXPECT_TRUE(TableFindings(table).empty());
  }
  EXPECT_EQ(part.RefCount(), 1);
}

// Keys of every length from a bare UUID to well past the record's inline
// room (whole composite names reduce to themselves): the index's hash reads
// each key's own octets and no more, whatever the length's remainder, so
// every key is found and another of its length is not.
TEST(SlotTableLookupTest, WholeNamesOfEveryLengthAreFoundAndNoOther) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    Inspector::ForceIndexes(table, 1);
    std::vector<_SEQUENCE_octet> keys;
    for (std::uint32_t rest = 0; rest <= 60; ++rest)
      keys.push_back(Composite(Uuid(500 + rest), ::Run(1, 7), ::Run(rest, 40)));
    for (const _SEQUENCE_octet& key : keys)
      ASSERT_EQ(table.Append(key, Uuid(9), part.Unknown(), "T"), S_OK);
    for (const _SEQUENCE_octet& key : keys) {
      SCOPED_TRACE(key.length());
      QELBaseUnknown* found = nullptr;
      EXPECT_EQ(table.Locate(key, found), S_OK);
      EXPECT_EQ(found, part.Unknown());
      if (found) found->Release();
      // The same length, another UUID.
      const std::uint32_t rest = key.length() - keys[0].length();
      EXPECT_EQ(table.Locate(Composite(Uuid(900 + rest), ::Run(1, 7), ::Run(rest, 40)), found),
                S_FALSE);
    }
    EXPECT_TRUE(TableFindings(table).empty());
  }
  EXPECT_EQ(part.RefCount(), 1);
}

TEST_F(SideIndexesTest, DuplicateKeysAnswerTheRecordNearestTheHead) {
  FakeObject& older = Object("older");
  FakeObject& newer = Object("newer");
  Manager table;
  Inspector::SetHashSize(table, 4);
  Inspector::ForceIndexes(table, 1);
  const _SEQUENCE_octet a = Uuid(1), b = Uuid(2);
  ASSERT_EQ(table.Append(a, Uuid(9), older.Unknown(), "ArvexReference"), S_OK);
  ASSERT_EQ(table.Append(b, Uuid(9), newer.Unknown(), "ArvexReference"), S_OK);
  Record* rb = Inspector::RetrieveRecordByUuid(table, b);
  Inspector::UpdateRecord(table, rb, rb->GetObject(), a, Inspector::HistoUuid(*rb));
  EXPECT_EQ(Faults(table), std::vector<std::string>());
  QELBaseUnknown* found = nullptr;
  ASSERT_EQ(table.Locate(a, found), S_OK);
  EXPECT_EQ(found, newer.Unknown());  // re-keyed last: it heads the chain
  found->Release();
  ASSERT_EQ(table.Remove(a), S_OK);
  ASSERT_EQ(table.Locate(a, found), S_OK);
  EXPECT_EQ(found, older.Unknown());
  found->Release();
  EXPECT_EQ(Faults(table), std::vector<std::string>());
}

// Two records under one UUID key are no fault of the chains that keeps the
// indexes from being checked: a key changed behind the UUID slot table's back is
// reported all the same.
TEST_F(SideIndexesTest, IndexFaultBesideASharedKeyIsReported) {
  Manager table;
  Inspector::SetHashSize(table, 4);
  Inspector::ForceIndexes(table, 1);
  const _SEQUENCE_octet a = Uuid(1), b = Uuid(2), c = Uuid(3);
  ASSERT_EQ(table.Append(a, Uuid(9), Object("older").Unknown(), "ArvexReference"), S_OK);
  ASSERT_EQ(table.Append(b, Uuid(9), Object("newer").Unknown(), "ArvexReference"), S_OK);
  ASSERT_EQ(table.Append(c, Uuid(8), Object("third").Unknown(), "ArvexReference"), S_OK);
  Record* rb = Inspector::RetrieveRecordByUuid(table, b);
  Inspector::UpdateRecord(table, rb, rb->GetObject(), a, Inspector::HistoUuid(*rb));
  ASSERT_EQ(Faults(table), std::vector<std::string>());
  // Another key of c's chain, so that the chains stay sound.
  std::uint32_t seed = 10;
  while (Inspector::HashFunction(table, Uuid(seed)) != Inspector::HashFunction(table, c)) ++seed;
  Record* rc = Inspector::RetrieveRecordByUuid(table, c);
  Inspector::MutableUuid(*rc) = Uuid(seed);
  const std::vector<std::string> faults = Faults(table);
  Inspector::MutableUuid(*rc) = c;
  ASSERT_FALSE(faults.empty());
  for (const std::string& f : faults) EXPECT_NE(f.find("UUID index"), std::string::npos) << f;
  EXPECT_EQ(Faults(table), std::vector<std::string>());
}

// Both slot tables are sized from the records the buckets hold, not from the
// live ones: built for 45% load, grown back to it once past 70%. The
// directory is built once and then told of each bucket. Each row: the chain
// count (records per bucket) and the slots of either table after each bucket.
TEST_F(SideIndexesTest, SlotTablesGrowWithTheRecordsTheBucketsHold) {
  struct Row {
    int chains;
    std::vector<int> slots;
  };
  const Row rows[] = {
      {1, {3, 3, 7, 7, 12}},
      {3, {7, 14, 14, 27, 27, 27, 47, 47, 47, 47, 74, 74}},
      {4, {9, 18, 18, 36, 36, 36, 63, 63, 63, 63, 63, 107}},
  };
  FakeObject& object = Object("grown");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.chains) + " chains");
    Manager table;
    Inspector::SetHashSize(table, row.chains);
    Inspector::ForceIndexes(table, 1);
    int records = 0;
    for (std::size_t b = 0; b < row.slots.size(); ++b) {
      for (int i = 0; i < row.chains; ++i, ++records) {
        ASSERT_EQ(table.Append(Uuid(100 + records), Uuid(500 + records % 2), object.Unknown(),
                               "ArvexReference"),
                  S_OK);
      }
      const std::string slots = std::to_string(row.slots[b]) + " slots";
      EXPECT_EQ(
          Shape(table),
          (std::vector<std::string>{
              "indexes: from 1 buckets, directory of " + std::to_string(b + 1) +
                  " buckets, 3 builds, 0 drops",
              "UUID index on: " + std::to_string(records) + " entries in " + slots,
              "group index on: " + std::to_string(std::min(records, 2)) + " entries in " + slots}))
          << "after bucket " << b + 1;
    }
    EXPECT_EQ(Faults(table), std::vector<std::string>());
  }
}

// A bucket added after the chain count changed (the table emptied first, so
// that the chains stay sound) rebuilds everything from the list: the old
// structures are dropped, the new ones built for the new count and with
// unique keys again (a private re-key had made them possibly repeat).
TEST_F(SideIndexesTest, ANewChainCountRebuildsEverything) {
  FakeObject& object = Object("rebuilt");
  Manager table;
  Inspector::SetHashSize(table, 4);
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(table.Append(Uuid(100 + i), Uuid(500), object.Unknown(), "ArvexReference"), S_OK);
  }
  Record* r = Inspector::RetrieveRecordByUuid(table, Uuid(100));
  Inspector::UpdateRecord(table, r, r->GetObject(), Uuid(99), Inspector::HistoUuid(*r));
  ASSERT_EQ(Shape(table), (std::vector<std::string>{
                              "indexes: from 1 buckets, directory of 2 buckets, 3 builds, 0 drops",
                              "UUID index on: 8 entries in 18 slots, keys may repeat",
                              "group index on: 1 entries in 18 slots"}));
  ASSERT_EQ(table.Remove(Uuid(99)), S_OK);
  for (int i = 1; i < 8; ++i) ASSERT_EQ(table.Remove(Uuid(100 + i)), S_OK);
  Inspector::SetHashSize(table, 5);
  // Stale until the next bucket: the chains serve alone.
  EXPECT_EQ(Shape(table),
            (std::vector<std::string>{"indexes: from 1 buckets, directory off, 3 builds, 0 drops",
                                      "UUID index off, keys may repeat", "group index off"}));
  ASSERT_EQ(Inspector::AddBucket(table), S_OK);
  EXPECT_EQ(Shape(table),
            (std::vector<std::string>{
                "indexes: from 1 buckets, directory of 3 buckets, 6 builds, 3 drops",
                "UUID index on: 0 entries in 29 slots", "group index on: 0 entries in 29 slots"}));
  ASSERT_EQ(table.Append(Uuid(7), Uuid(8), object.Unknown(), "ArvexReference"), S_OK);
  QELBaseUnknown* found = nullptr;
  ASSERT_EQ(table.Locate(Uuid(7), found), S_OK);
  EXPECT_EQ(found, object.Unknown());
  found->Release();
}

// A record whose key is changed behind the UUID slot table's back keeps its slot,
// which stays under the old key's fingerprint; a record appended under the
// new key gets a slot of its own, wherever the two keys' homes lie.
TEST_F(SideIndexesTest, AKeyChangedByHandLeavesTheNewKeyItsOwnSlot) {
  FakeObject& object = Object("moved");
  for (std::uint32_t seed = 200; seed < 260; ++seed) {
    SCOPED_TRACE("new key " + std::to_string(seed));
    Manager table;
    Inspector::SetHashSize(table, 4);
    Inspector::ForceIndexes(table, 1);
    ASSERT_EQ(table.Append(Uuid(1), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    Record* moved = Inspector::RetrieveRecordByUuid(table, Uuid(1));
    Inspector::MutableUuid(*moved) = Uuid(seed);
    ASSERT_EQ(table.Append(Uuid(seed), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    Inspector::MutableUuid(*moved) = Uuid(1);
    EXPECT_EQ(UpToSlots(Inspector::IndexStatistics(table)[1]),
              "UUID index on: 2 entries in 9 slots");
    EXPECT_EQ(Faults(table), std::vector<std::string>());
  }
}

// The indexes are built by replaying the chains from their tails: a chain
// whose links were damaged by hand is followed no further than its head and
// no longer than the table has records. A record met that no bucket holds
// drops everything; a chain too long to replay drops its index alone.
TEST_F(SideIndexesTest, DamagedChainsAreReplayedNoFurtherThanTheirHeads) {
  FakeObject& object = Object("replayed");
  Record foreign[3];
  {
    // One chain, head A, whose head has a newer neighbour no bucket holds.
    Manager table;
    Inspector::SetHashSize(table, 1);
    Inspector::ForceIndexes(table, 3);
    ASSERT_EQ(table.Append(Uuid(1), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    ASSERT_EQ(table.Append(Uuid(2), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    Record* head = Inspector::FirstInUuidCell(table, 0);
    Inspector::SetPrevInUuidCell(*head, &foreign[0]);
    ASSERT_EQ(Inspector::AddBucket(table), S_OK);
    Inspector::SetPrevInUuidCell(*head, nullptr);
    EXPECT_EQ(Shape(table),
              (std::vector<std::string>{
                  "indexes: from 3 buckets, directory of 3 buckets, 3 builds, 0 drops",
                  "UUID index on: 2 entries in 7 slots", "group index on: 1 entries in 7 slots"}));
    EXPECT_EQ(Faults(table), std::vector<std::string>());
  }
  for (int extra : {2, 3}) {
    // A chain of the one live record and extra records of no bucket, the
    // table's buckets holding two: with two extra (one record more than the
    // buckets hold) it is replayed and meets a foreign record; with three it
    // is refused before.
    SCOPED_TRACE(std::to_string(extra) + " records past the table's");
    Manager table;
    Inspector::SetHashSize(table, 1);
    // Built at the second bucket, from the damaged chain.
    Inspector::ForceIndexes(table, 2);
    ASSERT_EQ(table.Append(Uuid(1), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    Record* head = Inspector::FirstInUuidCell(table, 0);
    Record* last = head;
    for (int k = 0; k < extra; ++k) {
      Inspector::SetNextInUuidCell(*last, &foreign[k]);
      Inspector::SetPrevInUuidCell(foreign[k], last);
      last = &foreign[k];
    }
    ASSERT_EQ(Inspector::AddBucket(table), S_OK);
    Inspector::SetNextInUuidCell(*head, nullptr);
    EXPECT_EQ(Shape(table),
              extra == 2 ? (std::vector<std::string>{
                               "indexes: from 2 buckets, directory off, 2 builds, 2 drops",
                               "UUID index off", "group index off"})
                         : (std::vector<std::string>{
                               "indexes: from 2 buckets, directory of 2 buckets, 3 builds, 1 drops",
                               "UUID index off", "group index on: 1 entries in 5 slots"}));
    for (int k = 0; k < extra; ++k) {
      Inspector::SetNextInUuidCell(foreign[k], nullptr);
      Inspector::SetPrevInUuidCell(foreign[k], nullptr);
    }
    EXPECT_EQ(Faults(table), std::vector<std::string>());
  }
}

// A record taken from the free list gets both its group links anew: a stale
// link to a newer record (damage by hand) is not kept, and the group walks
// and the record's later removal go by the links it was given.
TEST_F(SideIndexesTest, ATakenRecordGetsItsGroupLinksAnew) {
  FakeObject& object = Object("retaken");
  Manager table;
  Inspector::SetHashSize(table, 4);
  Inspector::ForceIndexes(table, 1);
  ASSERT_EQ(table.Append(Uuid(1), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
  ASSERT_EQ(table.Append(Uuid(2), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
  Record* older = Inspector::RetrieveRecordByUuid(table, Uuid(1));
  Record* freed = Inspector::RetrieveRecordByUuid(table, Uuid(2));
  ASSERT_EQ(table.Remove(Uuid(2)), S_OK);
  Inspector::SetGroupNewer(table, freed, older);
  ASSERT_EQ(table.Append(Uuid(3), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
  ASSERT_EQ(Inspector::RetrieveRecordByUuid(table, Uuid(3)), freed);
  EXPECT_EQ(Faults(table), std::vector<std::string>());
  ASSERT_EQ(table.Remove(Uuid(3)), S_OK);
  EXPECT_EQ(Faults(table), std::vector<std::string>());
  void* cursor = nullptr;
  QELBaseUnknown* found = nullptr;
  ASSERT_EQ(table.LocateFirstForHisto(Uuid(9), cursor, found), S_OK);
  EXPECT_EQ(cursor, older);
  found->Release();
  EXPECT_NE(table.LocateNextForHisto(cursor, found), S_OK);
}

// The directory refuses a list it cannot describe (a bucket without records,
// set so by hand) and everything is off until a later bucket finds the list
// sound again.
TEST_F(SideIndexesTest, ABucketWithoutRecordsTurnsTheIndexesOff) {
  FakeObject& object = Object("hollow");
  struct Row {
    const char* what;
    std::int16_t size;
    bool records;
  };
  const Row rows[] = {{"no records", 0, true}, {"no record array", 4, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Manager table;
    Inspector::SetHashSize(table, 4);
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(table.Append(Uuid(100 + i), Uuid(500), object.Unknown(), "ArvexReference"), S_OK);
    }
    QELPDMTOSBucket* hollow = Inspector::FirstBucket(table)->_Next;
    QELPDMTOSRecord* records = hollow->_Records;
    hollow->_Size = row.size;
    if (!row.records) hollow->_Records = nullptr;
    ASSERT_EQ(table.Append(Uuid(108), Uuid(500), object.Unknown(), "ArvexReference"), S_OK);
    hollow->_Size = 4;
    hollow->_Records = records;
    EXPECT_EQ(Shape(table),
              (std::vector<std::string>{"indexes: from 1 buckets, directory off, 3 builds, 3 drops",
                                        "UUID index off", "group index off"}));
    for (int i = 9; i < 13; ++i) {
      ASSERT_EQ(table.Append(Uuid(100 + i), Uuid(500), object.Unknown(), "ArvexReference"), S_OK);
    }
    EXPECT_EQ(
        Shape(table),
        (std::vector<std::string>{
            "indexes: from 1 buckets, directory of 4 buckets, 6 builds, 3 drops",
            "UUID index on: 13 entries in 36 slots", "group index on: 1 entries in 36 slots"}));
    EXPECT_EQ(Faults(table), std::vector<std::string>());
  }
}

// A position holds 32 - 15 bits of bucket ordinal: the directory takes a
// list of as many buckets and no more (buckets of one record, made by hand
// beside the table's own).
TEST_F(SideIndexesTest, TheDirectoryTakesAsManyBucketsAsPositionsName) {
  for (int buckets : {1 << 17, (1 << 17) + 1}) {
    SCOPED_TRACE(std::to_string(buckets) + " buckets");
    Manager table;
    Inspector::SetHashSize(table, 1);
    {
      // The buckets of a table of one chain, taken from it one at a time (so
      // that it never has two), oldest last.
      Manager donor;
      Inspector::SetHashSize(donor, 1);
      QELPDMTOSBucket* list = nullptr;
      for (int b = 1; b < buckets; ++b) {
        ASSERT_EQ(Inspector::AddBucket(donor), S_OK);
        QELPDMTOSBucket* bucket = Inspector::FirstBucket(donor);
        Inspector::SetFirstBucket(donor, nullptr);
        Inspector::SetFirstFreeRecord(donor, nullptr);
        bucket->_Next = list;
        list = bucket;
      }
      Inspector::SetFirstBucket(table, list);
    }
    ASSERT_EQ(Inspector::AddBucket(table), S_OK);  // the table owns the list from here
    const std::string first = Inspector::IndexStatistics(table)[0];
    if (buckets == 1 << 17) {
      EXPECT_EQ(first, "indexes: from 1 buckets, directory of 131072 buckets, 3 builds, 0 drops");
    } else {
      EXPECT_EQ(first, "indexes: from 1 buckets, directory off, 0 builds, 0 drops");
    }
  }
}

// A cursor forged one record past the end of a bucket is no record of the
// table, whether it lies past the bucket the last walk was in or past
// another: refused as the chains alone refuse it, the cursor kept.
TEST_F(SideIndexesTest, ACursorPastABucketsEndIsRefused) {
  FakeObject& object = Object("walked");
  Manager plain, indexed;
  for (Manager* t : {&plain, &indexed}) Inspector::SetHashSize(*t, 4);
  Inspector::ForceIndexes(indexed, 1);
  std::vector<std::string> answers[2];
  int side = 0;
  for (Manager* t : {&plain, &indexed}) {
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(t->Append(Uuid(100 + i), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    }
    QELPDMTOSBucket* newest = Inspector::FirstBucket(*t);
    for (QELPDMTOSBucket* b : {newest, newest->_Next}) {
      void* cursor = nullptr;
      QELBaseUnknown* found = nullptr;
      ASSERT_EQ(t->LocateFirstForHisto(Uuid(9), cursor, found), S_OK);  // in the newest bucket
      found->Release();
      void* forged = b->_Records + b->_Size;
      const void* before = forged;
      found = nullptr;
      const HRESULT hr = t->LocateNextForHisto(forged, found);
      answers[side].push_back(std::to_string(hr) + (forged == before ? " kept" : " moved") +
                              (found ? " found" : ""));
      if (found) found->Release();
    }
    ++side;
  }
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(answers[0][0].compare(0, std::to_string(E_INVALIDARG).size() + 1,
                                  std::to_string(E_INVALIDARG) + " "),
            0)
      << answers[0][0];
}

// The bucket the last position search found is only tried first: after the
// list was shortened by hand (two emptied buckets taken out) and the
// directory rebuilt with fewer buckets, that hint names no bucket, and every
// record is placed in its own bucket all the same. Rows: with the oldest
// bucket's records live (placed first by the rebuild), and with all of them
// removed (the first record placed is one of the new bucket's).
TEST_F(SideIndexesTest, AStaleHintPlacesNoRecordAmiss) {
  FakeObject& object = Object("placed");
  const struct {
    int buckets;  // of 4 records, all filled
    int kept;     // the oldest ones, left in the list
    bool keptLive;
  } rows[] = {{3, 1, true}, {3, 1, false}, {17, 15, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.kept) + " of " + std::to_string(row.buckets) + " buckets kept" +
                 (row.keptLive ? ", live" : ", emptied"));
    Manager table;
    Inspector::SetHashSize(table, 4);
    Inspector::ForceIndexes(table, 1);
    const int records = 4 * row.buckets, live = row.keptLive ? 4 * row.kept : 0;
    for (int i = 0; i < records; ++i) {
      ASSERT_EQ(table.Append(Uuid(100 + i), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    }
    // Last removed: a record of the newest bucket (one past the kept ones'
    // ordinals, and past the rebuilt directory's).
    for (int i = live; i < records; ++i) ASSERT_EQ(table.Remove(Uuid(100 + i)), S_OK);
    QELPDMTOSBucket* newest = Inspector::FirstBucket(table);
    QELPDMTOSBucket* kept = newest;
    for (int b = row.kept; b < row.buckets; ++b) kept = kept->_Next;
    Inspector::SetFirstBucket(table, kept);
    ASSERT_EQ(Inspector::AddBucket(table), S_OK);
    ASSERT_EQ(table.Append(Uuid(1000), Uuid(9), object.Unknown(), "ArvexReference"), S_OK);
    EXPECT_EQ(Inspector::IndexStatistics(table)[0], "indexes: from 1 buckets, directory of " +
                                                        std::to_string(row.kept + 1) +
                                                        " buckets, 6 builds, 3 drops");
    for (int i = 0; i < live; ++i) {
      int bucket = -1;
      long long index = -1;
      ASSERT_EQ(Inspector::ComputeIndex(
                    table, Inspector::RetrieveRecordByUuid(table, Uuid(100 + i)), bucket, index),
                S_OK)
          << i;
      EXPECT_EQ(bucket, row.kept - i / 4) << i;
      EXPECT_EQ(index, i % 4) << i;
    }
    EXPECT_EQ(Inspector::RetrieveRecordByUuid(table, Uuid(1000)),
              &Inspector::FirstBucket(table)->_Records[0]);
    void* cursor = nullptr;
    QELBaseUnknown* found = nullptr;
    int walked = 0;
    for (HRESULT hr = table.LocateFirstForHisto(Uuid(9), cursor, found); hr == S_OK;
         hr = table.LocateNextForHisto(cursor, found)) {
      found->Release();
      ++walked;
    }
    EXPECT_EQ(walked, live + 1);
    Inspector::FirstBucket(table)->_Next = newest;  // the table frees every bucket
  }
}

}  // namespace
