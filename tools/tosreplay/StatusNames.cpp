/*
 * Turns script words into statuses and integers, and statuses back into text, leaving the accepted
 * forms to the script reader and wording the ScriptError raised for a word it refuses.
 */
#include "StatusNames.h"

#include <cstdint>

#include "ScriptError.h"
#include "ScriptForms.h"

namespace script = qelpdmtos::script;

std::string StatusName(HRESULT iStatus) {
  std::string name;
  script::AppendStatus(name, iStatus);
  return name;
}

HRESULT ParseStatus(const std::string& iWord) {
  HRESULT status = S_OK;
  // A word that is not taken here must be a signed 32-bit integer: 2147483648 is one past
  // INT32_MAX and raises the out of range message.
  if (script::ReadStatus(iWord, status)) return status;
  return static_cast<HRESULT>(ParseInteger(iWord, INT32_MIN, INT32_MAX, "status"));
}

long ParseInteger(const std::string& iWord, long iMin, long iMax, const std::string& iWhat) {
  long long value = 0;
  switch (script::ReadNumber(iWord, iMin, iMax, value)) {
    case script::NumberRead::kNumber:
      return static_cast<long>(value);
    case script::NumberRead::kOutOfRange:
      throw ScriptError(iWhat + " " + iWord + " out of range " + std::to_string(iMin) + ".." +
                        std::to_string(iMax));
    case script::NumberRead::kMalformed:
      break;
  }
  throw ScriptError("bad " + iWhat + " '" + iWord + "'");
}
