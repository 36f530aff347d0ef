/*
 * Builds octet sequences to serve as table keys and converts them to and from hexadecimal text.
 * The functions share no state and return their results by value. Uuid turns a number into a key,
 * and SameChainAs turns a key into a different one that lands in the same chain, so a collision
 * can be set up on purpose.
 */
#include "Keys.h"

_SEQUENCE_octet Octets(std::initializer_list<int> iOctets) {
  _SEQUENCE_octet s;
  s.length(static_cast<std::uint32_t>(iOctets.size()));
  std::uint32_t i = 0;
  for (int o : iOctets) s[i++] = static_cast<unsigned char>(o);
  return s;
}

_SEQUENCE_octet Run(std::uint32_t iCount, int iFirst) {
  _SEQUENCE_octet s;
  s.length(iCount);
  // The sum is unsigned and the cast keeps its low eight bits, so Run(3, 254) gives 254, 255, 0.
  for (std::uint32_t i = 0; i < iCount; ++i) s[i] = static_cast<unsigned char>(iFirst + i);
  return s;
}

_SEQUENCE_octet Uuid(std::uint32_t iSeed) {
  _SEQUENCE_octet s;
  s.length(16);
  // A simple mix so that nearby seeds spread over the chains.
  std::uint32_t x = iSeed * 2654435761u + 0x9e3779b9u;
  // Only octets 4 to 15 keep this mix; the first four are overwritten below.
  for (std::uint32_t i = 0; i < 16; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<unsigned char>(x >> 24);
  }
  // The seed itself in the first four octets keeps distinct seeds distinct.
  for (std::uint32_t i = 0; i < 4; ++i) s[i] = static_cast<unsigned char>(iSeed >> (8 * i));
  return s;
}

_SEQUENCE_octet Composite(const _SEQUENCE_octet& iUuid, const _SEQUENCE_octet& iSecond,
                          const _SEQUENCE_octet& iThird, const _SEQUENCE_octet& iFourth) {
  _SEQUENCE_octet name;
  QELBuildName_B(iUuid, iSecond, iThird, iFourth, name);
  return name;
}

_SEQUENCE_octet Text(const std::string& iText) {
  return _SEQUENCE_octet(reinterpret_cast<const unsigned char*>(iText.data()),
                         static_cast<std::uint32_t>(iText.size()));
}

std::string Hex(const _SEQUENCE_octet& iOctets) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint32_t i = 0; i < iOctets.length(); ++i) {
    out += kDigits[iOctets[i] >> 4];
    out += kDigits[iOctets[i] & 15];
  }
  return out;
}

_SEQUENCE_octet FromHex(const std::string& iHex) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  _SEQUENCE_octet s;
  // Empty text also gives an empty result, so a caller cannot tell it from bad text.
  if (iHex.size() % 2) return s;
  s.length(static_cast<std::uint32_t>(iHex.size() / 2));
  for (std::size_t i = 0; i < iHex.size(); i += 2) {
    const int hi = value(iHex[i]), lo = value(iHex[i + 1]);
    // Returns a fresh sequence, not s, so octets already decoded are dropped.
    if (hi < 0 || lo < 0) return _SEQUENCE_octet();
    s[static_cast<std::uint32_t>(i / 2)] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return s;
}

_SEQUENCE_octet SameChainAs(const _SEQUENCE_octet& iUuid) {
  // Only the sum of the little-endian words, modulo 2^32, picks the chain:
  // swapping two words keeps it, and so does adding 1 to one word while
  // taking 1 from another (carries included).
  _SEQUENCE_octet s(iUuid);
  // Reads and writes octets 0 to 7, so the key needs at least eight.
  for (std::uint32_t i = 0; i < 4; ++i) {
    const unsigned char t = s[i];
    s[i] = s[4 + i];
    s[4 + i] = t;
  }
  if (s == iUuid) {
    auto word = [&s](std::uint32_t k) {
      // Each octet is widened before its shift, since a promoted octet of 128 or more shifted by
      // 24 would not fit an int.
      return static_cast<std::uint32_t>(s[k]) | static_cast<std::uint32_t>(s[k + 1]) << 8 |
             static_cast<std::uint32_t>(s[k + 2]) << 16 |
             static_cast<std::uint32_t>(s[k + 3]) << 24;
    };
    auto put = [&s](std::uint32_t k, std::uint32_t w) {
      for (std::uint32_t i = 0; i < 4; ++i) s[k + i] = static_cast<unsigned char>(w >> (8 * i));
    };
    // With both words 0 they become 1 and 0xffffffff, whose sum is again 0 modulo 2^32.
    put(0, word(0) + 1u);
    put(4, word(4) - 1u);
  }
  return s;
}
