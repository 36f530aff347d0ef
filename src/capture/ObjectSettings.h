// The state of one replay test object, and the settings of an object or set
// line that take the replay's object from one state to another.
//
// The settings come in the order the replay applies them: kinds taken back,
// kinds added, the product interface lent, the answers, then the lists
// (matches= and members= add to what the object has, so a list that loses
// an element is emptied first with unset=). Each setting says which objects
// it names, so that a line names only objects declared before it.
//
// Not thread-safe: the recorder's lock guards it. Every function may throw
// std::bad_alloc.
#ifndef ObjectSettings_h
#define ObjectSettings_h

#include <set>
#include <string>
#include <vector>

#include "QELStatus.h"
#include "capture/ScriptKeys.h"

namespace qelpdmtos {
namespace capture {

class ReplayObjects;

// What the replay's object answers, once the lines so far have run; a new
// object answers like this default.
struct ReplayState {
  bool dead_ = false;
  bool product_ = false, publication_ = false, spec_ = false, container_ = false;
  bool pDMData_ = false, tOS_ = false;
  int productLender_ = -1;  // the object whose product interface this one answers with
  std::string identifier_;
  long long tOSAnswer_ = 1;
  bool named_ = false;
  std::string pSName_;
  HRESULT queryState_ = S_OK;
  int parent_ = -1, alternate_ = -1, lookUp_ = -1;
  std::set<int> matches_;
  bool matchesNull_ = false;
  std::vector<int> members_;
};

// One setting of an object or set line, and the objects it names.
struct ObjectSetting {
  std::string text_;
  std::vector<int> names_;
};

class ObjectSettings {
 public:
  // Objects are named through iNames, identifiers' keys through ioKeys.
  ObjectSettings(const ReplayObjects& iNames, ScriptKeys& ioKeys) : names_(iNames), keys_(ioKeys) {}

  // The settings that take an object from iFrom to iTo.
  std::vector<ObjectSetting> Between(const ReplayState& iFrom, const ReplayState& iTo);

 private:
  void KindSettings(const ReplayState& iFrom, const ReplayState& iTo,
                    std::vector<ObjectSetting>& ioOut);
  void AnswerSettings(const ReplayState& iFrom, const ReplayState& iTo,
                      std::vector<ObjectSetting>& ioOut);
  void ListSettings(const ReplayState& iFrom, const ReplayState& iTo,
                    std::vector<ObjectSetting>& ioOut);
  std::string ListText(const std::vector<int>& iIds, std::vector<int>& ioNames) const;

  const ReplayObjects& names_;
  ScriptKeys& keys_;
};

}  // namespace capture
}  // namespace qelpdmtos

#endif
