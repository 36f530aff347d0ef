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
  // The string of iText.
  QELString(const char* iText);  // NOLINT: built from text by design
  // A copy of iOther.
  QELString(const QELString& iOther);
  // Takes the text of iOther.
  QELString& operator=(const QELString& iOther);
  // Takes the text iText.
  QELString& operator=(const char* iText);
  ~QELString();

  // Non-zero when the whole text equals iText.
  int operator==(const char* iText) const;
  // Non-zero when both texts are equal.
  int operator==(const QELString& iOther) const { return _Text == iOther._Text; }
  // Non-zero when the text differs from iText.
  int operator!=(const char* iText) const { return !(*this == iText); }
  // The text; valid while the string is unchanged.
  operator const char*() const { return _Text.c_str(); }  // NOLINT: converts to its text
  // The text; valid while the string is unchanged.
  const char* CastToCharPtr() const { return _Text.c_str(); }
  // The number of octets of the text.
  int GetLengthInByte() const { return static_cast<int>(_Text.size()); }

 private:
  std::string _Text;
};

// Text kept as UTF-8: the table's type names and product-structure names.
class QELFW_API QELUnicodeString {
 public:
  QELUnicodeString();
  // The string of the 8-bit text iText, taken as UTF-8.
  QELUnicodeString(const char* iText);  // NOLINT: built from 8-bit text by design
  // A copy of iOther.
  QELUnicodeString(const QELUnicodeString& iOther);
  // Takes the text of iOther.
  QELUnicodeString& operator=(const QELUnicodeString& iOther);
  // Takes the 8-bit text iText.
  QELUnicodeString& operator=(const char* iText);
  ~QELUnicodeString();

  // Non-zero when the whole text equals iText.
  int operator==(const char* iText) const;
  // Non-zero when both texts are equal.
  int operator==(const QELUnicodeString& iOther) const { return _Utf8 == iOther._Utf8; }
  // Non-zero when the text differs from iText.
  int operator!=(const char* iText) const { return !(*this == iText); }
  // The 8-bit (UTF-8) text; valid while the string is unchanged.
  const char* ConvertToChar() const { return _Utf8.c_str(); }
  // The 8-bit (UTF-8) text, as ConvertToChar.
  operator const char*() const { return _Utf8.c_str(); }  // NOLINT: converts to its text
  // Number of characters (code points).
  int GetLengthInChar() const;

 private:
  std::string _Utf8;
};

#endif
