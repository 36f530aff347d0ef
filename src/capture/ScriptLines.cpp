#include "capture/ScriptLines.h"

#include "script/ScriptForms.h"
#include "script/ScriptText.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

namespace word = qelpdmtos::script::word;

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

std::string Line(const char* iCommand, std::initializer_list<std::string> iArguments) {
  std::string line = iCommand;
  for (const std::string& argument : iArguments) {
    line += ' ';
    line += argument;
  }
  return line;
}

std::string Option(const char* iOption, const std::string& iValue) {
  std::string text = iOption;
  text += word::kOptionValue;
  return text + iValue;
}

std::string TraceLine(const std::string& iTrace, const std::string& iText) {
  return word::kTraceMarker + iTrace + word::kTraceMarkerEnd + iText;
}

}  // namespace capture
}  // namespace qelpdmtos
