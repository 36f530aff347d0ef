// KeySyntax: keys as a script writes them, and as the tool prints them.
//
// A key word is one of:
//   - hexadecimal octets, two digits each, with '-' allowed between octets for
//     readability: 0a1b2c3d-...;
//   - empty: the empty key;
//   - $name: a key given a name earlier with the key command;
//   - name(uuid, second, third, fourth): the composite name of up to four
//     components (missing ones are empty), each a key word, a quoted text (its
//     octets) or nothing at all (empty).
// Printed keys are hexadecimal without separators, or the word empty, so that
// what the tool prints can be pasted back into a script.
//
// Failure: anything else raises ScriptError saying what is wrong.
#ifndef KeySyntax_h
#define KeySyntax_h

#include <map>
#include <string>

#include "QELSequenceOctet.h"

typedef std::map<std::string, _SEQUENCE_octet> KeyNames;

_SEQUENCE_octet ParseKey(const std::string& iWord, const KeyNames& iNames);
std::string KeyText(const _SEQUENCE_octet& iKey);

#endif
