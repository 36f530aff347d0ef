// An object that throws from QueryInterface, AddRef or Release, on each path
// that gives a record's reference back or holds a handle on a caller's
// object.
//
// Each row arranges a table and its objects, arms the fault (for Append's
// undo, the fault that starts the undo and then one inside it) and runs one
// call. The exception must reach the caller; the whole-table checker must
// find nothing, then and after a sweep that follows; nothing may be handed
// out; every object's count must be 1 plus the records that hold it, and
// destroying the table must bring every count back to 1. Each row runs in a
// child process, since a Release thrown through a destructor ends the
// process; and each on a table of one bucket answering from its chains alone
// and on one of buckets of two records with the indexes beside the chains.
// (The suite's name ends in DeathTest: builds whose runner cannot start child
// processes leave it out.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "FakeObject.h"
#include "Keys.h"
#include "QELIContainer.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "QELTrace.h"
#include "TableFindings.h"

namespace {

using Inspector = QELPDMTOSInspector;
using Counted = FakeObject::Counted;

const char kCustomerTrace[] = "ARVEXDMTraces";
const char kDumpTrace[] = "TOSThrowDump";
const _SEQUENCE_octet kHisto = Uuid(100);

// The objects outlive the table: they are declared first.
class Scene {
 public:
  explicit Scene(bool iSeveralBuckets) : tos_(new QELPDMTOSManager()) {
    if (!iSeveralBuckets) {
      Inspector::ChainsAlone(*tos_);
      return;
    }
    Inspector::ForceIndexes(*tos_, 1);
    Inspector::SetHashSize(*tos_, 2);
  }
  ~Scene() {
    QELTraceControl::SetActive(kCustomerTrace, 0);
    QELTraceControl::SetActive(kDumpTrace, 0);
  }

  FakeObject& Object(const std::string& iName) {
    objects_.emplace_back(new FakeObject(iName));
    return *objects_.back();
  }
  FakeObject& Registered(std::uint32_t iSeed, const std::string& iName) {
    FakeObject& o = Object(iName);
    tos_->Append(Uuid(iSeed), kHisto, o.Unknown(), "ArvexReference");
    return o;
  }
  QELPDMTOSManager* Tos() { return tos_.get(); }
  void DestroyTable() { tos_.reset(); }
  const std::deque<std::unique_ptr<FakeObject>>& Objects() const { return objects_; }

 private:
  std::deque<std::unique_ptr<FakeObject>> objects_;
  std::unique_ptr<QELPDMTOSManager> tos_;
};

struct Row {
  Row(const char* iName, std::function<void(Scene&)> iArrange,
      std::function<void(Scene&, QELBaseUnknown*&)> iCall, std::vector<std::uint32_t> iGone = {},
      bool iThrows = true, std::vector<std::string> iJournal = {})
      : name_(iName),
        arrange_(std::move(iArrange)),
        call_(std::move(iCall)),
        gone_(std::move(iGone)),
        throws_(iThrows),
        journal_(std::move(iJournal)) {}

  const char* name_;
  // Builds the scene and arms the fault.
  std::function<void(Scene&)> arrange_;
  // The call; writes what it hands out.
  std::function<void(Scene&, QELBaseUnknown*&)> call_;
  // Keys no longer registered afterwards.
  std::vector<std::uint32_t> gone_;
  // Whether the call throws (the destructor swallows).
  bool throws_;
  // When given, the calls the call makes, across objects, in order.
  std::vector<std::string> journal_;
};

long Held(const QELPDMTOSManager& iTos, FakeObject& iObject) {
  return static_cast<long>(Inspector::RecordsHolding(iTos, iObject.Unknown()));
}

void Sound(const QELPDMTOSManager& iTos, const char* iWhen, std::vector<std::string>& ioFaults) {
  for (const std::string& f : TableFindings(iTos)) ioFaults.push_back(iWhen + (": " + f));
}

void Counts(Scene& iScene, std::vector<std::string>& ioFaults) {
  for (const auto& o : iScene.Objects()) {
    const long wanted = 1 + (iScene.Tos() ? Held(*iScene.Tos(), *o) : 0) + o->Stranded();
    if (o->RefCount() != wanted)
      ioFaults.push_back(o->Name() + " has count " + std::to_string(o->RefCount()) + ", wanted " +
                         std::to_string(wanted));
  }
}

// What the row leaves wrong; empty when all holds.
std::vector<std::string> Run(const Row& iRow, bool iSeveralBuckets) {
  std::vector<std::string> faults;
  Scene scene(iSeveralBuckets);
  iRow.arrange_(scene);
  std::vector<std::string> journal;
  FakeObject::SetJournal(&journal);
  QELBaseUnknown* handed = nullptr;
  bool threw = false;
  try {
    iRow.call_(scene, handed);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  FakeObject::SetJournal(nullptr);
  if (threw != iRow.throws_) faults.push_back(threw ? "threw" : "the exception did not pass");
  if (handed) faults.push_back("an object was handed out");
  if (!iRow.journal_.empty() && journal != iRow.journal_) {
    std::string calls = "calls:";
    for (const std::string& c : journal) calls += " " + c;
    faults.push_back(calls);
  }
  Counts(scene, faults);
  if (QELPDMTOSManager* tos = scene.Tos()) {
    Sound(*tos, "after the throw", faults);
    for (std::uint32_t seed : iRow.gone_) {
      QELUnicodeString type;
      if (tos->GetType(Uuid(seed), type) != E_FAIL)
        faults.push_back("key " + std::to_string(seed) + " still registered");
    }
    // A damaged table can send a sweep round a broken chain for good.
    if (!faults.empty()) return faults;
    tos->CleanDico();
    Sound(*tos, "after a sweep", faults);
    Counts(scene, faults);
    scene.DestroyTable();
  }
  for (const auto& o : scene.Objects())
    if (o->RefCount() != 1 + o->Stranded())
      faults.push_back(o->Name() + " ends with count " + std::to_string(o->RefCount()));
  return faults;
}

// In the child: exits 0 when the row holds, else prints its faults and exits 1.
void RunInChild(const Row& iRow, bool iSeveralBuckets) {
  const std::vector<std::string> faults = Run(iRow, iSeveralBuckets);
  for (const std::string& f : faults) std::fprintf(stderr, "%s\n", f.c_str());
  std::fflush(stderr);
  std::_Exit(faults.empty() ? 0 : 1);
}

// The walk's first step, writing straight into what the caller holds.
void Walked(Scene& ioScene, QELBaseUnknown*& oHanded) {
  void* cursor = nullptr;
  ioScene.Tos()->LocateFirstForHisto(kHisto, cursor, oHanded);
}

FakeObject& Member(Scene& ioScene, std::uint32_t iSeed, bool iRegistered) {
  FakeObject& m = iRegistered ? ioScene.Registered(iSeed, "m") : ioScene.Object("m");
  m.AsSpecKind().AsPDMDataKind(Uuid(iSeed));
  ioScene.Object("container").AsContainerKind().WithMember(&m);
  return m;
}

// The container's handle is the caller's, given back once the call is over.
void Purge(Scene& ioScene) {
  for (const auto& o : ioScene.Objects()) {
    if (o->Name() != "container") continue;
    const QELIContainer_var container(o->Unknown());
    ioScene.Tos()->RemoveAllContainedObjects(container);
  }
}

// Key 1's object dead, and throwing from the Release of the table's reference;
// key 2's older, alive.
void DeadThrowingOnRelease(Scene& ioScene) {
  ioScene.Registered(2, "older");
  FakeObject& o = ioScene.Registered(1, "o");
  o.Kill();
  o.ThrowOn(Counted::kRelease, 1, true);
}

TEST(ThrowingObjectDeathTest, EveryPathLeavesASoundTableAndPassesTheException) {
  const Row rows[] = {
      {"Remove: the table's reference",
       [](Scene& s) {
         s.Registered(2, "other");
         s.Registered(1, "o").ThrowOn(Counted::kRelease, 1, true);
       },
       [](Scene& s, QELBaseUnknown*&) { s.Tos()->Remove(Uuid(1)); },
       {1}},
      {"Append: the undo's release, after the name query threw",
       [](Scene& s) {
         s.Registered(2, "other");
         QELTraceControl::SetActive(kCustomerTrace, 1);
         s.Object("o").ThrowOn(Counted::kQueryInterface, 1).ThrowOn(Counted::kRelease, 1, true);
       },
       [](Scene& s, QELBaseUnknown*&) {
         s.Tos()->Append(Uuid(1), kHisto, s.Objects().back()->Unknown(), "ArvexReference");
       },
       {1}},
      {"Append: the name query's handle",
       [](Scene& s) {
         QELTraceControl::SetActive(kCustomerTrace, 1);
         s.Object("o").ThrowOn(Counted::kRelease, 1, true);
       },
       [](Scene& s, QELBaseUnknown*&) {
         s.Tos()->Append(Uuid(1), kHisto, s.Objects().back()->Unknown(), "ArvexReference");
       },
       {1}},
      {"Remove: the name query's handle",
       [](Scene& s) {
         s.Registered(1, "o").ThrowOn(Counted::kRelease, 1, true);
         QELTraceControl::SetActive(kCustomerTrace, 1);
       },
       [](Scene& s, QELBaseUnknown*&) { s.Tos()->Remove(Uuid(1)); }},
      {"Locate: a dead record's removal",
       DeadThrowingOnRelease,
       [](Scene& s, QELBaseUnknown*& oHanded) { s.Tos()->Locate(Uuid(1), oHanded); },
       {1}},
      {"Locate: the liveness handle",
       [](Scene& s) { s.Registered(1, "o").ThrowOn(Counted::kRelease, 1, true); },
       [](Scene& s, QELBaseUnknown*& oHanded) { s.Tos()->Locate(Uuid(1), oHanded); }},
      {"Locate: the caller's reference",
       [](Scene& s) { s.Registered(1, "o").ThrowOn(Counted::kAddRef, 1); },
       [](Scene& s, QELBaseUnknown*& oHanded) { s.Tos()->Locate(Uuid(1), oHanded); }},
      {"Walk: a dead record's removal",
       DeadThrowingOnRelease,
       [](Scene& s, QELBaseUnknown*& oHanded) { Walked(s, oHanded); },
       {1}},
      {"Walk: the caller's reference",
       [](Scene& s) { s.Registered(1, "o").ThrowOn(Counted::kAddRef, 1); },
       [](Scene& s, QELBaseUnknown*& oHanded) { Walked(s, oHanded); }},
      {"Pick: the parent handle a step up lets go",
       [](Scene& s) {
         FakeObject& parent = s.Object("parent");
         parent.AsProductKind().ThrowOn(Counted::kRelease, 1, true);
         s.Object("product").AsProductKind();
         s.Registered(1, "o").AsProductKind().WithParent(&parent);
       },
       [](Scene& s, QELBaseUnknown*& oHanded) {
         s.Tos()->GetObjectFromHistoUUid(kHisto, s.Objects()[1]->AsProduct(), oHanded, 0);
       }},
      {"CleanDico: a dead record's removal",
       DeadThrowingOnRelease,
       [](Scene& s, QELBaseUnknown*&) { s.Tos()->CleanDico(); },
       {1}},
      {"CleanDico: the removal of a data object without identifier",
       [](Scene& s) {
         s.Registered(2, "other");
         s.Registered(1, "o").AsPDMDataKind({}).ThrowOn(Counted::kRelease, 1, true);
       },
       [](Scene& s, QELBaseUnknown*&) { s.Tos()->CleanDico(); },
       {1}},
      {"CleanDico: the liveness handle",
       [](Scene& s) { s.Registered(1, "o").ThrowOn(Counted::kRelease, 1, true); },
       [](Scene& s, QELBaseUnknown*&) { s.Tos()->CleanDico(); }},
      {"CleanDico: the data object handle",
       [](Scene& s) {
         s.Registered(1, "o").AsPDMDataKind(Uuid(1)).ThrowOn(Counted::kRelease, 1, true);
       },
       [](Scene& s, QELBaseUnknown*&) { s.Tos()->CleanDico(); }},
      {"Container purge: a member's removal",
       [](Scene& s) {
         s.Registered(2, "other");
         Member(s, 1, true).ThrowOn(Counted::kRelease, 1, true);
       },
       [](Scene& s, QELBaseUnknown*&) { Purge(s); },
       {1}},
      {"Container purge: the spec object handle",
       [](Scene& s) { Member(s, 1, false).ThrowOn(Counted::kRelease, 3, true); },
       [](Scene& s, QELBaseUnknown*&) { Purge(s); }},
      {"Dump: the name query's handle",
       [](Scene& s) {
         s.Registered(1, "o").ThrowOn(Counted::kRelease, 1, true);
         QELTraceControl::SetActive(kDumpTrace, 1);
       },
       [](Scene& s, QELBaseUnknown*&) {
         QELPDMTrace trace(kDumpTrace);
         QELPDMTOSDumpTable(*s.Tos(), &trace, 1, 0);
       }},
      // Buckets newest first, each one's records last to first: on the table
      // of buckets of two, D and C are the newer bucket's.
      {"Destructor: every reference given back, in order",
       [](Scene& s) {
         s.Registered(1, "A");
         s.Registered(2, "B");
         s.Registered(3, "C").ThrowOn(Counted::kRelease, 1, true);
         s.Registered(4, "D");
       },
       [](Scene& s, QELBaseUnknown*&) { s.DestroyTable(); },
       {},
       false,
       {"D:Release", "C:Release", "B:Release", "A:Release"}},
  };
  for (const bool several : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name_) + (several ? ", buckets of two" : ", one bucket"));
      EXPECT_EXIT(RunInChild(row, several), ::testing::ExitedWithCode(0), "");
    }
  }
}

}  // namespace
