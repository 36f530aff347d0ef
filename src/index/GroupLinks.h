// GroupLinks: per record, links to the next older and the next newer record
// of its history key, so that a history walk visits only its own key's
// records.
//
// One array of links per bucket, indexed like its records, kept by the bucket
// directory (index/BucketDirectory.h) beside the bucket's records. Links hold
// positions + 1 (0: none), never pointers. Records enter a chain only at its
// head, so a group's own order (newest to oldest) is its history chain's
// order restricted to the group; the newest record of each group is the one
// the group slot table names (index/SideIndexes.h).
//
// Ownership: the link arrays are allocated (new (std::nothrow)) and freed here
// only; the directory holds them.
//
// Thread rules: as the manager's (one thread at a time).
//
// Invariants, while on: following next links from a group's newest record
// visits the key's records in chain order, and each one's prev link names
// the one before it; free records have no links.
#ifndef GroupLinks_h
#define GroupLinks_h

#include <cstdint>

#include "QELPDMTOSRecord.h"
#include "checked/CheckedBuild.h"
#include "index/BucketDirectory.h"

namespace qelpdmtos {

// The links of a record to the next older and next newer record of its
// history key: positions + 1, 0 for none.
struct GroupLink {
  std::uint32_t next_;
  std::uint32_t prev_;
};

class GroupLinks {
 public:
  typedef QELPDMTOSRecord Record;

  static GroupLink& At(const BucketDirectory& iDirectory, std::uint32_t iPosition) {
    return iDirectory.LinksOf(iPosition >> kIndexBits)[iPosition & kIndexMask];
  }
  // The next older record of the history key of the record at iPosition, or
  // null. Checked build: null, reported, at a record that does not link back.
  // Inline: each step of a history walk takes it.
  static Record* Next(const BucketDirectory& iDirectory, std::uint32_t iPosition) {
    const std::uint32_t next = At(iDirectory, iPosition).next_;
    if (!next) return nullptr;
    if (kChecked && At(iDirectory, next - 1).prev_ != iPosition + 1) {
      ReportLink(Step::kWalk, ChainKind::kGroup, LinkFault::kBackLinkAstray, iDirectory.Newest(),
                 iDirectory.RecordAt(next - 1));
      return nullptr;
    }
    return iDirectory.RecordAt(next - 1);
  }

  // Effects: the record at iPosition heads its group, before the group's
  // newest record at position iNewest - 1 (0: it is the group's only one).
  static void PushFront(const BucketDirectory& iDirectory, std::uint32_t iPosition,
                        std::uint32_t iNewest);
  // Effects: the record iRecord at iPosition leaves its group, its
  // neighbours linked around it, its own links cleared; its links as they
  // were. Checked build: a neighbour that does not link back is reported.
  static GroupLink Unlink(const BucketDirectory& iDirectory, std::uint32_t iPosition,
                          const Record& iRecord);

  // Effects: an empty array of links for every bucket of the directory that
  // has none; false when one cannot be had.
  static bool Allocate(BucketDirectory& ioDirectory);
  // Effects: every bucket's array freed.
  static void Free(BucketDirectory& ioDirectory);
};

}  // namespace qelpdmtos

#endif
