// Composite names: which octet strings split into four components, and the
// builder that writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Keys.h"
#include "QELSequenceOctet.h"

namespace {

// Octets of several pieces, in order.
_SEQUENCE_octet Join(std::initializer_list<_SEQUENCE_octet> iPieces) {
  // Each piece goes in at the length reached so far. A name head of 2 octets, a UUID of 16 and
  // three zero octets land at 0, 2 and 18 and give 21 octets.
  _SEQUENCE_octet all;
  for (const _SEQUENCE_octet& p : iPieces) {
    // The old length has to be read before the sequence grows, because it is the offset at which
    // this piece starts.
    const std::uint32_t at = all.length();
    all.length(at + p.length());
    for (std::uint32_t i = 0; i < p.length(); ++i) all[at + i] = p[i];
  }
  return all;
}

// Copies the viewed octets into a sequence that owns them, so that a view can be compared with an
// expected part and printed through Hex.
_SEQUENCE_octet ToSequence(const _SHAREDSEQUENCE_octet& iPart) {
  return _SEQUENCE_octet(iPart.data(), iPart.length());
}

// A name is the octet 0x10 followed by four components, each a length octet and then that many
// octets, with nothing left over. In the filled case 2, 7, 8, 1, 9, 3, 4, 5, 6 reads as {7, 8},
// {9} and {4, 5, 6}. The first component need not be 16 octets long: 0, 15 and 17 split as well.
TEST(CompositeNameTest, SplitsExactlyTheWellFormedNames) {
  const _SEQUENCE_octet uuid = Uuid(1);
  const _SEQUENCE_octet none;
  const struct {
    const char* name;
    _SEQUENCE_octet octets;
    bool splits;
    // Left empty in the cases that must not split, so it may be indexed only when splits is true.
    std::vector<_SEQUENCE_octet> parts;
  } kCases[] = {
      {"shortest: UUID and three empty components (21 octets)",
       Join({Octets({0x10, 16}), uuid, Octets({0, 0, 0})}),
       true,
       {uuid, none, none, none}},
      {"four filled components",
       Join({Octets({0x10, 16}), uuid, Octets({2, 7, 8, 1, 9, 3, 4, 5, 6})}),
       true,
       {uuid, Octets({7, 8}), Octets({9}), Octets({4, 5, 6})}},
      {"first component of 15 octets",
       Join({Octets({0x10, 15}), ::Run(15), Octets({0, 0, 0})}),
       true,
       {::Run(15), none, none, none}},
      {"first component of 17 octets",
       Join({Octets({0x10, 17}), ::Run(17), Octets({0, 0, 0})}),
       true,
       {::Run(17), none, none, none}},
      {"four empty components", Octets({0x10, 0, 0, 0, 0}), true, {none, none, none, none}},
      {"255-octet last component",
       Join({Octets({0x10, 0, 0, 0, 255}), ::Run(255)}),
       true,
       {none, none, none, ::Run(255)}},
      {"empty", {}, false, {}},
      {"tag alone", Octets({0x10}), false, {}},
      {"wrong tag", Join({Octets({0x11, 16}), uuid, Octets({0, 0, 0})}), false, {}},
      {"bare UUID", uuid, false, {}},
      {"trailing octet", Join({Octets({0x10, 16}), uuid, Octets({0, 0, 0, 0})}), false, {}},
      {"fourth component missing", Join({Octets({0x10, 16}), uuid, Octets({0, 0})}), false, {}},
      {"first component runs past the end", Join({Octets({0x10, 16}), ::Run(10)}), false, {}},
      {"last component runs past the end",
       Join({Octets({0x10, 16}), uuid, Octets({0, 0, 3, 1})}),
       false,
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    _SHAREDSEQUENCE_octet p[4] = {// Stale views that a failed split must not leave behind.
                                  {uuid.data(), 1},
                                  {uuid.data(), 2},
                                  {uuid.data(), 3},
                                  {uuid.data(), 4}};
    // The views point into c.octets, which therefore has to outlive them.
    const int ok = QELSplitName_B(c.octets, p[0], p[1], p[2], p[3]);
    EXPECT_EQ(ok != 0, c.splits);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // A refused name must leave all four views empty, whichever component the fault was found
      // in. The continue also keeps the code below from indexing the empty parts.
      if (!c.splits) {
        EXPECT_EQ(p[i].length(), 0u);
        continue;
      }
      EXPECT_TRUE(ToSequence(p[i]) == c.parts[static_cast<std::size_t>(i)])
          << Hex(ToSequence(p[i]));
      // An empty component has no octets to locate, so its pointer is not checked.
      if (p[i].length()) {
        // Views into the name's own storage.
        const auto first = reinterpret_cast<std::uintptr_t>(c.octets.data());
        const auto at = reinterpret_cast<std::uintptr_t>(p[i].data());
        // The start is strictly past the first octet because the tag and a length octet precede
        // any component. The end may equal the end of the name: the 255-octet component starts at
        // offset 5 and ends at 260, the whole length.
        EXPECT_TRUE(at > first && at + p[i].length() <= first + c.octets.length());
      }
    }
  }
}

// The expected length is one tag, four length octets and the components themselves. A UUID alone
// gives 1 + 4 + 16 = 21, four empty parts give 5, and four parts of 255 give 1025.
TEST(CompositeNameTest, BuildThenSplitGivesThePartsBack) {
  const struct {
    const char* name;
    _SEQUENCE_octet parts[4];
    std::uint32_t length;
  } kCases[] = {
      {"UUID only", {Uuid(3), {}, {}, {}}, 21},
      {"all filled", {Uuid(4), Text("doc"), Text("v2"), ::Run(40)}, 1 + 4 + 16 + 3 + 2 + 40},
      {"all empty", {{}, {}, {}, {}}, 5},
      {"largest components",
       {::Run(255), ::Run(255, 1), ::Run(255, 2), ::Run(255, 3)},
       1 + 4 * 256},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    _SEQUENCE_octet name;
    // Stops the test on failure, since the lines below read the first octet and split the result.
    ASSERT_NE(QELBuildName_B(c.parts[0], c.parts[1], c.parts[2], c.parts[3], name), 0);
    EXPECT_EQ(name.length(), c.length);
    EXPECT_EQ(name[0], 0x10);
    _SHAREDSEQUENCE_octet p[4];
    ASSERT_NE(QELSplitName_B(name, p[0], p[1], p[2], p[3]), 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ToSequence(p[i]) == c.parts[i]) << i;
  }
}

// A component's length is held in one octet, so 256 is the first that does not fit. The long part
// is tried in each of the four positions while the other three stay empty.
TEST(CompositeNameTest, BuildRefusesAComponentLongerThan255AndEmptiesTheName) {
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    _SEQUENCE_octet parts[4];
    parts[which] = ::Run(256);
    // Filled beforehand, so that a length of 0 afterwards shows that the failed build cleared it.
    _SEQUENCE_octet name = ::Run(30);
    EXPECT_EQ(QELBuildName_B(parts[0], parts[1], parts[2], parts[3], name), 0);
    EXPECT_EQ(name.length(), 0u);
  }
}

}  // namespace
