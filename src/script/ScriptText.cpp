#include "ScriptText.h"

#include "HexDigits.h"

namespace qelpdmtos {
namespace script {

namespace {

unsigned char OctetAt(std::string_view iText, std::size_t iAt) {
  return static_cast<unsigned char>(iText[iAt]);
}

bool IsContinuation(std::string_view iText, std::size_t iAt) {
  return iAt < iText.size() && (OctetAt(iText, iAt) & 0xc0) == 0x80;
}

void AppendEscape(std::string& ioOut, unsigned char iOctet) {
  const char escape[4] = {'\\', 'x', kHexDigits[iOctet >> 4], kHexDigits[iOctet & 15]};
  ioOut.append(escape, sizeof escape);
}

// Appends iText; iQuoting also escapes the quote and the backslash.
void AppendEscaped(std::string& ioOut, std::string_view iText, bool iQuoting) {
  std::size_t plain = 0;  // start of the run of octets written as they are
  for (std::size_t i = 0; i < iText.size();) {
    const char c = iText[i];
    // Most text is printable ASCII: tested here before the general rule.
    const bool ascii = c >= 0x20 && c < 0x7f;
    const std::size_t printable = ascii ? 1 : PrintableAt(iText, i);
    if (printable != 0 && !(iQuoting && (c == '"' || c == '\\'))) {
      i += printable;
      continue;
    }
    ioOut.append(iText.data() + plain, i - plain);
    if (printable != 0) {
      ioOut += '\\';
      ioOut += c;
    } else {
      AppendEscape(ioOut, OctetAt(iText, i));
    }
    plain = ++i;
  }
  ioOut.append(iText.data() + plain, iText.size() - plain);
}

}  // namespace

std::size_t PrintableAt(std::string_view iText, std::size_t iAt) noexcept {
  const unsigned char lead = OctetAt(iText, iAt);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  // The second octet's range of each lead, which rules out overlong forms,
  // surrogates and code points past U+10FFFF.
  unsigned char low = 0x80, high = 0xbf;
  std::size_t length = 0;
  if (lead == 0xc2) {
    low = 0xa0;  // U+0080 to U+009F are the C1 controls
    length = 2;
  } else if (lead > 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead == 0xe0) {
    low = 0xa0, length = 3;
  } else if (lead == 0xed) {
    high = 0x9f, length = 3;
  } else if (lead >= 0xe1 && lead <= 0xef) {
    length = 3;
  } else if (lead == 0xf0) {
    low = 0x90, length = 4;
  } else if (lead >= 0xf1 && lead <= 0xf3) {
    length = 4;
  } else if (lead == 0xf4) {
    high = 0x8f, length = 4;
  } else {
    return 0;
  }
  if (iAt + 1 >= iText.size()) return 0;
  const unsigned char second = OctetAt(iText, iAt + 1);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!IsContinuation(iText, iAt + k)) return 0;
  return length;
}

bool IsBareWord(std::string_view iText) noexcept {
  for (char c : iText) {
    const bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == ':' || c == '-' || c == '/';
    if (!bare) return false;
  }
  return !iText.empty();
}

void AppendPrintable(std::string& ioOut, std::string_view iText) {
  AppendEscaped(ioOut, iText, false);
}

void AppendQuoted(std::string& ioOut, std::string_view iText) {
  ioOut += '"';
  AppendEscaped(ioOut, iText, true);
  ioOut += '"';
}

void AppendWord(std::string& ioOut, std::string_view iText) {
  if (IsBareWord(iText))
    ioOut.append(iText.data(), iText.size());
  else
    AppendQuoted(ioOut, iText);
}

QuotedRead ReadQuoted(std::string_view iWord, std::string& oText) {
  if (iWord.size() < 2 || iWord.front() != '"' || iWord.back() != '"')
    return QuotedRead::kNotQuoted;
  oText.clear();
  const std::size_t end = iWord.size() - 1;  // the closing quote
  for (std::size_t i = 1; i < end; ++i) {
    char c = iWord[i];
    if (c == '"') return QuotedRead::kQuoteInside;
    if (c == '\\' && i + 1 < end) {
      c = iWord[++i];
      if (c == 'x') {
        const int high = i + 1 < end ? HexValue(iWord[i + 1]) : -1;
        const int low = i + 2 < end ? HexValue(iWord[i + 2]) : -1;
        if (high < 0 || low < 0) return QuotedRead::kBadEscape;
        c = static_cast<char>(high * 16 + low);
        i += 2;
      }
    }
    oText += c;
  }
  return QuotedRead::kText;
}

}  // namespace script
}  // namespace qelpdmtos
