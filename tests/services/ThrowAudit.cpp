// ThrowAudit: random sequences of table operations in which one object call
// throws, at every place one can.
//
//   QELPDMTOSThrowAudit [--sequences N] [--length L] [--seed S]
//
// For each chain count (1, 2, 3, 13 and the real 10000: buckets of as many
// records, so several buckets or one), half the tables with the indexes
// beside the chains from the first bucket and half with the chains alone
// (the slot tables never built), N random sequences of L
// operations (every public operation, dead and revived objects, the customer
// trace on and off, dumps) run once without a fault to count the
// QueryInterface, AddRef and Release calls made inside table calls. Then, for
// each of the three calls, each k up to that count, and each way the call
// fails (before or after taking effect), the sequence runs again in a child
// process with the k-th such call throwing. The child checks, right after the
// throw and again after the rest of the sequence and the table's
// destruction: the whole-table checker finds nothing; every object's count
// is its creator's reference, plus the records that hold it, plus what its
// own fault left counted (FakeObject::Stranded); a call that threw handed no
// object out. A child that ends through std::terminate, or runs past its
// alarm (a walk round a broken chain), is counted as such.
//
// Output: one line per call kind, and the totals; the exit status is 1 when
// any sequence went wrong.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "FakeObject.h"
#include "Keys.h"
#include "QELIContainer.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "QELTrace.h"
#include "TableFindings.h"

namespace {

using Counted = FakeObject::Counted;
using Inspector = QELPDMTOSInspector;

const char kCustomerTrace[] = "ARVEXDMTraces";
const char kDumpTrace[] = "TOSAuditDump";
constexpr int kObjects = 6;
constexpr int kProducts = 3;
constexpr int kKeys = 8;
constexpr int kHistos = 3;
constexpr unsigned kAlarmSeconds = 20;

// The child's verdicts, as exit statuses.
enum Verdict { kSound = 0, kUnsound = 10, kReferences = 11, kBoth = 12 };

class Quiet : public QELTraceSink {
 public:
  void Write(const QELTrace&, const char*, std::size_t) override {}
};

struct Fault {
  Counted call_ = Counted::kQueryInterface;
  long nth_ = 0;  // among the calls of that kind made inside table calls; 0: none
  bool tookEffect_ = false;
};

// One sequence's world, table and driver.
class Sequence {
 public:
  Sequence(int iChains, bool iIndexes, unsigned iSeed, int iLength, const Fault& iFault)
      : chains_(iChains), seed_(iSeed), length_(iLength), fault_(iFault) {
    for (int i = 0; i < kProducts; ++i)
      products_.emplace_back(new FakeObject("product" + std::to_string(i)));
    for (auto& p : products_) p->AsProductKind();
    products_[0]->WithParent(products_[1].get());
    products_[1]->WithParent(products_[2].get());
    for (int i = 0; i < kObjects; ++i)
      objects_.emplace_back(new FakeObject("o" + std::to_string(i)));
    for (int i = 0; i < kObjects; ++i) {
      FakeObject& o = *objects_[i];
      if (i % 2 == 0) o.AsSpecKind();
      if (i % 3 != 2) o.AsPDMDataKind(i == 4 ? _SEQUENCE_octet() : Uuid(1 + i));
      if (i == 1) o.WithTOSManaged(0);
      if (i == 3) o.WithTOSManaged(1);
      if (i != 5) o.AsProductKind().WithParent(products_[i % 2].get());
      if (i == 5) o.AsPublicationKind();
      if (i == 2) o.Matching(products_[2].get());
    }
    for (int c = 0; c < 2; ++c) {
      containers_.emplace_back(new FakeObject("container" + std::to_string(c)));
      containers_.back()->AsContainerKind();
    }
    for (int i = 0; i < 4; ++i) containers_[0]->WithMember(objects_[i].get());
    containers_[1]->WithMember(objects_[4].get()).WithMember(nullptr).WithMember(objects_[5].get());
    tos_.reset(new QELPDMTOSManager());
    Inspector::ForceIndexes(*tos_, iIndexes ? 1 : Inspector::kChainsAlone);
    Inspector::SetHashSize(*tos_, iChains);
  }

  ~Sequence() {
    QELTraceControl::SetActive(kCustomerTrace, 0);
    QELTraceControl::SetActive(kDumpTrace, 0);
  }

  // The sequence without a fault: the calls of each kind made inside table calls.
  void Count(long oCalls[3]) {
    for (int op = 0; op < length_; ++op) Step();
    for (int c = 0; c < 3; ++c) oCalls[c] = inside_[c];
    tos_.reset();
  }

  // The sequence with the fault: the child's verdict.
  int Verdict() {
    bool thrown = false;
    for (int op = 0; op < length_; ++op) {
      try {
        Step();
      } catch (const std::bad_alloc&) {
        thrown = true;
        Check("after the throw");
      }
    }
    (void)thrown;
    Check("at the end");
    tos_.reset();
    Counts("after the destruction");
    return unsound_ && references_ ? kBoth
           : unsound_              ? kUnsound
           : references_           ? kReferences
                                   : kSound;
  }

  const std::string& Report() const { return report_; }

 private:
  // One operation; a call that throws passes on after its checks.
  void Step() {
    const unsigned op = rng_() % 14;
    const _SEQUENCE_octet key = Uuid(1 + rng_() % kKeys);
    const _SEQUENCE_octet histo = Uuid(100 + rng_() % kHistos);
    const int which = static_cast<int>(rng_() % kObjects);
    const unsigned more = rng_();
    QELBaseUnknown* handed = nullptr;
    switch (op) {
      case 0:
      case 1: {
        static const char* const kTypes[] = {"ArvexReference", "CustomerSpecificEntity", "A"};
        Inside([&] { tos_->Append(key, histo, objects_[which]->Unknown(), kTypes[more % 3]); });
        break;
      }
      case 2:
        Inside([&] { tos_->Remove(key); });
        break;
      case 3:
        Inside([&] { tos_->Locate(key, handed); }, &handed);
        break;
      case 4:
        Inside([&] { tos_->UpdateHisto(key, histo); });
        break;
      case 5: {
        void* cursor = nullptr;
        Inside([&] { tos_->LocateFirstForHisto(histo, cursor, handed); }, &handed);
        cursor_ = cursor;
        break;
      }
      case 6: {
        if (!cursor_) break;
        void* cursor = cursor_;
        Inside([&] { tos_->LocateNextForHisto(cursor, handed); }, &handed);
        cursor_ = cursor;
        break;
      }
      case 7: {
        QELIProduct* product = more % 4 == 3 ? nullptr : products_[more % 4]->AsProduct();
        Inside([&] { tos_->GetObjectFromHistoUUid(histo, product, handed, (more >> 2) & 1); },
               &handed);
        break;
      }
      case 8:
        Inside([&] { tos_->CleanDico(); });
        break;
      case 9: {
        const QELIContainer_var container(containers_[more % 2]->Unknown());
        Inside([&] { tos_->RemoveAllContainedObjects(container); });
        break;
      }
      case 10:
      case 11:
        if (objects_[which]->IsDead()) {
          objects_[which]->Revive();
        } else {
          objects_[which]->Kill();
        }
        break;
      case 12:
        QELTraceControl::SetActive(kCustomerTrace, more % 2);
        break;
      default: {
        QELTraceControl::SetActive(kDumpTrace, 1);
        QELPDMTrace trace(kDumpTrace);
        Inside([&] { QELPDMTOSDumpTable(*tos_, &trace, 1, 0); });
        QELTraceControl::SetActive(kDumpTrace, 0);
        break;
      }
    }
    if (handed) handed->Release();
  }

  // A table call: the fault is armed for the calls made inside it alone.
  // After a throw, iHanded (the call's object, if it hands one out) must be
  // null; then the exception goes on.
  template <class Call>
  void Inside(Call iCall, QELBaseUnknown** iHanded = nullptr) {
    long before[3];
    for (int c = 0; c < 3; ++c) before[c] = FakeObject::CallsOfAll(static_cast<Counted>(c));
    const int f = static_cast<int>(fault_.call_);
    const long left = fault_.nth_ - inside_[f];
    if (fault_.nth_ > 0 && left > 0)
      FakeObject::ThrowOnAny(fault_.call_, static_cast<int>(left), fault_.tookEffect_);
    try {
      iCall();
    } catch (...) {
      Disarm(before);
      if (iHanded && *iHanded) {
        Note(references_, "a call that threw handed an object out");
        *iHanded = nullptr;  // a caller trusting it would release it: do not
      }
      throw;
    }
    Disarm(before);
  }

  void Disarm(const long iBefore[3]) {
    FakeObject::ThrowOnAny(fault_.call_, 0);
    for (int c = 0; c < 3; ++c)
      inside_[c] += FakeObject::CallsOfAll(static_cast<Counted>(c)) - iBefore[c];
  }

  void Note(bool& oFlag, const std::string& iText) {
    oFlag = true;
    if (report_.size() < 2000) report_ += iText + "\n";
  }

  long Held(FakeObject& iObject) const {
    return tos_ ? static_cast<long>(Inspector::RecordsHolding(*tos_, iObject.Unknown())) : 0;
  }

  void Counts(const char* iWhen) {
    for (const auto* group : {&objects_, &products_, &containers_})
      for (const auto& o : *group) {
        const long wanted = 1 + Held(*o) + o->Stranded();
        if (o->RefCount() != wanted)
          Note(references_, std::string(iWhen) + ": " + o->Name() + " count " +
                                std::to_string(o->RefCount()) + ", wanted " +
                                std::to_string(wanted));
      }
  }

  void Check(const char* iWhen) {
    for (const std::string& f : TableFindings(*tos_)) Note(unsound_, std::string(iWhen) + ": " + f);
    Counts(iWhen);
  }

  int chains_;
  unsigned seed_;
  int length_;
  Fault fault_;
  std::mt19937 rng_{seed_};
  std::vector<std::unique_ptr<FakeObject>> products_, objects_, containers_;
  std::unique_ptr<QELPDMTOSManager> tos_;  // destroyed before the objects
  void* cursor_ = nullptr;
  long inside_[3] = {0, 0, 0};
  bool unsound_ = false, references_ = false;
  std::string report_;
};

struct Tally {
  long sequences_ = 0, terminates_ = 0, hangs_ = 0, unsound_ = 0, references_ = 0, other_ = 0;
  void Add(const Tally& iOther) {
    sequences_ += iOther.sequences_;
    terminates_ += iOther.terminates_;
    hangs_ += iOther.hangs_;
    unsound_ += iOther.unsound_;
    references_ += iOther.references_;
    other_ += iOther.other_;
  }
  bool Clean() const { return terminates_ + hangs_ + unsound_ + references_ + other_ == 0; }
};

void Print(const char* iWhat, const Tally& iTally) {
  std::printf("%-16s sequences %7ld  terminates %5ld  hangs %4ld  unsound %5ld  counts off %5ld",
              iWhat, iTally.sequences_, iTally.terminates_, iTally.hangs_, iTally.unsound_,
              iTally.references_);
  if (iTally.other_) std::printf("  other ends %ld", iTally.other_);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int sequences = 8, length = 40;
  unsigned seed = 1;
  bool verbose = false;
  for (int a = 1; a < argc; ++a) {
    const bool more = a + 1 < argc;
    if (std::strcmp(argv[a], "--sequences") == 0 && more) {
      sequences = std::atoi(argv[++a]);
    } else if (std::strcmp(argv[a], "--length") == 0 && more) {
      length = std::atoi(argv[++a]);
    } else if (std::strcmp(argv[a], "--seed") == 0 && more) {
      seed = static_cast<unsigned>(std::strtoul(argv[++a], nullptr, 10));
    } else if (std::strcmp(argv[a], "--verbose") == 0) {
      verbose = true;
    } else {
      std::fprintf(stderr, "usage: %s [--sequences N] [--length L] [--seed S] [--verbose]\n",
                   argv[0]);
      return 2;
    }
  }
  Quiet quiet;
  QELTrace::SetSink(&quiet);
  QELSysLog::SetMuted(true);
  static const char* const kCalls[] = {"QueryInterface", "AddRef", "Release"};
  Tally byCall[3];
  for (const int chains : {1, 2, 3, 13, 10000}) {
    for (int s = 0; s < sequences; ++s) {
      const unsigned sequenceSeed = seed * 1000003u + static_cast<unsigned>(chains * 101 + s);
      const bool indexes = s % 2 == 1;
      long calls[3];
      Sequence(chains, indexes, sequenceSeed, length, Fault()).Count(calls);
      for (int c = 0; c < 3; ++c)
        for (long k = 1; k <= calls[c]; ++k)
          for (const bool tookEffect : {false, true}) {
            const Fault fault{static_cast<Counted>(c), k, tookEffect};
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
              alarm(kAlarmSeconds);
              Sequence run(chains, indexes, sequenceSeed, length, fault);
              const int verdict = run.Verdict();
              if (verbose && verdict != kSound)
                std::fprintf(stderr, "chains %d seed %u %s k %ld%s:\n%s", chains, sequenceSeed,
                             kCalls[c], k, tookEffect ? " (took effect)" : "",
                             run.Report().c_str());
              std::fflush(stderr);
              _exit(verdict);
            }
            int status = 0;
            waitpid(child, &status, 0);
            Tally& t = byCall[c];
            ++t.sequences_;
            if (WIFSIGNALED(status)) {
              const int signal = WTERMSIG(status);
              if (signal == SIGALRM) {
                ++t.hangs_;
              } else if (signal == SIGABRT) {
                ++t.terminates_;
              } else {
                ++t.other_;
              }
              if (verbose)
                std::fprintf(stderr, "chains %d seed %u %s k %ld%s: signal %d\n", chains,
                             sequenceSeed, kCalls[c], k, tookEffect ? " (took effect)" : "",
                             signal);
              continue;
            }
            const int code = WEXITSTATUS(status);
            if (code == kUnsound || code == kBoth) ++t.unsound_;
            if (code == kReferences || code == kBoth) ++t.references_;
            if (code != kSound && code != kUnsound && code != kReferences && code != kBoth)
              ++t.other_;
          }
    }
  }
  Tally total;
  for (int c = 0; c < 3; ++c) {
    Print(kCalls[c], byCall[c]);
    total.Add(byCall[c]);
  }
  Print("all", total);
  return total.Clean() ? 0 : 1;
}
