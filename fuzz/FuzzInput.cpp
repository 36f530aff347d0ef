#include "FuzzInput.h"

#include "Keys.h"

namespace tablefuzz {

namespace {

_SEQUENCE_octet Padded(std::initializer_list<int> iHead, std::uint32_t iLength) {
  _SEQUENCE_octet key = ::Octets(iHead);
  const std::uint32_t head = key.length();
  key.length(iLength);
  for (std::uint32_t i = head; i < iLength; ++i) key[i] = static_cast<unsigned char>(i);
  return key;
}

// iKey with its little-endian words iA and iB swapped: the word sum, and so
// the chain at every chain count, is kept.
_SEQUENCE_octet WordsSwapped(const _SEQUENCE_octet& iKey, std::uint32_t iA, std::uint32_t iB) {
  _SEQUENCE_octet key(iKey);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const unsigned char t = key[4 * iA + i];
    key[4 * iA + i] = key[4 * iB + i];
    key[4 * iB + i] = t;
  }
  return key;
}

const char* const kTypes[] = {"ArvexReference",
                              "ArvexRoot",
                              "PUBLICATION_",
                              "1",
                              "Other",
                              "",
                              "D",
                              "A type name well past the inline room of a string"};

}  // namespace

const std::vector<_SEQUENCE_octet>& Pool() {
  static const std::vector<_SEQUENCE_octet>* pool = [] {
    const _SEQUENCE_octet u0 = Uuid(1), u1 = SameChainAs(Uuid(1)), u2 = Uuid(2), u3 = Uuid(3);
    return new std::vector<_SEQUENCE_octet>{
        u0,
        u1,
        u2,
        u3,
        Composite(u0),
        Composite(u0, Text("v")),
        Composite(u2, Text("x"), Text("y"), Text("z")),
        Composite(u3, Text("a second component past the inline room")),
        Composite(u1),
        Composite(u3, {}, Text("third")),
        Composite(u2),
        _SEQUENCE_octet(),
        Run(15),
        Run(8),
        Padded({0x0f}, 17),
        Padded({0x10, 0xff}, 20),
        Composite(Run(15)),
        Padded({0x00}, 40),
        // Keys that only a whole comparison tells apart, each sharing a chain
        // with the pool key it is near at every chain count: a bare UUID
        // equal to u0 in octets 0-7 and not in 8-15; whole names of u0 and
        // of u3 (the latter past the inline room) of one length, differing
        // in their last octet alone, which no word of the hash covers.
        WordsSwapped(u0, 2, 3),
        Composite(u0, Text("v"), {}, Text("a")),
        Composite(u0, Text("v"), {}, Text("b")),
        Composite(u3, Text("a second component past the inline room"), {}, Text("1")),
        Composite(u3, Text("a second component past the inline room"), {}, Text("2")),
    };
  }();
  return *pool;
}

const char* TypeName(unsigned iByte) { return kTypes[iByte % (sizeof kTypes / sizeof kTypes[0])]; }

int ChainCount(unsigned iByte) { return iByte < 0xfc ? static_cast<int>(iByte % 16) + 1 : 10000; }

_SEQUENCE_octet Reader::Octets(std::uint32_t iCount) {
  _SEQUENCE_octet key;
  key.length(iCount);
  for (std::uint32_t i = 0; i < iCount; ++i) key[i] = static_cast<unsigned char>(Byte());
  return key;
}

_SEQUENCE_octet Reader::Key() {
  const unsigned b = Byte();
  if (b < 0xf0) return Pool()[b % Pool().size()];
  switch (b & 3) {
    case 0:
      return Octets(16);
    case 1: {
      const _SEQUENCE_octet uuid = Octets(16);
      return Composite(uuid, Octets(Byte() % 4));
    }
    case 2: {
      _SEQUENCE_octet key = Pool()[Byte() % Pool().size()];
      const unsigned at = Byte(), value = Byte();
      if (key.length()) key[at % key.length()] = static_cast<unsigned char>(value);
      return key;
    }
    default:
      return Octets(Byte() % 41);
  }
}
}  // namespace tablefuzz
