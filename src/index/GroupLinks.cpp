// The group links' steps and their arrays.
#include "index/GroupLinks.h"

#include <new>

namespace qelpdmtos {

void GroupLinks::PushFront(const BucketDirectory& iDirectory, std::uint32_t iPosition,
                           std::uint32_t iNewest) {
  GroupLink& link = At(iDirectory, iPosition);
  link.prev_ = 0;
  link.next_ = iNewest;
  if (iNewest) At(iDirectory, iNewest - 1).prev_ = iPosition + 1;
}

GroupLink GroupLinks::Unlink(const BucketDirectory& iDirectory, std::uint32_t iPosition,
                             const Record& iRecord) {
  GroupLink& link = At(iDirectory, iPosition);
  if (kChecked) {
    const std::uint32_t self = iPosition + 1;
    if (link.prev_ && At(iDirectory, link.prev_ - 1).next_ != self) {
      ReportLink(Step::kUnlink, ChainKind::kGroup, LinkFault::kPreviousAstray, iDirectory.Newest(),
                 &iRecord);
    } else if (link.next_ && At(iDirectory, link.next_ - 1).prev_ != self) {
      ReportLink(Step::kUnlink, ChainKind::kGroup, LinkFault::kNextAstray, iDirectory.Newest(),
                 &iRecord);
    }
  }
  const GroupLink was = link;
  if (was.prev_) At(iDirectory, was.prev_ - 1).next_ = was.next_;
  if (was.next_) At(iDirectory, was.next_ - 1).prev_ = was.prev_;
  link = GroupLink{0, 0};
  return was;
}

bool GroupLinks::Allocate(BucketDirectory& ioDirectory) {
  // The new bucket's array, or every bucket's when the links are (re)built.
  for (std::uint32_t k = 0; k < ioDirectory.BucketCount(); ++k) {
    GroupLink*& links = ioDirectory.LinksOf(k);
    if (links) continue;
    links = new (std::nothrow) GroupLink[ioDirectory.RecordsIn(k)]();
    if (!links) return false;
  }
  return true;
}

void GroupLinks::Free(BucketDirectory& ioDirectory) {
  for (std::uint32_t k = 0; k < ioDirectory.BucketCount(); ++k) {
    GroupLink*& links = ioDirectory.LinksOf(k);
    delete[] links;
    links = nullptr;
  }
}

}  // namespace qelpdmtos
