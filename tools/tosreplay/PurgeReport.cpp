/*
 * Explains a bulk removal by comparing what was known before the table call with what can be seen
 * after it. RunPurge asks every distinct member for its answers, marks where its call log stands,
 * purges, then turns the newer log entries into one stage per listing and pairs these with the
 * members in list order. RunClean notes the live records, sweeps, and matches the records that
 * lost their object with the adapter resets logged meanwhile. Both need their notes taken first,
 * because a removed record no longer gives its object.
 */
#include "PurgeReport.h"

#include <algorithm>
#include <map>
#include <set>

#include "KeySyntax.h"
#include "QELFramework.h"
#include "QELPDMTOSInspector.h"
#include "Session.h"
#include "StatusNames.h"

namespace {

// ---- What a member answers, asked before the purge ---------------------------

struct MemberAnswers {
  _SEQUENCE_octet identifier_;
  bool hasTOSInterface_ = false;
  int tOSAnswer_ = 0;
  HRESULT reduction_ = S_OK;           // of the identifier
  QELPDMTOSRecord* record_ = nullptr;  // that the reduced identifier names
  std::string recordText_;             // that record, as it was
};

// Call it while the record still holds its object; afterwards the name would come out as "null".
std::string RecordOf(Session& ioSession, const QELPDMTOSRecord* iRecord) {
  return "record " + KeyText(QELPDMTOSInspector::Uuid(*iRecord)) + " (object " +
         ioSession.NameOf(iRecord->GetObject()) + ")";
}

// Collects the answers that later choose the wording for this member. Each interface obtained is
// released again, so asking leaves the reference count as it was.
MemberAnswers Ask(Session& ioSession, FakeObject& ioMember) {
  MemberAnswers a;
  void* found = nullptr;
  if (ioMember.QueryInterface(IID_QELIPDMDataObject, &found) >= 0 && found) {
    auto* data = static_cast<QELIPDMDataObject*>(found);
    a.identifier_ = data->GetPDMIdentifier();
    data->Release();
  }
  found = nullptr;
  if (ioMember.QueryInterface(IID_QELIPDMEntitiesTOSMngt, &found) >= 0 && found) {
    auto* management = static_cast<QELIPDMEntitiesTOSMngt*>(found);
    a.hasTOSInterface_ = true;
    a.tOSAnswer_ = management->IsTOSManaged();
    management->Release();
  }
  // A shorter identifier is not reduced: reduction_ stays S_OK and record_ null, and the report
  // goes by the length alone.
  if (a.identifier_.length() >= 16) {
    _SEQUENCE_octet reduced;
    a.reduction_ = QELPDMTOSManager::ExtractUuidInLS(a.identifier_, reduced);
    // The lookup needs a reduced identifier. After a failed reduction record_ stays null and
    // reduction_ keeps the failure for the report.
    if (a.reduction_ >= 0)
      a.record_ = QELPDMTOSInspector::RetrieveRecordByUuid(ioSession.Tos(), reduced);
    if (a.record_) a.recordText_ = RecordOf(ioSession, a.record_);
  }
  return a;
}

// ---- How far the purge took a member, from the calls it made on it -----------

// The steps of one member, in the order the purge takes them; each is asked
// only when the one before succeeded.
enum Reached { kSpecAsked, kDataAsked, kIdentifierAsked, kTOSAsked, kTOSAnswerAsked };

// The member's calls during the purge, one entry per time it was listed.
std::vector<Reached> Passes(const std::vector<std::string>& iCalls, std::size_t iFrom) {
  std::vector<Reached> passes;
  // A spec query opens a new pass and the later queries raise it. For example, spec, data,
  // GetPDMIdentifier, spec gives two passes: kIdentifierAsked, then kSpecAsked.
  for (std::size_t i = iFrom; i < iCalls.size(); ++i) {
    const std::string& c = iCalls[i];
    if (c == "QI:QELISpecObject") {
      passes.push_back(kSpecAsked);
    } else if (passes.empty()) {
      // Calls ahead of the first spec query belong to no pass, and back() needs a non-empty
      // vector.
      continue;
    } else if (c == "QI:QELIPDMDataObject") {
      // Taking the maximum means that a repeated earlier query cannot lower a pass: a data query
      // after IsTOSManaged leaves it at kTOSAnswerAsked. This relies on the enumerators standing
      // in step order.
      passes.back() = std::max(passes.back(), kDataAsked);
    } else if (c == "GetPDMIdentifier") {
      passes.back() = std::max(passes.back(), kIdentifierAsked);
    } else if (c == "QI:QELIPDMEntitiesTOSMngt") {
      passes.back() = std::max(passes.back(), kTOSAsked);
    } else if (c == "IsTOSManaged") {
      passes.back() = std::max(passes.back(), kTOSAnswerAsked);
    }
  }
  return passes;
}

// Says why the handle came out null. The null test comes first because the other two use the
// object.
std::string NullContainer(FakeObject* iContainer) {
  if (!iContainer) return "no container given: the container handle is null";
  if (iContainer->IsDead())
    return iContainer->Name() + " is dead and answers no interface: the container handle is null";
  return iContainer->Name() +
         " is no container (neither the kind container nor members=): the container "
         "handle is null";
}

}  // namespace

std::string RunPurge(Session& ioSession, FakeObject* iContainer) {
  Transcript& out = ioSession.Out();
  // The handle is null both without an object and when the object gives no container interface.
  // The table is called in either case, so the status printed is its own.
  const QELIContainer_var handle(iContainer ? iContainer->Unknown() : nullptr);
  if (!handle) {
    const HRESULT hr = ioSession.Tos().RemoveAllContainedObjects(handle);
    out.Detail("purge", NullContainer(iContainer) + ", so nothing is listed or removed");
    return StatusName(hr);
  }
  const std::vector<FakeObject*> members = ioSession.MembersOf(*iContainer);

  std::map<FakeObject*, MemberAnswers> answers;
  std::map<FakeObject*, std::size_t> callsBefore;
  {
    // Silences the transcript to the end of this block, so that the tool's own questions are not
    // printed as if the purge had asked them. A member listed twice is asked once.
    Transcript::Quiet quiet(out);
    for (FakeObject* m : members)
      if (m && !answers.count(m)) answers[m] = Ask(ioSession, *m);
  }
  // The logs can already hold calls from earlier script lines. Starting here keeps the spec
  // queries of a former purge from counting as passes of this one.
  for (auto& a : answers) callsBefore[a.first] = a.first->Calls().size();

  const HRESULT hr = ioSession.Tos().RemoveAllContainedObjects(handle);

  std::map<FakeObject*, std::vector<Reached>> passes;
  for (auto& a : answers) passes[a.first] = Passes(a.first->Calls(), callsBefore[a.first]);
  // How many listings of each member have been reported. If one object is both member 1 and member
  // 3, member 1 reads its pass 0 and member 3 its pass 1.
  std::map<FakeObject*, std::size_t> seen;
  // Records already credited to a listing. When a second listing names the same record, it finds
  // it here and falls through to the S_FALSE text, so one removal is told once.
  std::set<const QELPDMTOSRecord*> removed;
  if (members.empty()) out.Detail("purge", iContainer->Name() + " lists no member");
  for (std::size_t i = 0; i < members.size(); ++i) {
    FakeObject* m = members[i];
    const std::string head = "member " + std::to_string(i + 1) + " ";
    if (!m) {
      out.Detail("purge", head + "null: a null element, no spec object; result E_FAIL");
      continue;
    }
    const std::string who = head + m->Name() + ": ";
    const std::vector<Reached>& mine = passes[m];
    const std::size_t pass = seen[m]++;
    // Fewer passes than listings means that the purge made no spec query for this one.
    if (pass >= mine.size()) {
      out.Detail("purge", who + "not reached");
      continue;
    }
    const MemberAnswers& a = answers[m];
    std::string text;
    // The last step reached is the one that stopped the member, so each case explains that step's
    // answer.
    switch (mine[pass]) {
      case kSpecAsked:
        text = m->IsDead() ? "dead, so no spec object; result E_FAIL"
                           : "not a spec object; result E_FAIL";
        break;
      case kDataAsked:
        text = "not a PDM data object: skipped";
        break;
      case kIdentifierAsked:
        text = "skipped: identifier of " + std::to_string(a.identifier_.length()) +
               " octet(s), fewer than 16";
        break;
      case kTOSAsked:
      // Both stages lead to removal, except when IsTOSManaged was asked and answered 0.
      case kTOSAnswerAsked: {
        if (mine[pass] == kTOSAnswerAsked && a.tOSAnswer_ == 0) {
          text = "kept: IsTOSManaged answered 0";
          break;
        }
        const std::string why = mine[pass] == kTOSAsked
                                    ? "no TOS-management interface"
                                    : "IsTOSManaged answered " + std::to_string(a.tOSAnswer_);
        // A failed reduction is tested first, since record_ is null then too and the member would
        // otherwise be told as having no matching record.
        if (a.reduction_ < 0) {
          text = "to be removed (" + why +
                 "), but Remove failed with E_INVALIDARG: its identifier does not reduce; "
                 "result E_FAIL";
        } else if (a.record_ && !removed.count(a.record_) && !a.record_->GetObject()) {
          // Reached when the record found before the purge has no object now and no earlier
          // listing claimed it.
          removed.insert(a.record_);
          text = "removed " + a.recordText_ + ": " + why;
        } else if (a.record_ && a.record_->GetObject()) {
          text = "to be removed (" + why + "), but its record is still in the table";
          // (Only a table that fails its own contract gets here.)
        } else {
          text =
              "to be removed (" + why + "), but no record has its identifier: Remove gave S_FALSE";
        }
        break;
      }
    }
    out.Detail("purge", who + text);
  }
  return StatusName(hr);
}

namespace {

// The adapter resets of one sweep, in order.
class ResetLog : public QELLinkablePDMAdapterListener {
 public:
  // Listens from construction to destruction and then puts the former listener back. A copy would
  // restore that listener a second time, hence no copying.
  ResetLog() : previous_(QELLinkablePDMAdapter::SetListener(this)) {}
  ~ResetLog() override { QELLinkablePDMAdapter::SetListener(previous_); }
  ResetLog(const ResetLog&) = delete;
  ResetLog& operator=(const ResetLog&) = delete;
  void OnReset(QELBaseUnknown* iObject) override { objects_.push_back(iObject); }
  const std::vector<QELBaseUnknown*>& Objects() const { return objects_; }

 private:
  QELLinkablePDMAdapterListener* previous_;
  // Bare pointers without a reference, used only for comparing addresses.
  std::vector<QELBaseUnknown*> objects_;
};

// The object and identifier are copied out before the sweep, because the report needs them for
// records that have lost their object.
struct LiveRecord {
  const QELPDMTOSRecord* record_;
  QELBaseUnknown* object_;
  _SEQUENCE_octet uuid_;
};

}  // namespace

std::string RunClean(Session& ioSession) {
  std::vector<LiveRecord> before;
  // These two hold the position of the walk between calls; both calls in the loop must pass the
  // same pair.
  QELPDMTOSBucket* bucket = nullptr;
  int index = 0;
  for (QELPDMTOSRecord* r = QELPDMTOSInspector::GetNextTOSRecord(ioSession.Tos(), bucket, index, 0);
       r; r = QELPDMTOSInspector::GetNextTOSRecord(ioSession.Tos(), bucket, index, 0))
    before.push_back({r, r->GetObject(), QELPDMTOSInspector::Uuid(*r)});

  // Must be in place before CleanDico, or the resets would go unseen.
  ResetLog resets;
  ioSession.Tos().CleanDico();

  std::size_t nextReset = 0, count = 0;
  for (const LiveRecord& r : before) {
    // A record that still has its object survived the sweep.
    if (r.record_->GetObject()) continue;
    ++count;
    FakeObject* o = ioSession.Find(r.object_);
    std::string text =
        "removed record " + KeyText(r.uuid_) + " (object " + ioSession.NameOf(r.object_) + "): ";
    if (o && o->IsDead()) {
      text += "dead";
    } else {
      text += "PDM data object without identifier";
      // The sweep resets the adapter of each such record right after removing
      // it, passing the object's PDM data interface.
      QELBaseUnknown* data = o ? static_cast<QELIPDMDataObject*>(o) : nullptr;
      // Resets are matched in order, and one that does not fit stays at the front for a later
      // record. With resets A, B and removed records A, C, B, the first takes A, C is told it had
      // none, and the last takes B.
      if (nextReset < resets.Objects().size() && resets.Objects()[nextReset] == data) {
        ++nextReset;
        text += "; its PDM adapter delegation then reset";
      } else {
        text += "; no PDM adapter reset for it";
      }
    }
    ioSession.Out().Detail("clean", text);
  }
  if (!count)
    ioSession.Out().Detail(
        "clean", "nothing removed from " + std::to_string(before.size()) + " live record(s)");
  // Whatever is left over was claimed by no removed record.
  for (; nextReset < resets.Objects().size(); ++nextReset)
    ioSession.Out().Detail("clean",
                           "PDM adapter delegation reset for an object whose record "
                           "stays");
  return "done";
}
