// Octet sequences: value semantics, inline versus heap storage, growth,
// swap, and the copy fault that tests arm.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "Keys.h"
#include "QELFrameworkFaults.h"
#include "QELSequenceOctet.h"
#include "QELString.h"

namespace {

// Even an empty sequence reports the inline capacity as its maximum, because that room is part of
// the object.
TEST(SequenceOctetTest, NewSequenceIsEmptyAndInline) {
  _SEQUENCE_octet s;
  EXPECT_EQ(s.length(), 0u);
  EXPECT_FALSE(s.IsOnHeap());
  EXPECT_EQ(s.maximum(), _SEQUENCE_octet::kInlineOctets);
  EXPECT_TRUE(s == _SEQUENCE_octet());
}

// The lengths 32 and 33 sit on either side of the inline limit, and 300 also makes the octet
// values wrap round.
TEST(SequenceOctetTest, CopiesOwnTheirOctetsAndGoToHeapOnlyPastInlineRoom) {
  const struct {
    std::uint32_t length;
    bool onHeap;
  } kCases[] = {{0, false}, {1, false}, {16, false}, {32, false}, {33, true}, {300, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    const _SEQUENCE_octet original = ::Run(c.length, 7);
    EXPECT_EQ(original.IsOnHeap(), c.onHeap);

    _SEQUENCE_octet copy(original);
    EXPECT_EQ(copy.length(), c.length);
    EXPECT_EQ(copy.IsOnHeap(), c.onHeap);
    EXPECT_TRUE(copy == original);
    EXPECT_FALSE(copy != original);

    // Starting from 40 octets on the heap, the assignment has to replace longer contents as well
    // as shorter ones.
    _SEQUENCE_octet assigned = ::Run(40, 1);  // a heap target of other contents
    assigned = original;
    EXPECT_TRUE(assigned == original);

    // An empty sequence has no last octet, and c.length - 1 would wrap round to the largest
    // unsigned value.
    if (c.length == 0) continue;
    EXPECT_NE(copy.data(), original.data());
    // Flipping every bit is certain to change the octet, whatever it held.
    copy[c.length - 1] ^= 0xFF;
    EXPECT_TRUE(copy != original);
    // The source must not see the change. Run counts upwards from its second argument modulo 256,
    // so for 300 octets the last is 7 + 299 = 306, stored as 50.
    EXPECT_EQ(original[c.length - 1], static_cast<unsigned char>(7 + c.length - 1));
  }
}

// Length counts as well as content: a prefix differs from the longer sequence, and a single zero
// octet differs from an empty one.
TEST(SequenceOctetTest, EqualityComparesLengthAndEveryOctet) {
  const struct {
    const char* name;
    _SEQUENCE_octet a, b;
    bool equal;
  } kCases[] = {
      {"both empty", {}, {}, true},
      {"same octets", Octets({1, 2, 3}), Octets({1, 2, 3}), true},
      {"last octet differs", Octets({1, 2, 3}), Octets({1, 2, 4}), false},
      {"first octet differs", Octets({0, 2, 3}), Octets({1, 2, 3}), false},
      {"prefix", Octets({1, 2}), Octets({1, 2, 3}), false},
      {"zero octet versus empty", Octets({0}), {}, false},
      {"heap against heap", ::Run(64, 3), ::Run(64, 3), true},
      {"heap differs at the end", ::Run(64, 3), ::Run(63, 3), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Both orders are tried, so a comparison that looked only at the left side's length would fail
    // on the prefix case.
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(SequenceOctetTest, GrowingFillsWithZeroOctetsAndKeepsContents) {
  const struct {
    const char* name;
    std::uint32_t start, shrinkTo, growTo;
  } kCases[] = {
      {"inline grow", 10, 10, 20},
      {"inline to heap", 10, 10, 40},
      {"heap grow", 40, 40, 100},
      // Octets dropped by shrinking must not come back when growing again.
      {"shrink then regrow inline", 20, 5, 20},
      {"shrink then regrow on heap", 60, 10, 60},
      {"empty then regrow", 20, 0, 20},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    _SEQUENCE_octet s = ::Run(c.start, 1);
    // Shrinking first leaves old octets behind in the storage, which the growth on the next line
    // must overwrite.
    s.length(c.shrinkTo);
    s.length(c.growTo);
    ASSERT_EQ(s.length(), c.growTo);
    EXPECT_EQ(s.IsOnHeap(), c.growTo > 32 || c.start > 32);
    for (std::uint32_t i = 0; i < c.growTo; ++i) {
      SCOPED_TRACE(i);
      // With 20, 5, 20 the octets 0 to 4 keep 1 to 5, and octet 5 must read 0 rather than its
      // former 6.
      EXPECT_EQ(s[i], i < c.shrinkTo ? static_cast<unsigned char>(1 + i) : 0);
    }
  }
}

// Room and length are separate: asking for 200 moves the sequence past its inline room while its
// length stays 5.
TEST(SequenceOctetTest, MaxMakesRoomWithoutChangingContents) {
  _SEQUENCE_octet s = ::Run(5, 9);
  s.max(200);
  EXPECT_GE(s.maximum(), 200u);
  EXPECT_TRUE(s == ::Run(5, 9));
  s.max(3);  // never shrinks
  EXPECT_GE(s.maximum(), 200u);
  EXPECT_TRUE(s == ::Run(5, 9));
}

// Runs once inline and once on the heap. A copy that freed the target's block before reading the
// source would lose the contents here.
TEST(SequenceOctetTest, SelfAssignmentKeepsContents) {
  for (std::uint32_t n : {5u, 50u}) {
    SCOPED_TRACE(n);
    _SEQUENCE_octet s = ::Run(n, 2);
    const _SEQUENCE_octet& alias = s;
    s = alias;
    EXPECT_TRUE(s == ::Run(n, 2));
  }
}

TEST(SequenceOctetTest, SwapExchangesContentsAndStorage) {
  _SEQUENCE_octet small = ::Run(16, 1);
  _SEQUENCE_octet big = ::Run(100, 50);
  // Noted before the swap, to be compared with the address that small holds afterwards.
  const unsigned char* bigBlock = big.data();
  small.swap(big);
  EXPECT_TRUE(small == ::Run(100, 50));
  EXPECT_TRUE(small.IsOnHeap());
  EXPECT_EQ(small.data(), bigBlock);  // the block moved, it was not copied
  EXPECT_TRUE(big == ::Run(16, 1));
  EXPECT_FALSE(big.IsOnHeap());
  // Inline octets live inside the object, so they have to be copied across. Swapping only the
  // pointers would leave big pointing into small, and this range check would catch that.
  const auto self = reinterpret_cast<std::uintptr_t>(&big);
  const auto octets = reinterpret_cast<std::uintptr_t>(big.data());
  EXPECT_TRUE(octets >= self && octets < self + sizeof big) << "octets not inside the object";

  // Both sides are inline here and differ in length, so there is no heap block to hand over in
  // either direction.
  _SEQUENCE_octet a = ::Run(3, 1), b = ::Run(4, 9);
  a.swap(b);
  EXPECT_TRUE(a == ::Run(4, 9));
  EXPECT_TRUE(b == ::Run(3, 1));
}

// The view starts at the owner's third octet, 3 + 2 = 5. Releasing it only forgets the pointer and
// length, and the owner has to outlive any use of the view.
TEST(SequenceOctetTest, SharedSequenceViewsWithoutOwning) {
  const _SEQUENCE_octet owner = ::Run(40, 3);
  _SHAREDSEQUENCE_octet view(owner.data() + 2, 5);
  EXPECT_EQ(view.length(), 5u);
  EXPECT_EQ(view.data(), owner.data() + 2);
  EXPECT_EQ(view[0], 5);
  view.Release();
  EXPECT_EQ(view.length(), 0u);
  EXPECT_EQ(view.data(), nullptr);
  EXPECT_TRUE(owner == ::Run(40, 3));
}

// The armed copy throws before it touches its target, then the fault disarms.
TEST(SequenceOctetTest, ArmedCopyFaultThrowsOnceAndLeavesTargetUnchanged) {
  const _SEQUENCE_octet source = ::Run(50, 4);
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    _SEQUENCE_octet targets[3] = {::Run(2, 100), ::Run(20, 100), ::Run(60, 100)};
    // Taken before the fault is armed, because these copies would otherwise be counted too.
    const _SEQUENCE_octet before[3] = {targets[0], targets[1], targets[2]};
    QELFrameworkFaults::ArmCopyFault(nth);
    for (int i = 0; i < 3; ++i) {
      // With nth 2, the first target receives the source, the second throws and keeps its 20
      // octets, and the third is assigned normally because the fault has already fired.
      if (i + 1 == nth) {
        EXPECT_THROW(targets[i] = source, std::bad_alloc);
        EXPECT_TRUE(targets[i] == before[i]);
      } else {
        targets[i] = source;
        EXPECT_TRUE(targets[i] == source);
      }
    }
    // The copy that threw is counted as well. Arming restarts the count, so each round ends at 3.
    EXPECT_EQ(QELFrameworkFaults::CopiesSeen(), 3);
  }
  // The fault setting is shared by the whole process, so it is cleared for the tests that follow.
  QELFrameworkFaults::ArmCopyFault(0);
}

TEST(SequenceOctetTest, CopyFaultCountsConstructionAndLongStringsOnly) {
  const _SEQUENCE_octet s = ::Run(3);
  // Zero restarts the count without arming a fault, which leaves out the building of s above.
  QELFrameworkFaults::ArmCopyFault(0);
  _SEQUENCE_octet copy(s);
  QELString shortText("fifteen octets!");  // 15: kept inline, no copy point
  QELString longText("sixteen octets!!");
  QELUnicodeString longUnicode("sixteen octets!!");
  // The sequence copy and the two 16-octet strings. The sequence counts although its 3 octets stay
  // inline, while the 15-octet string does not.
  EXPECT_EQ(QELFrameworkFaults::CopiesSeen(), 3);

  QELFrameworkFaults::ArmCopyFault(1);
  EXPECT_THROW(QELString("a text of more than fifteen octets"), std::bad_alloc);
  // Disarmed after firing.
  EXPECT_NO_THROW(QELString("a text of more than fifteen octets"));
  QELFrameworkFaults::ArmCopyFault(0);
}

}  // namespace
