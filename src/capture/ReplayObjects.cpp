/*
 * Gathers what the answers of captured calls show about the objects and turns the differences into
 * object, set, kill and revive lines. Learn sends an observation to the helper for its kind, which
 * resolves pointers to indices into entities_ through the maps and changes the now_ state there.
 * Resolving also enters the index in touched_, and Lines compares written_ with now_ for just
 * those entries before making them equal. Since resolving may append to entities_, a helper
 * resolves its pointers before it binds a reference to a state.
 */
#include "capture/ReplayObjects.h"

#include "QELTrace.h"
#include "capture/ScriptLines.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

namespace word = qelpdmtos::script::word;

namespace {

// Called where an answer shows that the object still responds; if a kill line was written for it,
// Lines then writes a revive line.
void Alive(ReplayState& ioState) { ioState.dead_ = false; }

}  // namespace

// ---- The objects met -------------------------------------------------------------

int ReplayObjects::NewEntity() {
  // The id is the index and the name's serial is one more, so id 0 carries serial 1. Entries are
  // never removed, which keeps the ids held in maps and states valid; references are not kept
  // valid, since push_back may move the entries.
  Entity e;
  e.name_ = Name(script::NameKind::kObject, entities_.size() + 1);
  entities_.push_back(e);
  return static_cast<int>(entities_.size() - 1);
}

// An object first met as a pointer of one kind offers that kind.
int ReplayObjects::OfKind(std::unordered_map<const void*, int>& ioMap, const void* iPointer,
                          bool ReplayState::*iKind) {
  if (!iPointer) return -1;
  // Asked before In, which inserts the pointer. A pointer met again keeps its flag as learned, so
  // a kind withdrawn by a null answer is not set again here.
  const bool known = ioMap.count(iPointer) != 0;
  const int id = In(ioMap, iPointer);
  if (!known) entities_[id].now_.*iKind = true;
  return id;
}

int ReplayObjects::Product(const void* iPointer) {
  return OfKind(products_, iPointer, &ReplayState::product_);
}

int ReplayObjects::Container(const void* iPointer) {
  return OfKind(containers_, iPointer, &ReplayState::container_);
}

int ReplayObjects::Found(const void* iPointer) { return iPointer ? In(found_, iPointer) : -1; }

// The object behind a PDM data interface the library obtained.
int ReplayObjects::Data(const void* iPointer) {
  // A data interface recorded by LearnInterface leads back to the session object that gave it,
  // marked as touched here because In is bypassed. An unrecorded pointer is looked up as a session
  // object itself.
  auto it = data_.find(iPointer);
  return it != data_.end() ? (touched_.insert(it->second), it->second) : Object(iPointer);
}

// ---- What the answers tell -------------------------------------------------------

void ReplayObjects::Learn(const Observation& iFact) {
  switch (iFact.fact_) {
    case Fact::kLearned:
      if (iFact.what_ == Learned::kAlive) {
        if (iFact.who_) entities_[Object(iFact.who_)].now_.dead_ = !iFact.answer_;
      } else {
        LearnInterface(iFact.what_, iFact.who_, iFact.answer_);
        LearnProductAnswer(iFact.what_, iFact.who_, iFact.answer_);
      }
      return;
    case Fact::kNumber:
      LearnNumber(iFact.what_, iFact.who_, iFact.number_);
      return;
    case Fact::kMatch:
      LearnMatch(iFact);
      return;
    case Fact::kIdentifier: {
      ReplayState& s = entities_[Data(iFact.who_)].now_;
      Alive(s);
      s.pDMData_ = true;
      s.identifier_ = iFact.text_;
      // Called for its effect: a new key is declared and its line waits in keys_; the returned
      // word is dropped.
      keys_.Word(iFact.text_);
      return;
    }
    case Fact::kMembers:
      LearnMembers(iFact);
      return;
    case Fact::kPSName:
      LearnPSName(iFact);
      return;
    case Fact::kActive:
      return;
  }
}

// An interface the library asked a session object for, null or not.
void ReplayObjects::LearnInterface(Learned iWhat, const void* iWho, const void* iAnswer) {
  // Returns before Object(iWho), because the other questions go to product or data interfaces,
  // which Object would enter as new session objects.
  if (iWhat != Learned::kPublication && iWhat != Learned::kSpecObject &&
      iWhat != Learned::kPDMDataObject && iWhat != Learned::kProduct)
    return;
  const int id = Object(iWho);
  if (id < 0) return;  // a null container member: asked nothing
  ReplayState& s = entities_[id].now_;
  if (!iAnswer) {
    // A dead object answers no interface in the replay either.
    if (s.dead_) return;
    if (iWhat == Learned::kPublication) s.publication_ = false;
    if (iWhat == Learned::kSpecObject) s.spec_ = false;
    // TOS management is asked of the data interface, so it goes when that does.
    if (iWhat == Learned::kPDMDataObject) s.pDMData_ = s.tOS_ = false;
    if (iWhat == Learned::kProduct) s.product_ = false, s.productLender_ = -1;
    return;
  }
  Alive(s);
  if (iWhat == Learned::kPublication) s.publication_ = true;
  if (iWhat == Learned::kSpecObject) s.spec_ = true;
  if (iWhat == Learned::kPDMDataObject) {
    s.pDMData_ = true;
    // Replaces any earlier owner, so an address used again leads to the object that answered with
    // it last.
    data_[iAnswer] = id;
  }
  if (iWhat == Learned::kProduct) LearnProductInterface(id, iAnswer);
}

void ReplayObjects::LearnProductInterface(int iId, const void* iInterface) {
  ReplayState& s = entities_[iId].now_;
  // The first owner of an interface stays its owner. If it was met on its own as id 2 and object 5
  // now answers with it, object 5 records lender 2.
  auto it = products_.find(iInterface);
  if (it == products_.end()) {
    products_[iInterface] = iId;
    s.product_ = true;
    s.productLender_ = -1;
  } else if (it->second == iId) {
    s.product_ = true;
    s.productLender_ = -1;
  } else {
    s.productLender_ = it->second;
    touched_.insert(it->second);
  }
}

// A question to a product interface or a PDM data interface, and its answer.
void ReplayObjects::LearnProductAnswer(Learned iWhat, const void* iWho, const void* iAnswer) {
  switch (iWhat) {
    case Learned::kTOSManagement: {
      ReplayState& s = entities_[Data(iWho)].now_;
      // 1 is assumed only when management newly appears; an answer already learned, say 0,
      // survives a repeated question.
      if (iAnswer && !s.tOS_) s.tOSAnswer_ = 1;
      s.tOS_ = iAnswer != nullptr;
      return;
    }
    case Learned::kAlternate:
    case Learned::kParent: {
      const int id = Product(iWho);
      // With both products new, the asker may get id 0 and the answer id 1, so Lines puts this
      // setting on a set line.
      const int answer = Product(iAnswer);
      // A product handed back is usable: the replay's must be alive.
      if (answer >= 0) Alive(entities_[answer].now_);
      ReplayState& s = entities_[id].now_;
      (iWhat == Learned::kParent ? s.parent_ : s.alternate_) = answer;
      return;
    }
    case Learned::kLookUp:
      // Since C++17 the right side of an assignment is evaluated first, so an entry that Found
      // adds is in place before entities_ is indexed.
      entities_[Product(iWho)].now_.lookUp_ = Found(iAnswer);
      return;
    default:
      return;
  }
}

void ReplayObjects::LearnNumber(Learned iWhat, const void* iWho, long long iAnswer) {
  if (iWhat == Learned::kTOSManaged) {
    ReplayState& s = entities_[Data(iWho)].now_;
    s.tOS_ = true;
    s.tOSAnswer_ = iAnswer;
  } else if (iWhat == Learned::kQueryState) {
    entities_[Product(iWho)].now_.queryState_ = static_cast<HRESULT>(iAnswer);
  }
}

void ReplayObjects::LearnMatch(const Observation& iFact) {
  const int id = Product(iFact.who_);
  const int product = Product(iFact.answer_);
  ReplayState& s = entities_[id].now_;
  // A null product has no id to keep in matches_, so its answer has a flag of its own.
  if (product < 0) {
    s.matchesNull_ = iFact.number_ != 0;
  } else if (iFact.number_ != 0) {
    s.matches_.insert(product);
  } else {
    s.matches_.erase(product);
  }
}

void ReplayObjects::LearnMembers(const Observation& iFact) {
  // Members first, so that a new container's line can name them.
  std::vector<int> members;
  for (const void* m : iFact.list_) members.push_back(Object(m));
  const int container = Container(iFact.who_);
  ReplayState& s = entities_[container].now_;
  s.container_ = true;
  s.members_ = members;
}

void ReplayObjects::LearnPSName(const Observation& iFact) {
  if (!iFact.who_) return;
  ReplayState& s = entities_[Object(iFact.who_)].now_;
  const bool none = iFact.text_ == QELPDMTrace::kNoPSName;
  // A dead object has no name in the replay either.
  if (none && s.dead_) return;
  if (!none) Alive(s);
  // Having no name counts as a learned answer too; pSName_ then holds kNoPSName.
  s.named_ = true;
  s.pSName_ = iFact.text_;
}

// ---- Lines for the objects -------------------------------------------------------

std::vector<std::string> ReplayObjects::Lines() {
  std::vector<std::string> declarations, sets, lives;
  for (int id : touched_) {
    Entity& e = entities_[id];
    const std::vector<ObjectSetting> settings = settings_.Between(e.written_, e.now_);
    std::string declared, deferred;
    for (const ObjectSetting& s : settings) {
      // Ids follow creation, and an id up to this one is declared already or in this pass. If new
      // object 0 names new object 1, the setting waits; object 1 naming object 0 keeps it on its
      // object line.
      bool named = true;
      // An object line may name only objects declared before it (itself
      // included); the rest waits for a set line after all declarations.
      for (int n : s.names_) named = named && (entities_[n].declared_ || n <= id);
      ((e.declared_ || !named) ? deferred : declared) += " " + s.text_;
    }
    if (!e.declared_) declarations.push_back(Line(word::kObject, {e.name_}) + declared);
    if (!deferred.empty()) sets.push_back(Line(word::kSet, {e.name_}) + deferred);
    if (e.now_.dead_ != e.written_.dead_)
      lives.push_back(Line(e.now_.dead_ ? word::kKill : word::kRevive, {e.name_}));
  }
  // Done after all texts are built, so a throw while building them leaves no object marked as
  // written.
  for (int id : touched_) {
    entities_[id].declared_ = true;
    entities_[id].written_ = entities_[id].now_;
  }
  touched_.clear();
  declarations.insert(declarations.end(), sets.begin(), sets.end());
  declarations.insert(declarations.end(), lives.begin(), lives.end());
  return declarations;
}

}  // namespace capture
}  // namespace qelpdmtos
