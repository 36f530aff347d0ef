// ExtractUuidInLS: every outcome, the line it writes on the PDM trace, and the
// reduced key it leaves.
#include <gtest/gtest.h>

#include <string>

#include "Keys.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"

namespace {

using KeyReductionTest = RefCountFixture;

const char kBadLength[] = "QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length \n";
const char kSplitKO[] = "QELPDMTOSManager::ExtractUuidInLS : QELSplitName_B KO \n";
const char kBadUuid[] = "QELPDMTOSManager::ExtractUuidInLS : bad length for returned uuid \n";

// Takes the name by value, so the caller's key stays as it was; n is read before the length grows
// and is then the index of the new octet.
_SEQUENCE_octet Appended(_SEQUENCE_octet iName, int iOctet) {
  const std::uint32_t n = iName.length();
  iName.length(n + 1);
  iName[n] = static_cast<unsigned char>(iOctet);
  return iName;
}

// The rows follow the order of the checks: 16 octets pass unchanged with S_FALSE; fewer fail
// without a line; longer keys must begin with 0x10, then split, then have a first component of 16
// octets. A name passes with S_OK, reduced to its uuid when the second component is empty and left
// whole otherwise.
TEST_F(KeyReductionTest, OutcomeOfEveryKeyForm) {
  const _SEQUENCE_octet uuid = Uuid(7);
  const _SEQUENCE_octet named = Composite(uuid, Text("rev"), Text("a"), Text("b"));
  // Longer than the inline room of a sequence: the whole name goes to the heap.
  const _SEQUENCE_octet longNamed = Composite(uuid, ::Run(40, 0x30));
  const _SEQUENCE_octet empty;
  const struct {
    const char* name;
    _SEQUENCE_octet key;
    HRESULT status;
    const char* line;  // on PDMBaseTrace; "" for none
    _SEQUENCE_octet reduced;
  } kCases[] = {
      {"bare uuid", uuid, S_FALSE, "", uuid},
      {"no octets", empty, E_INVALIDARG, "", empty},
      {"one octet", Octets({0x10}), E_INVALIDARG, "", empty},
      {"15 octets", ::Run(15, 0x10), E_INVALIDARG, "", empty},
      {"17 octets, first 0x0F", ::Run(17, 0x0F), E_INVALIDARG, kBadLength, empty},
      {"20 octets, first 0x00", ::Run(20), E_INVALIDARG, kBadLength, empty},
      {"name with an octet too many", Appended(Composite(uuid), 0), E_INVALIDARG, kSplitKO, empty},
      {"name cut short", Octets({0x10, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
       E_INVALIDARG, kSplitKO, empty},
      {"first component of 15 octets", Composite(::Run(15)), E_UNEXPECTED, kBadUuid, empty},
      {"first component of 17 octets", Composite(::Run(17)), E_UNEXPECTED, kBadUuid, empty},
      {"second component set", named, S_OK, "", named},
      {"second component set, long name", longNamed, S_OK, "", longNamed},
      {"second component empty", Composite(uuid), S_OK, "", uuid},
      {"second empty, third and fourth set", Composite(uuid, empty, Text("x"), Text("y")), S_OK, "",
       uuid},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    traces_.Clear();
    log_.Clear();
    // Whatever the output held before must go, on the heap or inline.
    for (const _SEQUENCE_octet& before : {::Run(5, 0xA0), ::Run(48, 0xC0)}) {
      // 5 octets sit inline and 48 on the heap (the inline room is 32), so both kinds of old
      // content have to be replaced, or emptied when the reduction fails.
      _SEQUENCE_octet out = before;
      EXPECT_EQ(QELPDMTOSManager::ExtractUuidInLS(c.key, out), c.status);
      EXPECT_EQ(Hex(out), Hex(c.reduced));
    }
    const std::string line = c.line;
    // Two calls per row, one for each earlier content, so the line is expected twice.
    EXPECT_EQ(traces_.Text("PDMBaseTrace"), line + line);
    // Counts the pieces of all traces: the check above reads PDMBaseTrace alone and would miss a
    // line written elsewhere.
    EXPECT_EQ(traces_.Pieces().size(), line.empty() ? 0u : 2u) << "written on another trace";
    EXPECT_TRUE(log_.Entries().empty());
  }
}

// A name with an empty second component becomes 16 octets, so the second pass sees a bare uuid and
// answers S_FALSE; a name kept whole is split again and answers S_OK.
TEST_F(KeyReductionTest, ReducedKeyReducesToItself) {
  const _SEQUENCE_octet uuid = Uuid(3);
  const struct {
    const char* name;
    _SEQUENCE_octet key;
    HRESULT again;
  } kCases[] = {
      {"bare uuid", uuid, S_FALSE},
      {"name with empty second component", Composite(uuid, {}, Text("t")), S_FALSE},
      {"name with second component", Composite(uuid, Text("s")), S_OK},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    _SEQUENCE_octet once, twice;
    // Both successes, S_OK (0) and S_FALSE (1), pass; failures are negative and end the test, as
    // once would then be empty.
    ASSERT_GE(QELPDMTOSManager::ExtractUuidInLS(c.key, once), 0);
    EXPECT_EQ(QELPDMTOSManager::ExtractUuidInLS(once, twice), c.again);
    EXPECT_EQ(Hex(twice), Hex(once));
  }
  EXPECT_TRUE(traces_.Pieces().empty());
}

}  // namespace
