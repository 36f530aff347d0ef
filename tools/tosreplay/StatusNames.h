// StatusNames: statuses by name, both ways.
//
// Statuses and numbers in the script's forms (ScriptForms.h: a status by
// name, else 0x and eight lowercase hexadecimal digits), with the reader's
// messages. A script may write a status by name, in that hexadecimal form
// (either case), or as a decimal number.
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
