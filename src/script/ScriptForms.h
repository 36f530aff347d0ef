// The forms of a tosreplay script's values: statuses, numbers, keys and the
// names a script gives its keys, objects, cursors and tables.
//
//   status  S_OK, S_FALSE, E_INVALIDARG, E_FAIL, E_OUTOFMEMORY, E_UNEXPECTED,
//           E_NOINTERFACE; any other as 0x and eight lowercase hexadecimal
//           digits (read in either case)
//   number  decimal, an optional '-', no '+', no blank
//   key     "empty" for no octets, else two lowercase hexadecimal digits an
//           octet (read in either case, with '-' allowed between octets)
//   names   a key name is referred to as $NAME; names that are written for
//           a script (k1, o1, c1, t1: a letter and a serial number from 1)
//           are names of their kind as a reader takes them
//
// Invariants:
//   1. Each form is read back to the value it was written from
//      (ReadStatus(AppendStatus(s)) is s; ReadHexKey(AppendKey(k)) is k).
//   2. What is written is one bare word (ScriptText.h).
//
// Thread rules: none (no state). The Append functions may throw
// std::bad_alloc (the string grows); the rest throws nothing.
#ifndef ScriptForms_h
#define ScriptForms_h

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "QELStatus.h"

namespace qelpdmtos {
namespace script {

// ---- Statuses -------------------------------------------------------------------

// The name of a status the table answers with, null for any other.
const char* StatusName(HRESULT iStatus) noexcept;
void AppendStatus(std::string& ioOut, HRESULT iStatus);
// A status name or its hexadecimal form; false, oStatus untouched, for any
// other word (a decimal status is a number).
bool ReadStatus(std::string_view iWord, HRESULT& oStatus) noexcept;

// ---- Numbers --------------------------------------------------------------------

void AppendNumber(std::string& ioOut, long long iValue);
enum class NumberRead { kNumber, kMalformed, kOutOfRange };
// A decimal number in [iMin, iMax]; oValue is set only for kNumber.
NumberRead ReadNumber(std::string_view iWord, long long iMin, long long iMax,
                      long long& oValue) noexcept;

// ---- Keys -----------------------------------------------------------------------

extern const char kEmptyKey[];  // "empty"
// The key as a word: kEmptyKey, or its octets in hexadecimal.
void AppendKey(std::string& ioOut, const unsigned char* iOctets, std::size_t iLength);

// What reading a hexadecimal key found; oAt is where its fault is.
enum class HexRead {
  kKey,
  kMisplacedDash,  // '-' first, last, doubled or inside an octet
  kNotHexDigit,
  kOddDigits,  // a last digit with no second (oAt: the end)
};
// The octets of a hexadecimal key (not "empty", which is a word of its own).
HexRead ReadHexKey(std::string_view iWord, std::vector<unsigned char>& oOctets, std::size_t& oAt);

// ---- Names ----------------------------------------------------------------------

// What a name written for a script names; the letter it starts with.
enum class NameKind : char { kKey = 'k', kObject = 'o', kCursor = 'c', kTable = 't' };
// The iSerial-th name of its kind (from 1): k1, o1, c1, t1, ...
void AppendName(std::string& ioOut, NameKind iKind, unsigned long long iSerial);
// A reference to a declared key: $NAME.
void AppendKeyReference(std::string& ioOut, std::string_view iName);
constexpr char kKeyReference = '$';

// The names a reader accepts for each kind (cursor names: any word).
// Key: not empty, none of $ ( ) , ". Object: a letter or '_', then letters,
// digits, '_', '.', '-' (the word null among them is reserved, as the null
// pointer). Table: letters, digits, '_', '.', '-'.
bool IsKeyName(std::string_view iName) noexcept;
bool IsObjectName(std::string_view iName) noexcept;
bool IsTableName(std::string_view iName) noexcept;

}  // namespace script
}  // namespace qelpdmtos

#endif
