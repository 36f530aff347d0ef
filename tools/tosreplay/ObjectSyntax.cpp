/*
 * Reads the names and settings of an object declaration in two stages. Parsing checks the words,
 * resolves names to indexes through ScriptNames and returns a list of functions; the objects
 * themselves change only when those functions are run with a Session and the object. The functions
 * hold indexes and values of their own, not references to the words, so they can outlive the
 * parsed line. Parent links are the exception: they are also recorded in ScriptNames while
 * parsing, so that a loop is refused before any object is touched.
 */
#include "ObjectSyntax.h"

#include <cstdint>

#include "NearMiss.h"
#include "ScriptError.h"
#include "ScriptForms.h"
#include "ScriptWords.h"
#include "Session.h"
#include "StatusNames.h"
#include "Words.h"

namespace {

namespace script = qelpdmtos::script;
namespace word = qelpdmtos::script::word;

FakeObject* ObjectOrNull(Session& ioSession, long iIndex) {
  return iIndex < 0 ? nullptr : &ioSession.Object(static_cast<std::size_t>(iIndex));
}

// Order and repeated names are kept, and null becomes -1; an empty entry, as in "a,,b", is
// refused.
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
    ioNames.parents_.erase(iSelf);
    return;
  }
  // Climbs from the new parent to the top. If b already has parent a, giving a the parent b starts
  // at b, climbs to a, which is iSelf, and throws; an object named as its own parent is caught in
  // the first round. The climb ends because links that would close a loop are refused before being
  // recorded.
  for (auto p = static_cast<std::size_t>(iParent);;) {
    if (p == iSelf)
      throw ScriptError("parent=" + iParentName + " makes a product its own ancestor");
    auto up = ioNames.parents_.find(p);
    if (up == ioNames.parents_.end()) break;
    p = up->second;
  }
  ioNames.parents_[iSelf] = static_cast<std::size_t>(iParent);
}

// Shown in the error for an unknown option, so it has to follow the branches of
// ParseObjectSettings.
const char kOptions[] =
    "psname, parent, alternate, matches, querystate, lookup, id, tos, members, product, unset";

// What unset= takes back, by the name of the kind or option that set it.
const struct {
  const char* name_;
  FakeObject::Setting setting_;
} kUnsettable[] = {
    {word::kProduct, FakeObject::Setting::kProduct},
    {word::kPublication, FakeObject::Setting::kPublication},
    {word::kSpec, FakeObject::Setting::kSpec},
    {word::kContainer, FakeObject::Setting::kContainer},
    {word::kId, FakeObject::Setting::kPDMData},
    {word::kTOS, FakeObject::Setting::kTOSManaged},
    {word::kMembers, FakeObject::Setting::kMembers},
    {word::kMatches, FakeObject::Setting::kMatches},
};

}  // namespace

void CheckNewObjectName(const std::string& iName, const ScriptNames& iNames) {
  if (!script::IsObjectName(iName)) throw ScriptError("bad object name '" + iName + "'");
  if (iName == word::kNull) throw ScriptError("'null' is reserved and names no object");
  if (iNames.objects_.count(iName)) throw ScriptError("object '" + iName + "' is declared already");
}

std::size_t ObjectIndex(const std::string& iName, const ScriptNames& iNames) {
  auto it = iNames.objects_.find(iName);
  if (it == iNames.objects_.end()) {
    // Without this, null would be reported as an unknown object, although other options accept it.
    if (iName == word::kNull) throw ScriptError("null is not accepted here: name an object");
    std::vector<std::string> names;
    for (const auto& o : iNames.objects_) names.push_back(o.first);
    throw ScriptError("unknown object '" + iName + "'" + DidYouMean(iName, names));
  }
  return it->second;
}

// Indexes are not negative, so -1 is free to mean null; ObjectOrNull turns it back into a null
// pointer.
long ObjectIndexOrNull(const std::string& iName, const ScriptNames& iNames) {
  return iName == word::kNull ? -1 : static_cast<long>(ObjectIndex(iName, iNames));
}

// Reads iWords from iFrom on and returns the settings in the order of the words, so that running
// them in turn lets a later word act on what an earlier one set. A bad word throws, and no list is
// returned.
std::vector<ObjectSetting> ParseObjectSettings(const std::vector<std::string>& iWords,
                                               std::size_t iFrom, std::size_t iSelf,
                                               ScriptNames& ioNames) {
  std::vector<ObjectSetting> settings;
  for (std::size_t i = iFrom; i < iWords.size(); ++i) {
    const std::string& setting = iWords[i];
    // Splitting at the first separator lets the value contain further ones. A word without any is
    // a kind, so "product" alone and product with a value take different branches.
    const std::size_t eq = setting.find(word::kOptionValue);
    if (eq == std::string::npos) {
      if (setting == word::kProduct) {
        settings.push_back([](Session&, FakeObject& o) { o.AsProductKind(); });
      } else if (setting == word::kPublication) {
        settings.push_back([](Session&, FakeObject& o) { o.AsPublicationKind(); });
      } else if (setting == word::kSpec) {
        settings.push_back([](Session&, FakeObject& o) { o.AsSpecKind(); });
      } else if (setting == word::kContainer) {
        settings.push_back([](Session&, FakeObject& o) { o.AsContainerKind(); });
      } else {
        throw ScriptError("unknown kind '" + setting +
                          "' (kinds: product, publication, spec, container; or option=value)");
      }
      continue;
    }
    const std::string option = setting.substr(0, eq);
    const std::string value = setting.substr(eq + 1);
    if (value.empty()) throw ScriptError("option " + option + "= has no value");
    if (option == word::kPSName) {
      const std::string name = Unquote(value);
      settings.push_back([name](Session&, FakeObject& o) { o.WithPSName(name); });
    } else if (option == word::kUnset) {
      for (const std::string& what : SplitAtCommas(value)) {
        bool known = false;
        for (const auto& u : kUnsettable) {
          if (what != u.name_) continue;
          known = true;
          const FakeObject::Setting setting = u.setting_;
          settings.push_back([setting](Session& s, FakeObject& o) {
            o.Without(setting);
            // Members are noted in the session as well as in the object, so both have to drop
            // them; this undoes NoteMember below.
            if (setting == FakeObject::Setting::kMembers) s.ForgetMembers(o);
          });
        }
        if (!known)
          throw ScriptError("unset=" + what +
                            ": only product, publication, spec, container, id, tos, members "
                            "and matches can be unset");
      }
    } else if (option == word::kProduct) {
      // ObjectIndex, not ObjectIndexOrNull, so null is refused here.
      const std::size_t face = ObjectIndex(value, ioNames);
      settings.push_back([face](Session& s, FakeObject& o) { o.WithProductFace(&s.Object(face)); });
    } else if (option == word::kParent || option == word::kAlternate || option == word::kLookUp) {
      const long other = ObjectIndexOrNull(value, ioNames);
      const int which = option == word::kParent ? 0 : option == word::kAlternate ? 1 : 2;
      // Only parent links are checked for loops, and it happens here because the check needs names
      // and indexes, not objects. The null parent passes too, clearing an earlier link.
      if (which == 0) SetParent(iSelf, other, value, ioNames);
      settings.push_back([other, which](Session& s, FakeObject& o) {
        FakeObject* p = ObjectOrNull(s, other);
        if (which == 0) o.WithParent(p);
        if (which == 1) o.WithAlternate(p);
        if (which == 2) o.WithLookUp(p);
      });
    } else if (option == word::kMatches || option == word::kMembers) {
      const std::vector<long> list = ObjectList(value, ioNames);
      const bool matches = option == word::kMatches;
      settings.push_back([list, matches](Session& s, FakeObject& o) {
        for (long index : list) {
          FakeObject* other = ObjectOrNull(s, index);
          if (matches) {
            o.Matching(other);
          } else {
            // Listing members makes the object a container by itself, so the word for that kind
            // need not come first.
            o.AsContainerKind().WithMember(other);
            s.NoteMember(o, other);
          }
        }
      });
    } else if (option == word::kQueryState) {
      // Parsed now and not inside the function, so a bad status is reported before any setting is
      // run.
      const HRESULT status = ParseStatus(value);
      settings.push_back([status](Session&, FakeObject& o) { o.WithQueryState(status); });
    } else if (option == word::kId) {
      const _SEQUENCE_octet id = ParseKey(value, ioNames.keys_);
      settings.push_back([id](Session&, FakeObject& o) { o.AsPDMDataKind(id); });
    } else if (option == word::kTOS) {
      // The limits are those of a 32-bit integer, so the cast to int loses nothing.
      const int answer = static_cast<int>(ParseInteger(value, INT32_MIN, INT32_MAX, "tos answer"));
      settings.push_back([answer](Session&, FakeObject& o) { o.WithTOSManaged(answer); });
    } else {
      throw ScriptError("unknown option '" + option + "' (options: " + kOptions + ")");
    }
  }
  return settings;
}
