// StatusNames: statuses by name, both ways.
//
// The table's statuses print as S_OK, S_FALSE, E_INVALIDARG, E_FAIL,
// E_OUTOFMEMORY, E_UNEXPECTED (and E_NOINTERFACE); any other as 0x followed
// by eight hexadecimal digits. A script may write a status by name, in that
// hexadecimal form, or as a decimal number.
#ifndef StatusNames_h
#define StatusNames_h

#include <string>

#include "QELStatus.h"

std::string StatusName(HRESULT iStatus);
// Raises ScriptError for a word that is no status.
HRESULT ParseStatus(const std::string& iWord);
// A decimal integer in [iMin, iMax]; raises ScriptError naming iWhat otherwise.
long ParseInteger(const std::string& iWord, long iMin, long iMax, const std::string& iWhat);

#endif
