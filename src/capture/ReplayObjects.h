// The replay's test objects as a captured script has set them so far.
//
// tosreplay's test objects answer from what the script set on them. So the
// recorder keeps, for every object the library met, the state the replay's
// object holds once the lines written so far have run, and after each call
// compares it with what the call's answers showed: an object met for the
// first time gets an object line, an answer that no longer matches a set
// line (or kill, or revive), each written before the call. Objects are told
// apart by address, each kind of pointer the library holds in a map of its
// own: session objects (registered, listed, named), product interfaces,
// containers, the PDM data interfaces the library obtained, and what
// product look-ups found.
//
// A product interface met on its own (the caller's product, a parent, an
// alternate) is an object with its own product interface. An object whose
// product interface is met later through QueryInterface takes that
// interface as its own, unless it was met on its own before; then the
// object lends it (product=OBJ), which is what the replay's object does too.
//
// The state each object is in, and the settings between two states, are
// capture/ObjectSettings.h's.
//
// Invariants:
//   1. Every object named by a line has been declared by an earlier line,
//      or by the same object line (its own name).
//   2. After Lines, every object's written state is its state now.
// Not thread-safe: the recorder's lock guards it. Every function may throw
// std::bad_alloc.
#ifndef ReplayObjects_h
#define ReplayObjects_h

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "QELStatus.h"
#include "capture/CallRecord.h"
#include "capture/ObjectSettings.h"
#include "capture/ScriptKeys.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

class ReplayObjects {
 public:
  // Identifiers name their key through iKeys.
  explicit ReplayObjects(ScriptKeys& ioKeys) : keys_(ioKeys), settings_(*this, ioKeys) {}

  // The object of each kind of pointer, met now (new ones get a name);
  // -1 for null.
  int Object(const void* iPointer) { return iPointer ? In(objects_, iPointer) : -1; }
  int Product(const void* iPointer);
  int Container(const void* iPointer);
  // Its name in the script, null for -1.
  std::string NameOf(int iId) const { return iId < 0 ? script::word::kNull : entities_[iId].name_; }

  // What one answer showed (every fact but the session's switches: a
  // trace's activity, the test harness).
  void Learn(const Observation& iFact);

  // The object, set, kill and revive lines that bring the replay's objects
  // met since the last call to their state now; then forgets who was met.
  std::vector<std::string> Lines();

 private:
  struct Entity {
    std::string name_;
    bool declared_ = false;
    ReplayState written_, now_;
  };
  int NewEntity();
  // The object of iPointer in ioMap, met now.
  int In(std::unordered_map<const void*, int>& ioMap, const void* iPointer) {
    auto it = ioMap.find(iPointer);
    if (it != ioMap.end()) {
      touched_.insert(it->second);
      return it->second;
    }
    const int id = NewEntity();
    ioMap[iPointer] = id;
    touched_.insert(id);
    return id;
  }
  int OfKind(std::unordered_map<const void*, int>& ioMap, const void* iPointer,
             bool ReplayState::*iKind);
  int Found(const void* iPointer);
  int Data(const void* iPointer);

  void LearnInterface(Learned iWhat, const void* iWho, const void* iAnswer);
  void LearnProductInterface(int iId, const void* iInterface);
  void LearnProductAnswer(Learned iWhat, const void* iWho, const void* iAnswer);
  void LearnNumber(Learned iWhat, const void* iWho, long long iAnswer);
  void LearnMatch(const Observation& iFact);
  void LearnMembers(const Observation& iFact);
  void LearnPSName(const Observation& iFact);

  ScriptKeys& keys_;
  ObjectSettings settings_;
  std::vector<Entity> entities_;
  std::unordered_map<const void*, int> objects_, products_, containers_, data_, found_;
  std::set<int> touched_;  // in order of creation, so declarations come in that order
};

}  // namespace capture
}  // namespace qelpdmtos

#endif
