// CaptureSessions SEED [--log | --threads]: one random session of public
// calls, run on the capture build so that its capture (QELPDMTOS_CAPTURE=
// FILE) can be replayed under tosreplay --verify (RoundTrip.cmake). With
// --log it prints every call's status and what it handed out, then every
// call each object received, in order: the same with capture on and off
// (SameSession.cmake). With --threads two sessions (SEED and SEED + 100000),
// each with tables and objects of its own, run on two threads that take
// turns call by call, as the library requires of its callers: one script
// holds both, each call whole.
//
// A session is what the capture must carry over and what a live CAD session
// does to its tables: several tables at once, some dropped and new ones made
// during the session; objects registered under bare, composite and whole-name
// keys, some keys rejected; objects that die and come back, and whose answers
// change between calls (products, parents, alternates, matches, look-ups,
// states, identifiers, TOS answers, container members, names); walks stopped
// early, cursors kept past their record, handed to another table, or made
// up; picks with and without a product; sweeps, container purges, dumps with
// the traces and the harness switched on and off; objects handed out and
// kept for a while. Nothing here checks an answer: the round trip does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FakeObject.h"
#include "Keys.h"
#include "QELFramework.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"

namespace {

// The driver's trace text goes into the log, or nowhere: the round trip
// compares the script's record of it with the replay's.
class TraceText : public QELTraceSink {
 public:
  explicit TraceText(bool iLog) : log_(iLog) {}
  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override {
    if (log_) std::printf("[%s] %.*s\n", iTrace.GetName(), static_cast<int>(iLength), iText);
  }

 private:
  bool log_;
};

class Session {
 public:
  explicit Session(std::uint32_t iSeed) : random_(iSeed), dumpTrace_("DriverDump") {
    QELSysLog::SetMuted(true);
    for (int i = 0; i < 16; ++i) objects_.emplace_back(new FakeObject("obj" + std::to_string(i)));
    for (int i = 0; i < 24; ++i) uuids_.push_back(Uuid(iSeed * 97 + static_cast<std::uint32_t>(i)));
    for (int i = 0; i < 4; ++i)
      histos_.push_back(Uuid(iSeed * 97 + 1000 + static_cast<std::uint32_t>(i)));
    for (auto& o : objects_) Configure(*o);
    tables_.emplace_back(new QELPDMTOSManager());
    tables_.emplace_back(new QELPDMTOSManager());
  }

  ~Session() {
    for (QELBaseUnknown* kept : kept_) kept->Release();
    tables_.clear();
  }

  void Play(int iSteps) {
    for (int i = 0; i < iSteps; ++i) Step();
  }

  // The same, each call under iTurn, taken in turns with another thread.
  void PlayInTurns(int iSteps, std::mutex& ioTurn) {
    for (int i = 0; i < iSteps; ++i) {
      const std::lock_guard<std::mutex> turn(ioTurn);
      Step();
    }
  }

  // What the objects were asked, each call in order.
  void PrintCalls() const {
    for (const auto& o : objects_) {
      std::printf("%s:", o->Name().c_str());
      for (const std::string& call : o->Calls()) std::printf(" %s", call.c_str());
      std::printf("\n");
    }
  }

  bool log_ = false;

 private:
  int Pick(int iCount) { return std::uniform_int_distribution<int>(0, iCount - 1)(random_); }
  bool Chance(int iPercent) { return Pick(100) < iPercent; }

  FakeObject& AnyObject() { return *objects_[static_cast<std::size_t>(Pick(16))]; }
  FakeObject* ObjectOrNull() { return Chance(10) ? nullptr : &AnyObject(); }
  QELPDMTOSManager& Table() {
    return *tables_[static_cast<std::size_t>(Pick(static_cast<int>(tables_.size())))];
  }

  // A key as callers pass them: mostly bare UUIDs, then composite names of
  // them (found as the UUID), whole names, and keys that do not reduce.
  _SEQUENCE_octet Key() {
    const _SEQUENCE_octet& uuid = uuids_[static_cast<std::size_t>(Pick(24))];
    const int form = Pick(100);
    if (form < 70) return uuid;
    if (form < 82) return Composite(uuid);
    if (form < 88) return Composite(uuid, Text("rev"));
    if (form < 92) return Run(15, Pick(200));
    if (form < 96) return Run(20, 1);  // 17 octets or more, first not 16
    return Octets({16, 3, 1, 2});      // a name that does not split
  }
  _SEQUENCE_octet Histo() {
    const _SEQUENCE_octet& histo = histos_[static_cast<std::size_t>(Pick(4))];
    if (Chance(8)) return Composite(histo);
    if (Chance(3)) return Run(8, 5);
    return histo;
  }

  // Answers change between calls: each setting may be redrawn at any time.
  void Configure(FakeObject& o) {
    if (Chance(60)) o.AsProductKind();
    if (Chance(10)) o.AsPublicationKind();
    if (Chance(40)) o.AsSpecKind();
    if (Chance(35)) {
      const int id = Pick(10);
      o.AsPDMDataKind(id < 2 ? _SEQUENCE_octet() : id < 3 ? Run(15, 2) : Key());
      if (Chance(60)) o.WithTOSManaged(Pick(3));
    }
    if (Chance(20)) {
      o.AsContainerKind();
      for (int m = Pick(5); m > 0; --m) o.WithMember(ObjectOrNull());
    }
    Reshape(o);
  }

  void Reshape(FakeObject& o) {
    // Parents only among objects made before: a product structure has no loop.
    std::size_t self = 0;
    while (objects_[self].get() != &o) ++self;
    o.WithParent(self > 0 && Chance(50)
                     ? objects_[static_cast<std::size_t>(Pick(static_cast<int>(self)))].get()
                     : nullptr);
    o.WithAlternate(Chance(30) ? &AnyObject() : nullptr);
    if (Chance(30)) o.Without(FakeObject::Setting::kMatches);
    for (int m = Pick(3); m > 0; --m) o.Matching(ObjectOrNull());
    o.WithQueryState(Chance(25) ? E_FAIL : S_OK);
    o.WithLookUp(Chance(30) ? &AnyObject() : nullptr);
    if (Chance(30))
      o.WithPSName(Chance(20)   ? "name with \"quotes\" and # signs"
                   : Chance(10) ? "octets\tno text\x01\x7f\xff\\x41, caf\xc3\xa9,\nnext line\r"
                                : "part " + std::to_string(Pick(9)));
  }

  void Change(FakeObject& o) {
    switch (Pick(8)) {
      case 0:
        o.IsDead() ? o.Revive() : o.Kill();
        break;
      case 1:
        Reshape(o);
        break;
      case 2:
        o.AsPDMDataKind(Chance(30) ? _SEQUENCE_octet() : Key());
        break;
      case 3:
        if (Chance(50))
          o.WithTOSManaged(Pick(3));
        else
          o.Without(FakeObject::Setting::kTOSManaged);
        break;
      case 4:
        o.Without(FakeObject::Setting::kMembers).AsContainerKind();
        for (int m = Pick(5); m > 0; --m) o.WithMember(ObjectOrNull());
        break;
      case 5:
        o.Without(Chance(50) ? FakeObject::Setting::kSpec : FakeObject::Setting::kProduct);
        break;
      case 6:
        o.AsProductKind().AsSpecKind();
        break;
      default:
        o.Without(FakeObject::Setting::kPDMData);
        break;
    }
  }

  // An object handed out: given back at once, or kept a while as callers do.
  void HandedOut(QELBaseUnknown* iObject) {
    if (!iObject) return;
    if (Chance(20)) {
      kept_.push_back(iObject);
      return;
    }
    iObject->Release();
    if (!kept_.empty() && Chance(30)) {
      kept_.front()->Release();
      kept_.pop_front();
    }
  }

  void* Cursor(QELPDMTOSManager& ioTable) {
    const int form = Pick(100);
    if (form < 80) return cursors_[static_cast<std::size_t>(Pick(3))];
    if (form < 85) return nullptr;
    if (form < 90) return &dumpTrace_;  // no record of any table
    // A record of the table that no walk left there, or inside one.
    QELPDMTOSBucket* b = QELPDMTOSInspector::FirstBucket(ioTable);
    if (!b) return nullptr;
    char* record = reinterpret_cast<char*>(&b->_Records[Pick(40)]);
    return form < 97 ? record : record + 8;
  }

  // The step's answer, in the log.
  void Said(int iOp, HRESULT iStatus, QELBaseUnknown* iObject) {
    if (!log_) return;
    std::string name = "null";
    for (const auto& o : objects_)
      if (o->Unknown() == iObject) name = o->Name();
    std::printf("%d %08x %s\n", iOp, static_cast<unsigned>(iStatus), name.c_str());
  }

  void Step() {
    QELPDMTOSManager& t = Table();
    QELBaseUnknown* out = nullptr;
    HRESULT hr = S_OK;
    const int op = Pick(100);
    Act(t, op, out, hr);
    Said(op, hr, out);
    HandedOut(out);
  }

  void Act(QELPDMTOSManager& t, int op, QELBaseUnknown*& out, HRESULT& hr) {
    if (op < 22) {
      static const char* const kTypes[] = {
          "ArvexInstance", "ArvexReference",    "PUBLICATION_", "Note", "A", "",
          "Arvex Root",    "Arvex\x1b[0m\x80\\"};
      FakeObject* o = ObjectOrNull();
      hr = t.Append(Key(), Histo(), o ? o->Unknown() : nullptr, QELUnicodeString(kTypes[Pick(8)]));
    } else if (op < 27) {
      hr = t.Remove(Key());
    } else if (op < 35) {
      hr = t.Locate(Key(), out);
    } else if (op < 38) {
      QELUnicodeString type;
      hr = t.GetType(Key(), type);
    } else if (op < 41) {
      _SEQUENCE_octet histo;
      hr = t.GetHistoUuid(Key(), histo);
    } else if (op < 44) {
      hr = t.UpdateHisto(Key(), Histo());
    } else if (op < 46) {
      _SEQUENCE_octet reduced;
      hr = QELPDMTOSManager::ExtractUuidInLS(Key(), reduced);
    } else if (op < 52) {
      void*& c = cursors_[static_cast<std::size_t>(Pick(3))];
      hr = t.LocateFirstForHisto(Histo(), c, out);
    } else if (op < 62) {
      // Walks are stopped early when the caller stops calling next.
      void*& c = cursors_[static_cast<std::size_t>(Pick(3))];
      if (Chance(15)) c = Cursor(t);
      hr = t.LocateNextForHisto(c, out);
    } else if (op < 70) {
      FakeObject* p = Chance(25) ? nullptr : &AnyObject();
      hr = t.GetObjectFromHistoUUid(Histo(), p ? p->AsProduct() : nullptr, out, Pick(3) - 1);
    } else if (op < 73) {
      t.CleanDico();
    } else if (op < 77) {
      FakeObject* c = ObjectOrNull();
      hr = t.RemoveAllContainedObjects(QELIContainer_var(c ? c->Unknown() : nullptr));
    } else if (op < 80) {
      QELPDMTOSDumpTable(t, Chance(10) ? nullptr : &dumpTrace_,
                         static_cast<unsigned char>(Chance(20) ? 1 : 0), Pick(3));
    } else if (op < 84) {
      QELTraceControl::SetActive("ARVEXDMTraces", Chance(50));
    } else if (op < 86) {
      QELTraceControl::SetActive("DriverDump", Chance(75));
    } else if (op < 88) {
      QELPDMTrace::SetRunningXTH(Chance(50));
    } else if (op < 98) {
      Change(AnyObject());
    } else if (tables_.size() < 4 && Chance(50)) {
      tables_.emplace_back(new QELPDMTOSManager());
    } else if (tables_.size() > 1) {
      tables_.erase(tables_.begin() + Pick(static_cast<int>(tables_.size())));
      // A cursor of a destroyed table names freed memory: what another table
      // answers for it depends on where the allocator puts that table's
      // buckets, which differs between the recording and its replay.
      for (void*& c : cursors_) c = nullptr;
    }
  }

  std::mt19937 random_;
  std::deque<std::unique_ptr<FakeObject>> objects_;
  std::vector<_SEQUENCE_octet> uuids_, histos_;
  std::vector<std::unique_ptr<QELPDMTOSManager>> tables_;
  void* cursors_[3] = {nullptr, nullptr, nullptr};
  std::deque<QELBaseUnknown*> kept_;
  QELPDMTrace dumpTrace_;
};

}  // namespace

// A table that outlives main, as an application's static one does: its
// destruction is captured from a static destructor, after the main thread's
// thread-local objects are gone.
// (The object first: it must outlive the table's release of it.)
FakeObject gLastObject("last");
std::unique_ptr<QELPDMTOSManager> gLastTable;

int main(int argc, char** argv) {
  const bool log = argc == 3 && std::string(argv[2]) == "--log";
  const bool threads = argc == 3 && std::string(argv[2]) == "--threads";
  if (argc != 2 + (log || threads ? 1 : 0)) return 2;
  const std::uint32_t seed = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  if (threads) {
    TraceText text(false);
    QELTrace::SetSink(&text);
    {
      // Both built before either thread starts: the objects' registry is
      // the test's, and unsynchronised.
      Session one(seed), two(seed + 100000);
      std::mutex turn;
      std::thread a([&] { one.PlayInTurns(250, turn); });
      std::thread b([&] { two.PlayInTurns(250, turn); });
      a.join();
      b.join();
    }
    QELTrace::SetSink(nullptr);
    return 0;
  }
  gLastTable.reset(new QELPDMTOSManager());
  gLastTable->Append(Uuid(7), Uuid(8), gLastObject.Unknown(), QELUnicodeString("ArvexRoot"));
  TraceText text(log);
  QELTrace::SetSink(&text);
  {
    Session session(seed);
    session.log_ = log;
    session.Play(250);
    if (log) session.PrintCalls();
    for (const std::string& message : QELSysLog::Journal())
      if (log) std::printf("[syslog] %s\n", message.c_str());
  }
  QELTrace::SetSink(nullptr);
  return 0;
}
