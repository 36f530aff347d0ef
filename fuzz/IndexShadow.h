// IndexShadow: the bucket-time rule of the indexes beside the chains, kept as
// a shadow of what a table's indexes must be after each step.
//
// The indexes change shape only when a bucket arrives: the directory lists it
// (or is built again from the bucket list when it no longer matches), and from
// the table's threshold on each slot table is built, or grown to a 45 % load
// once the records the buckets hold would pass 70 %, and every bucket has the
// group slot table's side links. Between bucket times nothing of this moves. The
// fuzzer reads the state before a step, plays the step's new buckets through
// ShadowBucketAdded, and compares the result with the state after it; steps
// that fail allocations, damage the table or unsettle the indexes on purpose
// are left out (their outcome is the chains' answers, checked elsewhere).
//
// The figures below are the documented rule, written out again here rather
// than taken from the library, so that a change of either shows.
//
// Thread rules: none (plain values).
#ifndef IndexShadow_h
#define IndexShadow_h

#include <cstdint>
#include <string>

#include "QELPDMTOSInspector.h"

namespace tablefuzz {

using IndexState = QELPDMTOSInspector::IndexState;

// What a damaged table makes the bucket time meet: a bucket of no records in
// the list (the directory cannot be built), or, in the chains a slot table is
// built from, a chain that comes back on itself (that index is dropped) or
// leads on to a record of no bucket (everything is).
enum class ReplayFault { kNone, kBadBucket, kUuidCycle, kGroupCycle, kUuidForeign, kGroupForeign };

// An allocation of the bucket time that fails: the SideIndexes itself, the
// directory's arrays (when they grow), the UUID slot table (built or grown),
// the side links of a bucket, the group slot table; once, or with every
// later one.
struct Failing {
  enum Point { kNone, kSideIndexes, kDirectory, kUuid, kLinks, kGroups };
  static constexpr int kPoints = kGroups + 1;
  Point at_ = kNone;
  bool everyAfter_ = false;
};

// ioState after the bucket whose arrival makes iBuckets buckets, holding
// iRecords records in all, when the allocations succeed but as iFailing says
// and the chains replay as iFault says; iKeysRepeat: two live records share a
// UUID key (a private re-key gave one another's), which a UUID slot table built
// now notes.
void ShadowBucketAdded(IndexState& ioState, std::uint32_t iBuckets, std::uint64_t iRecords,
                       bool iKeysRepeat, ReplayFault iFault = ReplayFault::kNone,
                       Failing iFailing = Failing());

// ioState after its indexes met a manager their directory does not describe
// (or a directory that must be built again): everything freed, one drop for
// each structure that was on.
void ShadowDropAll(IndexState& ioState);

// Whether what is off holds nothing: a structure dropped, or never built,
// frees its room (a slot table off has no slots, groups off no side links, a
// directory off no arrays). True in every state between two calls, whatever
// allocation failed.
bool ShapeSound(const IndexState& iState);

// One line of every field, for a report.
std::string Describe(const IndexState& iState);

}  // namespace tablefuzz

#endif
