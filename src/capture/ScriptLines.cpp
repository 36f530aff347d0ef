/*
 * Builds the words and lines of a captured script as strings. The value functions start from an
 * empty string and let the matching script::Append function write the form, so the syntax stays in
 * one place; Line, Option and TraceLine join finished pieces and neither quote nor check them.
 */
#include "capture/ScriptLines.h"

#include "script/ScriptForms.h"
#include "script/ScriptText.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

namespace word = qelpdmtos::script::word;

// The length is passed explicitly, so zero octets inside a key are kept.
std::string Octets(const _SEQUENCE_octet& iKey) {
  return std::string(reinterpret_cast<const char*>(iKey.data()), iKey.length());
}

std::string Hex(const std::string& iOctets) {
  std::string text;
  script::AppendKey(text, reinterpret_cast<const unsigned char*>(iOctets.data()), iOctets.size());
  return text;
}

std::string StatusText(HRESULT iStatus) {
  std::string text;
  script::AppendStatus(text, iStatus);
  return text;
}

std::string Number(long long iValue) {
  std::string text;
  script::AppendNumber(text, iValue);
  return text;
}

std::string Name(script::NameKind iKind, std::size_t iSerial) {
  std::string text;
  script::AppendName(text, iKind, iSerial);
  return text;
}

std::string Quoted(const std::string& iText) {
  std::string word;
  script::AppendQuoted(word, iText);
  return word;
}

std::string Word(const std::string& iText) {
  std::string word;
  script::AppendWord(word, iText);
  return word;
}

// The size is counted first so that the line is allocated at most once: "set" with "o1" reserves 3
// + 1 + 2 = 6 characters.
std::string Line(const char* iCommand, std::initializer_list<std::string_view> iArguments) {
  std::size_t size = std::char_traits<char>::length(iCommand);
  for (std::string_view argument : iArguments) size += 1 + argument.size();
  std::string line;
  line.reserve(size);
  line += iCommand;
  for (std::string_view argument : iArguments) {
    line += ' ';
    line.append(argument.data(), argument.size());
  }
  return line;
}

// The 1 reserves room for the separator; a longer one would only make the string grow.
std::string Option(const char* iOption, const std::string& iValue) {
  std::string text;
  text.reserve(std::char_traits<char>::length(iOption) + 1 + iValue.size());
  text += iOption;
  text += word::kOptionValue;
  text += iValue;
  return text;
}

std::string TraceLine(const std::string& iTrace, const std::string& iText) {
  return word::kTraceMarker + iTrace + word::kTraceMarkerEnd + iText;
}

}  // namespace capture
}  // namespace qelpdmtos
