// ListCycle: where a singly linked list that may be corrupt first comes back
// on itself, for the diagnostics that walk the bucket list and the free list.
//
// Floyd's search: two walkers, one twice as fast, meet inside a cycle if
// there is one; a walker from the head and one from the meeting point then
// meet where the cycle starts. It follows only links the caller has vouched
// for (every node reached must be one that can be read), allocates nothing
// and changes nothing.
#ifndef ListCycle_h
#define ListCycle_h

namespace qelpdmtos {

// Requires: every node reachable from iHead can be read; iNext(node) gives
// the next node or null. Effects: the first node met twice on a walk from
// iHead, or null when the list ends. Complexity: O(length of the list).
template <class Node, class Next>
const Node* CycleStart(const Node* iHead, Next iNext) {
  const Node* slow = iHead;
  const Node* fast = iHead;
  do {
    if (!fast || !iNext(fast)) return nullptr;
    slow = iNext(slow);
    fast = iNext(iNext(fast));
  } while (slow != fast);
  for (slow = iHead; slow != fast; slow = iNext(slow)) fast = iNext(fast);
  return slow;
}

}  // namespace qelpdmtos

#endif
