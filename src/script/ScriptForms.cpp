/*
 * Turns statuses, decimal numbers, octet keys and names into the script's words, and reads or
 * checks such words. The writers append to the caller's string, so a line can be built piece by
 * piece. The readers take one whole word, report the outcome by their return value and put the
 * result in an out parameter. Nothing is kept between calls.
 */
#include "ScriptForms.h"

#include <cstdint>
#include <cstdio>

#include "HexDigits.h"

namespace qelpdmtos {
namespace script {

namespace {

// Serves both directions: an entry added here is written by name and read back by name. A status
// without an entry travels as hexadecimal.
const struct {
  const char* name_;
  HRESULT status_;
} kStatusNames[] = {
    {"S_OK", S_OK},
    {"S_FALSE", S_FALSE},
    {"E_INVALIDARG", E_INVALIDARG},
    {"E_FAIL", E_FAIL},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY},
    {"E_UNEXPECTED", E_UNEXPECTED},
    {"E_NOINTERFACE", E_NOINTERFACE},
};

// Plain ASCII ranges: the answer does not depend on the locale, and a char with a negative value
// is simply no letter.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsTableNameOctet(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '-';
}

}  // namespace

// ReadHexKey does not know this word: it takes the 'e' as a digit and stops at the 'm' with
// kNotHexDigit, so a reader must compare with kEmptyKey first.
const char kEmptyKey[] = "empty";

const char* StatusName(HRESULT iStatus) noexcept {
  for (const auto& n : kStatusNames)
    if (n.status_ == iStatus) return n.name_;
  return nullptr;
}

void AppendStatus(std::string& ioOut, HRESULT iStatus) {
  if (const char* name = StatusName(iStatus)) {
    ioOut += name;
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x",
                static_cast<unsigned>(static_cast<std::uint32_t>(iStatus)));
  ioOut += text;
}

bool ReadStatus(std::string_view iWord, HRESULT& oStatus) noexcept {
  for (const auto& n : kStatusNames) {
    if (iWord != n.name_) continue;
    oStatus = n.status_;
    return true;
  }
  // Only the form AppendStatus writes: a lowercase x and exactly eight digits, which cannot
  // overflow 32 bits. "0x1" is refused.
  if (iWord.size() != 10 || iWord[0] != '0' || iWord[1] != 'x') return false;
  std::uint32_t value = 0;
  for (std::size_t i = 2; i < iWord.size(); ++i) {
    const int digit = HexValue(iWord[i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  oStatus = static_cast<HRESULT>(value);
  return true;
}

// Decimal text without std::to_string: in the capture build its digit table
// would be a unique symbol of the library, exported and keeping it loaded.
void AppendNumber(std::string& ioOut, long long iValue) {
  // The longest value, INT64_MIN, takes 20 characters and the closing null.
  char text[24];
  std::snprintf(text, sizeof text, "%lld", iValue);
  ioOut += text;
}

NumberRead ReadNumber(std::string_view iWord, long long iMin, long long iMax,
                      long long& oValue) noexcept {
  const bool negative = !iWord.empty() && iWord[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  if (iWord.size() == first) return NumberRead::kMalformed;
  // Accumulated towards the negative side, which holds one value more.
  long long value = 0;
  constexpr long long kLowest = INT64_MIN;
  for (std::size_t i = first; i < iWord.size(); ++i) {
    if (!IsDigit(iWord[i])) return NumberRead::kMalformed;
    const int digit = iWord[i] - '0';
    // Tests before multiplying, since signed overflow is undefined. The division truncates towards
    // zero, giving the lowest value that still has room for the digit: at -922337203685477580 an 8
    // passes and gives exactly INT64_MIN, while a 9 makes the limit -922337203685477579 and is
    // refused.
    if (value < (kLowest + digit) / 10) return NumberRead::kMalformed;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kLowest) return NumberRead::kMalformed;
    value = -value;
  }
  if (value < iMin || value > iMax) return NumberRead::kOutOfRange;
  oValue = value;
  return NumberRead::kNumber;
}

void AppendKey(std::string& ioOut, const unsigned char* iOctets, std::size_t iLength) {
  if (iLength == 0) {
    ioOut += kEmptyKey;
    return;
  }
  const std::size_t start = ioOut.size();
  ioOut.resize(start + iLength * 2);
  for (std::size_t i = 0; i < iLength; ++i) {
    ioOut[start + 2 * i] = kHexDigits[iOctets[i] >> 4];
    ioOut[start + 2 * i + 1] = kHexDigits[iOctets[i] & 15];
  }
}

// Dashes may stand only singly between whole octets: "0a-ff" gives 0a and ff, "0-a" is refused
// with oAt 1. After a refusal oOctets keeps the octets read so far. An empty word is a key of no
// octets.
HexRead ReadHexKey(std::string_view iWord, std::vector<unsigned char>& oOctets, std::size_t& oAt) {
  oOctets.clear();
  // Scripts of a million lines are mostly keys: one buffer, sized once.
  oOctets.reserve(iWord.size() / 2);
  int high = -1;
  for (std::size_t i = 0; i < iWord.size(); ++i) {
    const char c = iWord[i];
    oAt = i;
    if (c == '-') {
      if (high >= 0 || i == 0 || i + 1 == iWord.size() || iWord[i + 1] == '-')
        return HexRead::kMisplacedDash;
      continue;
    }
    const int v = HexValue(c);
    if (v < 0) return HexRead::kNotHexDigit;
    if (high < 0) {
      high = v;
    } else {
      oOctets.push_back(static_cast<unsigned char>(high * 16 + v));
      high = -1;
    }
  }
  oAt = iWord.size();
  return high >= 0 ? HexRead::kOddDigits : HexRead::kKey;
}

void AppendName(std::string& ioOut, NameKind iKind, unsigned long long iSerial) {
  ioOut += static_cast<char>(iKind);
  AppendNumber(ioOut, static_cast<long long>(iSerial));
}

void AppendKeyReference(std::string& ioOut, std::string_view iName) {
  ioOut += kKeyReference;
  ioOut.append(iName.data(), iName.size());
}

bool IsKeyName(std::string_view iName) noexcept {
  return !iName.empty() && iName.find_first_of("$(),\"") == std::string_view::npos;
}

bool IsObjectName(std::string_view iName) noexcept {
  if (iName.empty() || !(IsLetter(iName[0]) || iName[0] == '_')) return false;
  for (char c : iName)
    if (!IsTableNameOctet(c)) return false;
  return true;
}

// Looser than IsObjectName, which also wants a letter or underscore first: "9a" passes only here.
bool IsTableName(std::string_view iName) noexcept {
  if (iName.empty()) return false;
  for (char c : iName)
    if (!IsTableNameOctet(c)) return false;
  return true;
}

}  // namespace script
}  // namespace qelpdmtos
