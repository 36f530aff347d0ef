// The diagnostics' own helpers, used where the table may be corrupt: where a
// list comes back on itself, and the arrays they allocate without throwing.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "diagnostics/ListCycle.h"
#include "diagnostics/NothrowArray.h"

namespace {

struct Node {
  const Node* next_;
};

// Nodes 0 to iLength - 1 in a row; the last one's link goes to node iBack,
// or ends the list when iBack is -1. Gives the index of CycleStart's answer,
// -1 for none.
int CycleStartOf(int iLength, int iBack) {
  std::vector<Node> nodes(static_cast<std::size_t>(iLength));
  for (int i = 0; i + 1 < iLength; ++i) nodes[i].next_ = &nodes[i + 1];
  if (iLength) nodes.back().next_ = iBack < 0 ? nullptr : &nodes[static_cast<std::size_t>(iBack)];
  const Node* start = qelpdmtos::CycleStart(iLength ? &nodes[0] : nullptr,
                                            [](const Node* iNode) { return iNode->next_; });
  return start ? static_cast<int>(start - nodes.data()) : -1;
}

TEST(ListCycleTest, FirstNodeMetTwice) {
  const struct {
    int length;
    int back;  // where the last node links to; -1: nowhere
    int start;
  } kCases[] = {
      {0, -1, -1}, {1, -1, -1}, {2, -1, -1}, {7, -1, -1},  // lists that end
      {1, 0, 0},   {2, 1, 1},   {2, 0, 0},                 // a node linked to itself, a pair
      {5, 2, 2},   {5, 4, 4},   {6, 1, 1},                 // a tail, then a cycle of 3, 1 and 5
      {9, 3, 3},   {12, 7, 7},  {12, 0, 0},                // meeting points away from the start
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.length << " nodes, the last linked to " << c.back);
    EXPECT_EQ(CycleStartOf(c.length, c.back), c.start);
  }
}

// An array filled, grown past its room, and filled again shorter.
TEST(NothrowArrayTest, AssignFillsAndPushKeepsWhatWasThere) {
  qelpdmtos::NothrowArray<int> array;
  const struct {
    std::size_t count;
    int value;
    int pushes;
  } kSteps[] = {{40, 7, 100}, {3, -1, 0}, {200, 5, 1}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.count);
    ASSERT_TRUE(array.Assign(step.count, step.value));
    for (int i = 0; i < step.pushes; ++i) ASSERT_TRUE(array.Push(1000 + i));
    ASSERT_EQ(array.Size(), step.count + static_cast<std::size_t>(step.pushes));
    for (std::size_t i = 0; i < array.Size(); ++i) {
      const int expected = i < step.count ? step.value : 1000 + static_cast<int>(i - step.count);
      ASSERT_EQ(array[i], expected) << "at " << i;
    }
  }
}

}  // namespace
