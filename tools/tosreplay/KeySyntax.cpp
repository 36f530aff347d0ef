/*
 * Converts key words to octet sequences and back. ParseKey tells the forms apart by their first
 * characters and leaves hexadecimal for last, as the form with no marker of its own. A composite
 * name is split into parts, and each part that is neither blank nor quoted goes through ParseKey
 * again, so a component can be a $name too. Errors travel up as ScriptError, and only those for
 * names and hexadecimal words gain a hint.
 */
#include "KeySyntax.h"

#include <vector>

#include "Keys.h"
#include "NearMiss.h"
#include "ScriptError.h"
#include "ScriptForms.h"
#include "Words.h"

namespace {

namespace script = qelpdmtos::script;

_SEQUENCE_octet ParseHex(const std::string& iWord) {
  std::vector<unsigned char> octets;
  std::size_t at = 0;
  switch (script::ReadHexKey(iWord, octets, at)) {
    case script::HexRead::kKey:
      return _SEQUENCE_octet(octets.data(), static_cast<std::uint32_t>(octets.size()));
    case script::HexRead::kMisplacedDash:
      throw ScriptError("bad hexadecimal key '" + iWord + "': '-' only between octets");
    case script::HexRead::kNotHexDigit:
      throw ScriptError("bad hexadecimal key '" + iWord + "': '" + std::string(1, iWord[at]) +
                        "' is no hexadecimal digit");
    case script::HexRead::kOddDigits:
      break;
  }
  throw ScriptError("bad hexadecimal key '" + iWord + "': odd number of digits");
}

_SEQUENCE_octet ParseComponent(const std::string& iPart, const KeyNames& iNames) {
  std::size_t b = iPart.find_first_not_of(" \t");
  if (b == std::string::npos) return _SEQUENCE_octet();
  const std::size_t e = iPart.find_last_not_of(" \t");
  const std::string part = iPart.substr(b, e - b + 1);
  if (part.front() == '"') return Text(Unquote(part));
  return ParseKey(part, iNames);
}

// The caller has seen the five characters "name(". For "name(0a,0b)", 11 long, the inside is the 5
// characters from index 5. The check for ')' also refuses a bare "name(", whose length minus 6
// would wrap around.
_SEQUENCE_octet ParseComposite(const std::string& iWord, const KeyNames& iNames) {
  if (iWord.back() != ')') throw ScriptError("composite name '" + iWord + "' must end with ')'");
  const std::string inside = iWord.substr(5, iWord.size() - 6);
  const std::vector<std::string> parts = SplitAtCommas(inside);
  if (parts.size() > 4)
    throw ScriptError("composite name '" + iWord + "' has " + std::to_string(parts.size()) +
                      " components, at most 4");
  _SEQUENCE_octet components[4];
  for (std::size_t i = 0; i < parts.size(); ++i) components[i] = ParseComponent(parts[i], iNames);
  _SEQUENCE_octet name;
  if (!QELBuildName_B(components[0], components[1], components[2], components[3], name))
    throw ScriptError("composite name '" + iWord + "': a component exceeds 255 octets");
  return name;
}

// The names come in the map's sorted order, so between equally near names the hint takes the first
// alphabetically.
std::vector<std::string> Names(const KeyNames& iNames) {
  std::vector<std::string> names;
  for (const auto& n : iNames) names.push_back(n.first);
  return names;
}

}  // namespace

_SEQUENCE_octet ParseKey(const std::string& iWord, const KeyNames& iNames) {
  if (iWord.empty()) throw ScriptError("missing key");
  if (iWord == script::kEmptyKey) return _SEQUENCE_octet();
  if (iWord[0] == script::kKeyReference) {
    const std::string name = iWord.substr(1);
    auto it = iNames.find(name);
    if (it == iNames.end())
      throw ScriptError("unknown key name '" + iWord + "'" + DidYouMean(name, Names(iNames), "$"));
    return it->second;
  }
  if (iWord.compare(0, 5, "name(") == 0) return ParseComposite(iWord, iNames);
  // Tested before hexadecimal, so that a misspelt "nmae(...)" is told about the form and not about
  // a bad digit.
  if (iWord.find('(') != std::string::npos)
    throw ScriptError("bad key '" + iWord + "': composite names are written name(...)");
  try {
    return ParseHex(iWord);
  } catch (const ScriptError& e) {
    // The usual slip: a declared key's name written without its '$'.
    if (iNames.count(iWord))
      throw ScriptError(std::string(e.what()) + "; did you mean $" + iWord + "?");
    // A word of hexadecimal digits and dashes alone, such as "abc" with its odd digit, was most
    // likely meant as a key, so its error goes on without a guessed name.
    if (iWord.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos) throw;
    throw ScriptError(e.what() + DidYouMean(iWord, Names(iNames), "$"));
  }
}

std::string KeyText(const _SEQUENCE_octet& iKey) {
  std::string text;
  script::AppendKey(text, iKey.data(), iKey.length());
  return text;
}
