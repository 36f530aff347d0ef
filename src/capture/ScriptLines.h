// The recorder's pieces of script lines: values, names and texts in the
// script's own forms (script/), as tosreplay reads them back. Each returns
// its piece as a string; each may throw std::bad_alloc.
#ifndef ScriptLines_h
#define ScriptLines_h

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "QELSequenceOctet.h"
#include "QELStatus.h"
#include "script/ScriptForms.h"

namespace qelpdmtos {
namespace capture {

// The octets of a key, as a string of octets.
std::string Octets(const _SEQUENCE_octet& iKey);
// A key's word: its octets in hexadecimal, or empty.
std::string Hex(const std::string& iOctets);
std::string StatusText(HRESULT iStatus);
std::string Number(long long iValue);
// The iSerial-th name of its kind: k1, o1, c1, t1.
std::string Name(script::NameKind iKind, std::size_t iSerial);
// A text as a quoted word; as one word, bare when it can be.
std::string Quoted(const std::string& iText);
std::string Word(const std::string& iText);
// A command and its arguments, one blank apart.
// The arguments are only read: temporaries among them live long enough.
std::string Line(const char* iCommand, std::initializer_list<std::string_view> iArguments);
// OPTION=VALUE.
std::string Option(const char* iOption, const std::string& iValue);
// A trace's line as the replay's transcript marks it: [trace NAME] TEXT.
std::string TraceLine(const std::string& iTrace, const std::string& iText);

}  // namespace capture
}  // namespace qelpdmtos

#endif
