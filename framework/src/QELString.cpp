/*
 * Wraps std::string for both string classes and announces each longer text to the fault counter
 * before taking it. Because that call comes before the text is changed, an injected failure leaves
 * an assignment's target as it was. A null text counts as empty throughout.
 */
#include "QELString.h"

#include <cstring>

#include "QELFrameworkFaults.h"

namespace {
// Texts this short are kept inside the string object and cannot fail to
// allocate, so they are no copy point.
constexpr std::size_t kShortText = 15;
void CopyPointFor(const char* iText) {
  // A text of 15 octets is no copy point, one of 16 is; null must be tested before strlen.
  if (iText && std::strlen(iText) > kShortText) QELFrameworkFaults::CopyPoint();
}
void CopyPointFor(const std::string& iText) {
  if (iText.size() > kShortText) QELFrameworkFaults::CopyPoint();
}
}  // namespace

QELString::QELString() = default;
QELString::QELString(const char* iText) {
  CopyPointFor(iText);
  _Text = iText ? iText : "";
}
QELString::QELString(const QELString& iOther) {
  CopyPointFor(iOther._Text);
  _Text = iOther._Text;
}
QELString& QELString::operator=(const QELString& iOther) {
  // Assigning a string to itself is not counted and cannot throw.
  if (this != &iOther) {
    CopyPointFor(iOther._Text);
    _Text = iOther._Text;
  }
  return *this;
}
QELString& QELString::operator=(const char* iText) {
  CopyPointFor(iText);
  _Text.assign(iText ? iText : "");
  return *this;
}
QELString::~QELString() = default;

int QELString::operator==(const char* iText) const {
  return _Text.compare(iText ? iText : "") == 0;
}

QELUnicodeString::QELUnicodeString() = default;
QELUnicodeString::QELUnicodeString(const char* iText) {
  CopyPointFor(iText);
  _Utf8 = iText ? iText : "";
}
QELUnicodeString::QELUnicodeString(const QELUnicodeString& iOther) {
  CopyPointFor(iOther._Utf8);
  _Utf8 = iOther._Utf8;
}
QELUnicodeString& QELUnicodeString::operator=(const QELUnicodeString& iOther) {
  if (this != &iOther) {
    CopyPointFor(iOther._Utf8);
    _Utf8 = iOther._Utf8;
  }
  return *this;
}
QELUnicodeString& QELUnicodeString::operator=(const char* iText) {
  CopyPointFor(iText);
  _Utf8.assign(iText ? iText : "");
  return *this;
}
QELUnicodeString::~QELUnicodeString() = default;

int QELUnicodeString::operator==(const char* iText) const {
  return _Utf8.compare(iText ? iText : "") == 0;
}

int QELUnicodeString::GetLengthInChar() const {
  // Code points: every octet that is not a UTF-8 continuation octet.
  int count = 0;
  // The top two bits are 10 in a continuation octet. For C3 A9 41 the masked values are C0, 80 and
  // 40, so the first and last count and the result is 2. Malformed text is not detected.
  for (unsigned char c : _Utf8) count += (c & 0xC0) != 0x80;
  return count;
}
