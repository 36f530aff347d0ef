// HashFunction and FullHashFunction: the chain numbers of known keys, chain 0
// for keys that cannot be hashed, and what each writes, in order, on the PDM
// trace and in the system log.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELPDMTOSInspector.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

using Inspector = QELPDMTOSInspector;

const char kBadLength[] = "QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length \n";
const char kSplitKO[] = "QELPDMTOSManager::ExtractUuidInLS : QELSplitName_B KO \n";
const char kBadUuid[] = "QELPDMTOSManager::ExtractUuidInLS : bad length for returned uuid \n";
const char kFailed[] =
    "ExtractUuidInLS FAILED for input SEQUENCE(octet) of QELPDMTOSManager::FullHashFunction";
const char kInvalid[] = "Invalid input UUid in HashFunction";

// Trace text and system-log entries in the one order they were written.
class EventLog : public QELTraceSink, public QELSysLogListener {
 public:
  EventLog()
      : previousSink_(QELTrace::SetSink(this)), previousListener_(QELSysLog::SetListener(this)) {}
  // Puts back the sink and listener found at construction, so two logs alive at once must end in
  // reverse order of creation.
  ~EventLog() override {
    QELTrace::SetSink(previousSink_);
    QELSysLog::SetListener(previousListener_);
  }
  // One event per call: a line written in two pieces would give two events and fail the
  // comparison. The length is used, so iText needs no closing zero.
  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override {
    events_.push_back(std::string("trace ") + iTrace.GetName() + ": " +
                      std::string(iText, iLength));
  }
  void OnAbend(const char* iMessage) override {
    events_.push_back(std::string("syslog: ") + iMessage);
  }
  const std::vector<std::string>& Events() const { return events_; }

 private:
  QELTraceSink* previousSink_;
  QELSysLogListener* previousListener_;
  std::vector<std::string> events_;
};

std::string Trace(const char* iLine) { return std::string("trace PDMBaseTrace: ") + iLine; }
std::string Log(const char* iMessage) { return std::string("syslog: ") + iMessage; }

_SEQUENCE_octet Fill(std::uint32_t iCount, int iOctet) {
  _SEQUENCE_octet s;
  s.length(iCount);
  for (std::uint32_t i = 0; i < iCount; ++i) s[i] = static_cast<unsigned char>(iOctet);
  return s;
}

using HashFunctionTest = BasicTableFixture<QELPDMTOSManager>;

// The hash sums the key's whole little-endian words modulo 2^32 and takes the remainder by the
// chain count, 10000 here. For 00 01 .. 0F: 0x03020100 + 0x07060504 + 0x0B0A0908 + 0x0F0E0D0C =
// 0x24201C18 = 606084120, chain 4120. Sixteen FF give 4 * 0xFFFFFFFF, which wraps to 4294967292,
// chain 7292. A fifth word, 0x13121110, brings the first sum to 926035240, chain 5240.
TEST_F(HashFunctionTest, WorkedValues) {
  const struct {
    const char* name;
    _SEQUENCE_octet key;
    int hash;
  } kCases[] = {
      {"00 01 .. 0F", ::Run(16), 4120},
      {"sixteen FF, the sum wraps", Fill(16, 0xFF), 7292},
      {"00 01 .. 10, octet 16 not hashed", ::Run(17), 4120},
      {"00 01 .. 12, octets 16 to 18 not hashed", ::Run(19), 4120},
      {"00 01 .. 13, five words", ::Run(20), 5240},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Inspector::HashFunction(Tos(), c.key), c.hash);
  }
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_TRUE(traces_.Pieces().empty());
}

// FullHashFunction reduces the key with ExtractUuidInLS and hashes the result; when the reduction
// fails it logs that and hashes the key as given. So 20 octets that are no name still give chain
// 5240, while 15 octets fail both steps: two log entries and chain 0.
TEST_F(HashFunctionTest, ChainAndMessagesOfEveryKeyForm) {
  const _SEQUENCE_octet uuid = ::Run(16);  // hashes to 4120
  const _SEQUENCE_octet named = Composite(uuid, Text("rev"));
  // Starts like a name, 0x10 and a 16-octet first component, but ends after 18 octets, before the
  // length octets of the three other components.
  const _SEQUENCE_octet cutShort =
      Octets({0x10, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  // Splits well, then fails on the size of its first component. With 1 + (1 + 15) + 1 + 1 + 1 = 20
  // octets it is still long enough to be hashed whole.
  const _SEQUENCE_octet shortUuid = Composite(::Run(15));
  const struct {
    const char* name;
    bool full;  // FullHashFunction, else HashFunction
    _SEQUENCE_octet key;
    int hash;
    std::vector<std::string> events;
  } kCases[] = {
      {"hash: no octets", false, _SEQUENCE_octet(), 0, {Log(kInvalid)}},
      {"hash: 15 octets", false, ::Run(15, 1), 0, {Log(kInvalid)}},
      {"hash: whole name, not reduced", false, named, Inspector::HashFunction(Tos(), named), {}},
      {"full: bare uuid", true, uuid, 4120, {}},
      {"full: 8 octets", true, ::Run(8, 1), 0, {Log(kFailed), Log(kInvalid)}},
      {"full: 15 octets", true, ::Run(15, 1), 0, {Log(kFailed), Log(kInvalid)}},
      {"full: 20 octets, not a name", true, ::Run(20), 5240, {Trace(kBadLength), Log(kFailed)}},
      {"full: name, empty second component", true, Composite(uuid, {}, Text("x")), 4120, {}},
      {"full: name with second component", true, named, Inspector::HashFunction(Tos(), named), {}},
      {"full: name that does not split",
       true,
       cutShort,
       Inspector::HashFunction(Tos(), cutShort),
       {Trace(kSplitKO), Log(kFailed)}},
      {"full: name with a 15-octet uuid",
       true,
       shortUuid,
       Inspector::HashFunction(Tos(), shortUuid),
       {Trace(kBadUuid), Log(kFailed)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made afresh for each row, after kCases has been filled: the HashFunction calls that supply
    // expected values there leave nothing in it.
    EventLog events;
    const int hash =
        c.full ? Inspector::FullHashFunction(Tos(), c.key) : Inspector::HashFunction(Tos(), c.key);
    EXPECT_EQ(hash, c.hash);
    EXPECT_EQ(events.Events(), c.events);
  }
}

TEST_F(HashFunctionTest, FullHashOfNameWithEmptySecondComponentIsHashOfItsUuid) {
  for (std::uint32_t seed : {1u, 2u, 977u, 123456u}) {
    SCOPED_TRACE(seed);
    const _SEQUENCE_octet uuid = Uuid(seed);
    EXPECT_EQ(Inspector::FullHashFunction(Tos(), Composite(uuid)),
              Inspector::HashFunction(Tos(), uuid));
    // 1 + (1 + 16) + 1 + (1 + 30) + (1 + 200) = 251 octets, yet the third and fourth components do
    // not count once the second is empty.
    EXPECT_EQ(Inspector::FullHashFunction(Tos(), Composite(uuid, {}, ::Run(30), ::Run(200))),
              Inspector::HashFunction(Tos(), uuid));
  }
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_TRUE(traces_.Pieces().empty());
}

// The octet-by-octet sum of whole little-endian words, modulo the chain count:
// the hash as written down, against which the word loads and the remainder by
// the constant are checked.
int ReferenceHash(const _SEQUENCE_octet& iKey, std::uint32_t iHashSize) {
  std::uint32_t sum = 0;
  // Stops before an incomplete word: with 19 octets k takes 0, 4, 8 and 12, and octets 16 to 18
  // are left out.
  for (std::uint32_t k = 0; k + 4 <= iKey.length(); k += 4) {
    std::uint32_t word = 0;
    // From the highest octet down, so that octet k ends lowest: 00 01 02 03 gives 0x03020100
    // whatever the byte order of the host.
    for (int b = 3; b >= 0; --b) word = word << 8 | iKey[k + static_cast<std::uint32_t>(b)];
    sum += word;
  }
  return static_cast<int>(sum % iHashSize);
}

TEST_F(HashFunctionTest, WordLoadsAgreeWithTheOctetByOctetSum) {
  // Every length from a bare UUID past the largest name, each with random
  // octets (inline and heap-held keys alike), at the standard chain count and
  // at others that take the general remainder.
  std::mt19937 random(20261223);
  // With 1 chain each key must give 0; 2147483647 is the largest int, and its remainders still fit
  // the int result.
  const int kSizes[] = {10000, 1, 7, 9999, 10001, 65536, 2147483647};
  // Shorter keys give chain 0 and a log entry, which would break both the comparison and the empty
  // log expected at the end.
  for (std::uint32_t length = 16; length <= 300; ++length) {
    _SEQUENCE_octet key;
    key.length(length);
    for (std::uint32_t i = 0; i < length; ++i) key[i] = static_cast<unsigned char>(random());
    for (int size : kSizes) {
      SCOPED_TRACE("length " + std::to_string(length) + ", " + std::to_string(size) + " chains");
      Inspector::SetHashSize(Tos(), size);
      EXPECT_EQ(Inspector::HashFunction(Tos(), key),
                ReferenceHash(key, static_cast<std::uint32_t>(size)));
    }
  }
  // The loop leaves the table at 2147483647 chains; the checks below expect 10000.
  Inspector::SetHashSize(Tos(), 10000);
  // A whole-name key hashes over all its octets, reduced or not.
  for (std::uint32_t second : {1u, 3u, 17u, 100u, 238u}) {
    SCOPED_TRACE("second component of " + std::to_string(second));
    const _SEQUENCE_octet name = Composite(Uuid(second), ::Run(second, 0xE0));
    EXPECT_EQ(Inspector::FullHashFunction(Tos(), name), ReferenceHash(name, 10000));
    EXPECT_EQ(Inspector::HashFunction(Tos(), name), ReferenceHash(name, 10000));
  }
  EXPECT_TRUE(log_.Entries().empty());
}

}  // namespace
