/*
 * Turns statuses into text and script words back into statuses through one shared table, so a
 * printed status can be read again. A status without a name is printed as eight hex digits, a form
 * that ParseStatus also accepts. ParseInteger does the checked decimal reading and raises
 * ScriptError on a bad word.
 */
#include "StatusNames.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ScriptError.h"

namespace {

const struct {
  const char* name_;
  HRESULT status_;
} kNames[] = {
    {"S_OK", S_OK},
    {"S_FALSE", S_FALSE},
    {"E_INVALIDARG", E_INVALIDARG},
    {"E_FAIL", E_FAIL},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY},
    {"E_UNEXPECTED", E_UNEXPECTED},
    {"E_NOINTERFACE", E_NOINTERFACE},
};

}  // namespace

std::string StatusName(HRESULT iStatus) {
  for (const auto& n : kNames)
    if (n.status_ == iStatus) return n.name_;
  char text[16];
  // The unsigned cast gives a negative status its 32-bit pattern: -1 prints as 0xFFFFFFFF and
  // parses back to -1.
  std::snprintf(text, sizeof text, "0x%08X",
                static_cast<unsigned>(static_cast<std::uint32_t>(iStatus)));
  return text;
}

HRESULT ParseStatus(const std::string& iWord) {
  for (const auto& n : kNames)
    if (iWord == n.name_) return n.status_;
  // Only the full ten-character form counts as hex; "0x1" goes on to ParseInteger, which stops at
  // the 'x' and refuses it.
  if (iWord.size() == 10 && iWord.compare(0, 2, "0x") == 0 &&
      iWord.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
    return static_cast<HRESULT>(
        static_cast<std::uint32_t>(std::strtoul(iWord.c_str() + 2, nullptr, 16)));
  return static_cast<HRESULT>(ParseInteger(iWord, INT32_MIN, INT32_MAX, "status"));
}

long ParseInteger(const std::string& iWord, long iMin, long iMax, const std::string& iWhat) {
  const char* text = iWord.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (iWord.empty() || *end != '\0' || errno == ERANGE || iWord[0] == ' ' || iWord[0] == '+')
    throw ScriptError("bad " + iWhat + " '" + iWord + "'");
  if (value < iMin || value > iMax)
    throw ScriptError(iWhat + " " + iWord + " out of range " + std::to_string(iMin) + ".." +
                      std::to_string(iMax));
  return value;
}
