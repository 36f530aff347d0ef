// The keys a captured script has declared: each key met gets a name (k1,
// k2, ...) and a key line the first time, and is written $NAME after.
//
// Invariant: a key line is given (NewLines) before any line that
// names its key is written. Not thread-safe: the recorder's lock guards it.
#ifndef ScriptKeys_h
#define ScriptKeys_h

#include <string>
#include <unordered_map>
#include <vector>

#include "capture/ScriptLines.h"
#include "script/ScriptForms.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

class ScriptKeys {
 public:
  // The key's word: empty, or $NAME (declaring the key when it is new).
  std::string Word(const std::string& iOctets) {
    if (iOctets.empty()) return script::kEmptyKey;
    auto it = names_.find(iOctets);
    if (it == names_.end()) {
      it = names_.emplace(iOctets, Name(script::NameKind::kKey, names_.size() + 1)).first;
      newLines_.push_back(Line(script::word::kKey, {it->second, Hex(iOctets)}));
    }
    std::string reference;
    script::AppendKeyReference(reference, it->second);
    return reference;
  }

  // The key lines of the keys declared since the last call.
  const std::vector<std::string>& NewLines() const { return newLines_; }
  void ClearNewLines() { newLines_.clear(); }

 private:
  std::unordered_map<std::string, std::string> names_;  // octets -> name
  std::vector<std::string> newLines_;
};

}  // namespace capture
}  // namespace qelpdmtos

#endif
