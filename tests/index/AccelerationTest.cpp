// The indexes beside the chains answer what the chains answer.
//
// Two tables play the same session side by side: one with its indexes off
// (chains alone), one with them forced on from its first bucket. Buckets hold
// a few records only (the chain count is set before the first bucket), so the
// session crosses many bucket additions: index builds, growths, rebuilds.
// Every call's status, the object handed out, the cursor's place, the trace
// and system-log text it writes, and at the end the dumps, must be the same;
// the whole-table checker (indexes included) stays clean on both. The session
// also re-keys records with the private UpdateRecord onto other records' keys
// (duplicate reduced keys), kills objects (purges in lookups and walks), keeps
// cursors across removals and reuse of their records, and forges cursors.
#include <gtest/gtest.h>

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
#include "index/Acceleration.h"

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

class AccelerationTest : public RefCountFixture {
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
    QELPDMTrace trace("TOSAccelerationDump");
    QELPDMTOSDumpTable(iTable, &trace, 1, 1);
    return WithoutBucketIds(traces_.Text("TOSAccelerationDump"));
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
      }
    }
    EXPECT_EQ(DumpOf(*sides_[0].table), DumpOf(*sides_[1].table));
    const std::vector<std::string> stats = Inspector::IndexStatistics(*sides_[1].table);
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[1].compare(0, 14, "UUID index on:"), 0) << stats[1];
    EXPECT_EQ(stats[2].compare(0, 15, "group index on:"), 0) << stats[2];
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
TEST_F(AccelerationTest, TinyBucketsAnswerAsTheChains) { PlaySession(3, 1, 20000); }

// Buckets of 17 records and 17 chains, another sequence.
TEST_F(AccelerationTest, SmallBucketsAnswerAsTheChains) { PlaySession(17, 7, 20000); }

// Many history keys in one group chain and one record re-keyed onto another's
// key: the UUID index answers the record nearest the chain head, and after
// that one's removal, the other.
// The probe figures of the statistics are the slots a hit reads: at least
// one, and never more than the table has slots, for a table loaded enough
// that entries sit past their home, some of them wrapped round its end.
TEST(AccelerationStatisticsTest, ProbesPerHitStayWithinTheSlots) {
  FakeObject part("part");
  {
    QELPDMTOSManager table;
    Inspector::ForceIndexes(table, 1);
    for (std::uint32_t i = 0; i < 6000; ++i)
      ASSERT_EQ(table.Append(Uuid(30000 + i), Uuid(i / 2), part.Unknown(), "T"), S_OK);
    // Two more keys whose home is the UUID index's last slot: one of them
    // wraps round to the first.
    unsigned long capacity = 0;
    ASSERT_EQ(std::sscanf(Inspector::IndexStatistics(table)[1].c_str(),
                          "UUID index on: %*u entries in %lu slots", &capacity),
              1);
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

TEST_F(AccelerationTest, DuplicateKeysAnswerTheRecordNearestTheHead) {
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
// indexes from being checked: a key changed behind the UUID index's back is
// reported all the same.
TEST_F(AccelerationTest, IndexFaultBesideASharedKeyIsReported) {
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

}  // namespace
