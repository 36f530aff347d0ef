/*
 * Reads the names and options that describe an object and turns them into a list of closures to be
 * applied to it later. Names are resolved to indexes while parsing, so a bad one is reported
 * before any closure runs. The closures hold plain values and fetch other objects from the Session
 * they are given. Parent links are additionally recorded in ScriptNames during parsing, which lets
 * a loop be refused without any object at hand.
 */
#include "ObjectSyntax.h"

#include <cctype>
#include <cstdint>

#include "NearMiss.h"
#include "ScriptError.h"
#include "Session.h"
#include "StatusNames.h"
#include "Words.h"

namespace {

// A negative index is how the word null travels through the closures; it becomes a null pointer
// only here.
FakeObject* ObjectOrNull(Session& ioSession, long iIndex) {
  return iIndex < 0 ? nullptr : &ioSession.Object(static_cast<std::size_t>(iIndex));
}

// Keeps the order and the duplicates of the list; null is accepted as an entry and stored as -1.
std::vector<long> ObjectList(const std::string& iList, const ScriptNames& iNames) {
  std::vector<long> list;
  for (const std::string& name : SplitAtCommas(iList)) {
    if (name.empty()) throw ScriptError("empty name in list '" + iList + "'");
    list.push_back(ObjectIndexOrNull(name, iNames));
  }
  return list;
}

// Records iParent (-1: none) as iSelf's parent, refusing a loop.
void SetParent(std::size_t iSelf, long iParent, const std::string& iParentName,
               ScriptNames& ioNames) {
  if (iParent < 0) {
    // Forgetting the link matters for later checks: once b has parent=null, its former parent a
    // may take b as its own parent.
    ioNames.parents_.erase(iSelf);
    return;
  }
  // Climbs from the proposed parent to the top. If 1 already has parent 0, giving 0 the parent 1
  // visits 1, then 0, and is refused; an object named as its own parent is caught at the first
  // step. The climb ends because a link is stored only after this check, so the recorded links
  // hold no loop.
  for (auto p = static_cast<std::size_t>(iParent);;) {
    if (p == iSelf)
      throw ScriptError("parent=" + iParentName + " makes a product its own ancestor");
    auto up = ioNames.parents_.find(p);
    if (up == ioNames.parents_.end()) break;
    p = up->second;
  }
  ioNames.parents_[iSelf] = static_cast<std::size_t>(iParent);
}

// Shown in the error for an unknown option; keep it in step with the branches of
// ParseObjectSettings.
const char kOptions[] =
    "psname, parent, alternate, matches, querystate, lookup, id, tos, members, product, unset";

// What unset= takes back, by the name of the kind or option that set it.
const struct {
  // A row added here also needs its name in the error text of the unset branch, which spells the
  // list out.
  const char* name_;
  FakeObject::Setting setting_;
} kUnsettable[] = {
    {"product", FakeObject::Setting::kProduct}, {"publication", FakeObject::Setting::kPublication},
    {"spec", FakeObject::Setting::kSpec},       {"container", FakeObject::Setting::kContainer},
    {"id", FakeObject::Setting::kPDMData},      {"tos", FakeObject::Setting::kTOSManaged},
    {"members", FakeObject::Setting::kMembers}, {"matches", FakeObject::Setting::kMatches},
};

}  // namespace

void CheckNewObjectName(const std::string& iName, const ScriptNames& iNames) {
  // The casts to unsigned char are needed because the character tests are undefined for negative
  // values. Keeping ',' and '=' out of names lets lists and options be split on them.
  bool ok =
      !iName.empty() && (std::isalpha(static_cast<unsigned char>(iName[0])) || iName[0] == '_');
  for (char c : iName)
    ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-');
  if (!ok) throw ScriptError("bad object name '" + iName + "'");
  // "null" passes the character test, so it needs its own refusal; otherwise ObjectIndexOrNull
  // would hide the object behind -1.
  if (iName == "null") throw ScriptError("'null' is reserved and names no object");
  if (iNames.objects_.count(iName)) throw ScriptError("object '" + iName + "' is declared already");
}

// For places where an object is required: null gets its own message here, while ObjectIndexOrNull
// lets it through.
std::size_t ObjectIndex(const std::string& iName, const ScriptNames& iNames) {
  auto it = iNames.objects_.find(iName);
  if (it == iNames.objects_.end()) {
    if (iName == "null") throw ScriptError("null is not accepted here: name an object");
    std::vector<std::string> names;
    for (const auto& o : iNames.objects_) names.push_back(o.first);
    throw ScriptError("unknown object '" + iName + "'" + DidYouMean(iName, names));
  }
  return it->second;
}

long ObjectIndexOrNull(const std::string& iName, const ScriptNames& iNames) {
  return iName == "null" ? -1 : static_cast<long>(ObjectIndex(iName, iNames));
}

// Reads the words from iFrom on, and returns the settings in the order written. iSelf is the index
// of the object being described, needed only for the parent check.
std::vector<ObjectSetting> ParseObjectSettings(const std::vector<std::string>& iWords,
                                               std::size_t iFrom, std::size_t iSelf,
                                               ScriptNames& ioNames) {
  std::vector<ObjectSetting> settings;
  for (std::size_t i = iFrom; i < iWords.size(); ++i) {
    const std::string& word = iWords[i];
    const std::size_t eq = word.find('=');
    // A word without '=' names a kind. "product" exists in both forms: alone it sets the kind, as
    // product=x it attaches object x as the product face.
    if (eq == std::string::npos) {
      if (word == "product") {
        settings.push_back([](Session&, FakeObject& o) { o.AsProductKind(); });
      } else if (word == "publication") {
        settings.push_back([](Session&, FakeObject& o) { o.AsPublicationKind(); });
      } else if (word == "spec") {
        settings.push_back([](Session&, FakeObject& o) { o.AsSpecKind(); });
      } else if (word == "container") {
        settings.push_back([](Session&, FakeObject& o) { o.AsContainerKind(); });
      } else {
        throw ScriptError("unknown kind '" + word +
                          "' (kinds: product, publication, spec, container; or option=value)");
      }
      continue;
    }
    // Splits at the first '=', so a value may itself contain one.
    const std::string option = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    if (value.empty()) throw ScriptError("option " + option + "= has no value");
    if (option == "psname") {
      const std::string name = Unquote(value);
      settings.push_back([name](Session&, FakeObject& o) { o.WithPSName(name); });
    } else if (option == "unset") {
      for (const std::string& what : SplitAtCommas(value)) {
        bool known = false;
        for (const auto& u : kUnsettable) {
          if (what != u.name_) continue;
          known = true;
          // Copied to a local so that the closure captures the value itself. One closure is added
          // per name: unset=id,tos gives two.
          const FakeObject::Setting setting = u.setting_;
          settings.push_back([setting](Session& s, FakeObject& o) {
            o.Without(setting);
            // The session was told of the members by NoteMember, so taking them back from the
            // object alone would leave its record behind.
            if (setting == FakeObject::Setting::kMembers) s.ForgetMembers(o);
          });
        }
        if (!known)
          throw ScriptError("unset=" + what +
                            ": only product, publication, spec, container, id, tos, members "
                            "and matches can be unset");
      }
    } else if (option == "product") {
      const std::size_t face = ObjectIndex(value, ioNames);
      settings.push_back([face](Session& s, FakeObject& o) { o.WithProductFace(&s.Object(face)); });
    } else if (option == "parent" || option == "alternate" || option == "lookup") {
      const long other = ObjectIndexOrNull(value, ioNames);
      const int which = option == "parent" ? 0 : option == "alternate" ? 1 : 2;
      // Done while parsing, not in the closure, so that later lines are checked against this link.
      if (which == 0) SetParent(iSelf, other, value, ioNames);
      settings.push_back([other, which](Session& s, FakeObject& o) {
        FakeObject* p = ObjectOrNull(s, other);
        if (which == 0) o.WithParent(p);
        if (which == 1) o.WithAlternate(p);
        if (which == 2) o.WithLookUp(p);
      });
    } else if (option == "matches" || option == "members") {
      const std::vector<long> list = ObjectList(value, ioNames);
      const bool matches = option == "matches";
      settings.push_back([list, matches](Session& s, FakeObject& o) {
        for (long index : list) {
          FakeObject* other = ObjectOrNull(s, index);
          if (matches) {
            o.Matching(other);
          } else {
            // Applied for each entry, so members= makes the object a container without the bare
            // word container.
            o.AsContainerKind().WithMember(other);
            s.NoteMember(o, other);
          }
        }
      });
    } else if (option == "querystate") {
      const HRESULT status = ParseStatus(value);
      settings.push_back([status](Session&, FakeObject& o) { o.WithQueryState(status); });
    } else if (option == "id") {
      const _SEQUENCE_octet id = ParseKey(value, ioNames.keys_);
      settings.push_back([id](Session&, FakeObject& o) { o.AsPDMDataKind(id); });
    } else if (option == "tos") {
      // The bounds make the narrowing to int lossless.
      const int answer = static_cast<int>(ParseInteger(value, INT32_MIN, INT32_MAX, "tos answer"));
      settings.push_back([answer](Session&, FakeObject& o) { o.WithTOSManaged(answer); });
    } else {
      throw ScriptError("unknown option '" + option + "' (options: " + kOptions + ")");
    }
  }
  return settings;
}
