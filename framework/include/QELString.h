// Strings of the framework: QELString (8-bit text) and QELUnicodeString.
//
// QELString holds 8-bit text. QELUnicodeString keeps its text as UTF-8: built
// from 8-bit text it takes the octets as UTF-8; ConvertToChar gives that text
// back, valid while the string is unchanged; GetLengthInChar counts code points.
// Short texts (up to 15 octets) are kept without heap memory.
//
// Failure: assignment may throw std::bad_alloc, and tests can make the Nth copy
// or assignment throw (QELFrameworkFaults); the target is unchanged then.
#ifndef QELString_h
#define QELString_h

#include <string>

#include "QELFrameworkExport.h"

class QELFW_API QELString {
 public:
  QELString();
  QELString(const char* iText);  // NOLINT: built from text by design
  QELString(const QELString& iOther);
  QELString& operator=(const QELString& iOther);
  QELString& operator=(const char* iText);
  ~QELString();

  int operator==(const char* iText) const;
  int operator==(const QELString& iOther) const { return _Text == iOther._Text; }
  int operator!=(const char* iText) const { return !(*this == iText); }
  operator const char*() const { return _Text.c_str(); }  // NOLINT: converts to its text
  const char* CastToCharPtr() const { return _Text.c_str(); }
  int GetLengthInByte() const { return static_cast<int>(_Text.size()); }

 private:
  std::string _Text;
};

class QELFW_API QELUnicodeString {
 public:
  QELUnicodeString();
  QELUnicodeString(const char* iText);  // NOLINT: built from 8-bit text by design
  QELUnicodeString(const QELUnicodeString& iOther);
  QELUnicodeString& operator=(const QELUnicodeString& iOther);
  QELUnicodeString& operator=(const char* iText);
  ~QELUnicodeString();

  int operator==(const char* iText) const;
  int operator==(const QELUnicodeString& iOther) const { return _Utf8 == iOther._Utf8; }
  int operator!=(const char* iText) const { return !(*this == iText); }
  // The 8-bit (UTF-8) text; valid while the string is unchanged.
  const char* ConvertToChar() const { return _Utf8.c_str(); }
  operator const char*() const { return _Utf8.c_str(); }  // NOLINT: converts to its text
  // Number of characters (code points).
  int GetLengthInChar() const;

 private:
  std::string _Utf8;
};

#endif
