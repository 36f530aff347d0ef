// The calls each session object receives from one operation, in order.
//
// Callers and the framework see the table through these calls: the liveness
// test of a lookup, the reference added for the caller, the handles of the
// product validation and of the purges, the table's own reference given back.
// Each row arranges a table, marks where the operation starts, runs it and
// lists, per object, exactly the calls it received from then on (objects not
// listed received none). A reorder of QueryInterface, AddRef and Release, or
// a call added or dropped, changes a row.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Captures.h"
#include "Keys.h"
#include "QELIContainer.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

typedef std::map<std::string, std::vector<std::string>> CallsByObject;

// The table and the objects of one row. Objects outlive the table; the row's
// operation begins at Start, and only the calls made from then on count.
class Scene {
 public:
  Scene() : tos_(new QELPDMTOSManager()) {}

  FakeObject& Object(const std::string& iName) {
    objects_.emplace_back(new FakeObject(iName));
    return *objects_.back();
  }
  QELPDMTOSManager& Tos() { return *tos_; }
  void Register(std::uint32_t iSeed, FakeObject& iObject, const _SEQUENCE_octet& iHisto = kHisto) {
    ASSERT_EQ(tos_->Append(Uuid(iSeed), iHisto, iObject.Unknown(), "ArvexReference"), S_OK);
  }
  void Start() {
    for (auto& o : objects_) o->ClearCalls();
  }
  void DestroyTable() { tos_.reset(); }
  // A handle on a container, kept by the scene as a caller would keep it.
  const QELIContainer_var& Container(FakeObject& iContainer) {
    container_ = iContainer.Unknown();
    return container_;
  }
  // Every object that received a call since Start.
  CallsByObject Calls() const {
    CallsByObject calls;
    for (const auto& o : objects_)
      if (!o->Calls().empty()) calls[o->Name()] = o->Calls();
    return calls;
  }

  static const _SEQUENCE_octet kHisto;

 private:
  std::deque<std::unique_ptr<FakeObject>> objects_;
  QELIContainer_var container_;
  std::unique_ptr<QELPDMTOSManager> tos_;
};

const _SEQUENCE_octet Scene::kHisto = Uuid(100);

typedef std::vector<std::string> Calls;
const char kQI[] = "QI:QELBaseUnknown";

// The object an operation hands out (null for none): the row's caller gives
// its reference back once the calls are read.
typedef std::function<QELBaseUnknown*(Scene&)> Operation;

QELBaseUnknown* Located(Scene& ioScene, const _SEQUENCE_octet& iKey) {
  QELBaseUnknown* object = nullptr;
  EXPECT_GE(ioScene.Tos().Locate(iKey, object), 0);
  return object;
}

QELBaseUnknown* FirstOfGroup(Scene& ioScene, void*& oCursor) {
  QELBaseUnknown* object = nullptr;
  EXPECT_GE(ioScene.Tos().LocateFirstForHisto(Scene::kHisto, oCursor, object), 0);
  return object;
}

// Steps the walk once from its first object, which the caller gives back.
QELBaseUnknown* SecondOfGroup(Scene& ioScene) {
  void* cursor = nullptr;
  QELBaseUnknown* first = FirstOfGroup(ioScene, cursor);
  if (first) first->Release();
  ioScene.Start();
  QELBaseUnknown* object = nullptr;
  EXPECT_GE(ioScene.Tos().LocateNextForHisto(cursor, object), 0);
  return object;
}

QELBaseUnknown* Picked(Scene& ioScene, FakeObject* iProduct) {
  QELBaseUnknown* object = nullptr;
  EXPECT_GE(ioScene.Tos().GetObjectFromHistoUUid(
                Scene::kHisto, iProduct ? iProduct->AsProduct() : nullptr, object, 0),
            0);
  return object;
}

// A container whose one member is a spec object and a PDM data object with
// the identifier given, registered under it when iRegistered.
FakeObject& Member(Scene& ioScene, FakeObject& ioContainer, const _SEQUENCE_octet& iIdentifier,
                   bool iRegistered = true) {
  FakeObject& m = ioScene.Object("m");
  m.AsSpecKind().AsPDMDataKind(iIdentifier);
  ioContainer.AsContainerKind().WithMember(&m);
  if (iRegistered) {
    EXPECT_EQ(ioScene.Tos().Append(iIdentifier, Scene::kHisto, m.Unknown(), "ArvexReference"),
              S_OK);
  }
  return m;
}

QELBaseUnknown* Purged(Scene& ioScene, FakeObject& iContainer) {
  const QELIContainer_var& container = ioScene.Container(iContainer);
  ioScene.Start();
  ioScene.Tos().RemoveAllContainedObjects(container);
  return nullptr;
}

// What a member the purge goes through receives around its own handling: the
// list's reference first, then its member, data and spec handles given back.
Calls PurgedMember(const Calls& iHandling) {
  Calls calls = {"AddRef", "QI:QELISpecObject", "QI:QELIPDMDataObject", "GetPDMIdentifier"};
  calls.insert(calls.end(), iHandling.begin(), iHandling.end());
  calls.insert(calls.end(), {"Release", "Release", "Release"});
  return calls;
}

class CallSequenceTest : public RefCountFixture {};

TEST_F(CallSequenceTest, EachOperationMakesExactlyItsCallsInOrder) {
  const struct {
    const char* name;
    Operation run;
    CallsByObject calls;
  } kCases[] = {
      // ---- Lookup by UUID: the liveness handle is held across the AddRef.
      {"Locate of a live object",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         s.Start();
         return Located(s, Uuid(1));
       },
       {{"a", {kQI, "AddRef", "Release"}}}},
      {"Locate of a dead object purges its record",
       [](Scene& s) {
         FakeObject& a = s.Object("a");
         s.Register(1, a);
         a.Kill();
         s.Start();
         return Located(s, Uuid(1));
       },
       {{"a", {kQI, "Release"}}}},
      {"Locate of a key not registered",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         s.Start();
         return Located(s, Uuid(2));
       },
       {}},

      // ---- History walk: the liveness handle goes before the caller's
      // reference is added.
      {"LocateFirstForHisto",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         s.Start();
         void* cursor = nullptr;
         return FirstOfGroup(s, cursor);
       },
       {{"a", {kQI, "Release", "AddRef"}}}},
      {"LocateFirstForHisto past a dead newer record",
       [](Scene& s) {
         FakeObject& b = s.Object("b");
         s.Register(1, s.Object("a"));
         s.Register(2, b);
         b.Kill();
         s.Start();
         void* cursor = nullptr;
         return FirstOfGroup(s, cursor);
       },
       {{"a", {kQI, "Release", "AddRef"}}, {"b", {kQI, "Release"}}}},
      {"LocateNextForHisto",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         s.Register(2, s.Object("b"));
         return SecondOfGroup(s);
       },
       {{"a", {kQI, "Release", "AddRef"}}}},
      {"LocateNextForHisto past a dead record",
       [](Scene& s) {
         FakeObject& b = s.Object("b");
         s.Register(1, s.Object("a"));
         s.Register(2, b);
         s.Register(3, s.Object("c"));
         b.Kill();
         return SecondOfGroup(s);
       },
       {{"a", {kQI, "Release", "AddRef"}}, {"b", {kQI, "Release"}}}},

      // ---- The pick: the walk's calls, then the validation's handles.
      {"GetObjectFromHistoUUid without a product",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         s.Start();
         return Picked(s, nullptr);
       },
       {{"a", {kQI, "Release", "AddRef"}}}},
      {"GetObjectFromHistoUUid of a publication",
       [](Scene& s) {
         FakeObject& p = s.Object("p");
         p.AsProductKind();
         s.Register(1, s.Object("a").AsPublicationKind());
         s.Start();
         return Picked(s, &p);
       },
       {{"a", {kQI, "Release", "AddRef", "QI:QELIPrdPublication", "Release"}}}},
      {"GetObjectFromHistoUUid passes over an object valid for no product",
       [](Scene& s) {
         FakeObject& p = s.Object("p");
         p.AsProductKind();
         FakeObject& a = s.Object("a");
         a.AsProductKind().Matching(&p);
         s.Register(1, a);
         s.Register(2, s.Object("b").AsProductKind());
         s.Start();
         return Picked(s, &p);
       },
       {{"b",
         {kQI, "Release", "AddRef", "QI:QELIPrdPublication", "QI:QELIProduct", "MatchesProduct",
          "MatchesProduct", "QueryState", "GetParentProduct", "LookUpProduct", "Release",
          "Release"}},
        {"p", {"GetAlternateProduct", kQI, "Release"}},
        {"a",
         {kQI, "Release", "AddRef", "QI:QELIPrdPublication", "QI:QELIProduct", "MatchesProduct",
          "Release"}}}},
      {"GetObjectFromHistoUUid through the parent and the alternate product",
       [](Scene& s) {
         FakeObject& alternate = s.Object("alternate");
         FakeObject& p = s.Object("p");
         FakeObject& parent = s.Object("parent");
         alternate.AsProductKind();
         p.AsProductKind().WithAlternate(&alternate);
         parent.AsProductKind().Matching(&alternate);
         s.Register(1, s.Object("a").AsProductKind().WithParent(&parent));
         s.Start();
         return Picked(s, &p);
       },
       {{"a",
         {kQI, "Release", "AddRef", "QI:QELIPrdPublication", "QI:QELIProduct", "MatchesProduct",
          "MatchesProduct", "QueryState", "GetParentProduct", "Release"}},
        {"p", {"GetAlternateProduct"}},
        {"alternate", {"QI:QELIProduct", "Release"}},
        {"parent", {"QI:QELIProduct", "MatchesProduct", "MatchesProduct", "Release"}}}},

      // ---- Registration.
      {"Append",
       [](Scene& s) {
         FakeObject& a = s.Object("a");
         s.Start();
         s.Register(1, a);
         return nullptr;
       },
       {{"a", {"AddRef"}}}},
      {"Append with the customer trace on",
       [](Scene& s) {
         FakeObject& a = s.Object("a");
         TraceOn trace("ARVEXDMTraces");
         s.Start();
         s.Register(1, a);
         return nullptr;
       },
       {{"a", {"AddRef", "QI:QELIPSNamed", "GetPSName", "Release"}}}},
      {"Append of a key registered already",
       [](Scene& s) {
         FakeObject& b = s.Object("b");
         s.Register(1, s.Object("a"));
         s.Start();
         s.Register(1, b);
         return nullptr;
       },
       {}},
      {"Remove",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         s.Start();
         EXPECT_EQ(s.Tos().Remove(Uuid(1)), S_OK);
         return nullptr;
       },
       {{"a", {"Release"}}}},
      {"Remove with the customer trace on",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         TraceOn trace("ARVEXDMTraces");
         s.Start();
         EXPECT_EQ(s.Tos().Remove(Uuid(1)), S_OK);
         return nullptr;
       },
       {{"a", {"QI:QELIPSNamed", "GetPSName", "Release", "Release"}}}},
      {"UpdateHisto",
       [](Scene& s) {
         s.Register(1, s.Object("a"));
         s.Start();
         EXPECT_EQ(s.Tos().UpdateHisto(Uuid(1), Uuid(101)), S_OK);
         return nullptr;
       },
       {}},

      // ---- Purges.
      {"CleanDico",
       [](Scene& s) {
         FakeObject& dead = s.Object("dead");
         s.Register(1, dead);
         s.Register(2, s.Object("plain"));
         s.Register(3, s.Object("identified").AsPDMDataKind(Uuid(3)));
         s.Register(4, s.Object("unidentified").AsPDMDataKind({}));
         dead.Kill();
         s.Start();
         s.Tos().CleanDico();
         return nullptr;
       },
       {{"dead", {kQI, "Release"}},
        {"plain", {kQI, "QI:QELIPDMDataObject", "Release"}},
        {"identified", {kQI, "QI:QELIPDMDataObject", "GetPDMIdentifier", "Release", "Release"}},
        {"unidentified",
         {kQI, "QI:QELIPDMDataObject", "GetPDMIdentifier", "Release", "Release", "Release"}}}},
      {"RemoveAllContainedObjects removes a TOS-managed member",
       [](Scene& s) {
         FakeObject& k = s.Object("k");
         Member(s, k, Uuid(1)).WithTOSManaged(1);
         return Purged(s, k);
       },
       {{"k", {"ListMembersOfClass"}},
        {"m", PurgedMember({"QI:QELIPDMEntitiesTOSMngt", "IsTOSManaged", "Release", "Release"})}}},
      {"RemoveAllContainedObjects removes a member without TOS management",
       [](Scene& s) {
         FakeObject& k = s.Object("k");
         Member(s, k, Uuid(1));
         return Purged(s, k);
       },
       {{"k", {"ListMembersOfClass"}},
        {"m", PurgedMember({"QI:QELIPDMEntitiesTOSMngt", "Release"})}}},
      {"RemoveAllContainedObjects keeps a member not TOS-managed",
       [](Scene& s) {
         FakeObject& k = s.Object("k");
         Member(s, k, Uuid(1)).WithTOSManaged(0);
         return Purged(s, k);
       },
       {{"k", {"ListMembersOfClass"}},
        {"m", PurgedMember({"QI:QELIPDMEntitiesTOSMngt", "IsTOSManaged", "Release"})}}},
      {"RemoveAllContainedObjects passes a short identifier by",
       [](Scene& s) {
         FakeObject& k = s.Object("k");
         Member(s, k, ::Run(15), false);
         return Purged(s, k);
       },
       {{"k", {"ListMembersOfClass"}}, {"m", PurgedMember({})}}},
      {"RemoveAllContainedObjects meets a member that is no spec object",
       [](Scene& s) {
         FakeObject& k = s.Object("k");
         k.AsContainerKind().WithMember(&s.Object("m").AsPDMDataKind(Uuid(1)));
         return Purged(s, k);
       },
       {{"k", {"ListMembersOfClass"}}, {"m", {"AddRef", "QI:QELISpecObject", "Release"}}}},

      // ---- The manager's end: each live record gives its reference back.
      {"Destroying the manager",
       [](Scene& s) {
         FakeObject& a = s.Object("a");
         s.Register(1, a);
         s.Register(2, a);
         s.Register(3, s.Object("b"));
         s.Register(4, s.Object("removed"));
         EXPECT_EQ(s.Tos().Remove(Uuid(4)), S_OK);
         s.Start();
         s.DestroyTable();
         return nullptr;
       },
       {{"a", {"Release", "Release"}}, {"b", {"Release"}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    QELBaseUnknown* handedOut = c.run(scene);
    const CallsByObject calls = scene.Calls();
    if (handedOut) handedOut->Release();
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
