// Hexadecimal digits, as the script's escapes and keys write and read them:
// lowercase written, either case read. Internal to the script's words.
#ifndef HexDigits_h
#define HexDigits_h

namespace qelpdmtos {
namespace script {

constexpr char kHexDigits[] = "0123456789abcdef";

// The digit's value, -1 for a character that is no hexadecimal digit.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace script
}  // namespace qelpdmtos

#endif
