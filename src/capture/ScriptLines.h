// The recorder's pieces of script lines: values, names and texts in the
// script's own forms (script/), as tosreplay reads them back. Each returns
// its piece as a string; each may throw std::bad_alloc. Inline: the
// recorder builds several for every call it writes.
#ifndef ScriptLines_h
#define ScriptLines_h

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "script/ScriptForms.h"
#include "script/ScriptText.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

namespace word = qelpdmtos::script::word;

// The octets of a key, as a string of octets.
inline std::string Octets(const _SEQUENCE_octet& iKey) {
  return std::string(reinterpret_cast<const char*>(iKey.data()), iKey.length());
}

// A key's word: its octets in hexadecimal, or empty.
inline std::string Hex(const std::string& iOctets) {
  std::string text;
  script::AppendKey(text, reinterpret_cast<const unsigned char*>(iOctets.data()), iOctets.size());
  return text;
}

inline std::string StatusText(HRESULT iStatus) {
  std::string text;
  script::AppendStatus(text, iStatus);
  return text;
}

inline std::string Number(long long iValue) {
  std::string text;
  script::AppendNumber(text, iValue);
  return text;
}

// The iSerial-th name of its kind: k1, o1, c1, t1.
inline std::string Name(script::NameKind iKind, std::size_t iSerial) {
  std::string text;
  script::AppendName(text, iKind, iSerial);
  return text;
}

// A text as a quoted word; as one word, bare when it can be.
inline std::string Quoted(const std::string& iText) {
  std::string word;
  script::AppendQuoted(word, iText);
  return word;
}

inline std::string Word(const std::string& iText) {
  std::string word;
  script::AppendWord(word, iText);
  return word;
}

// A command and its arguments, one blank apart. The arguments are only
// read: temporaries among them live long enough.
inline std::string Line(const char* iCommand, std::initializer_list<std::string_view> iArguments) {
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

// OPTION=VALUE.
inline std::string Option(const char* iOption, const std::string& iValue) {
  std::string text;
  text.reserve(std::char_traits<char>::length(iOption) + 1 + iValue.size());
  text += iOption;
  text += word::kOptionValue;
  text += iValue;
  return text;
}

// A trace's line as the replay's transcript marks it: [trace NAME] TEXT.
inline std::string TraceLine(const std::string& iTrace, const std::string& iText) {
  return word::kTraceMarker + iTrace + word::kTraceMarkerEnd + iText;
}

}  // namespace capture
}  // namespace qelpdmtos

#endif
