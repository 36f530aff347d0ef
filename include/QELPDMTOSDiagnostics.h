// Diagnostics an application calls on its own table: the table's statistics,
// the whole-table check, and the dump, into a trace or line by line.
//
// They read a manager and change nothing in it, and need no access beyond
// this header. Text reaches the caller through a line sink, a plain function
// the caller supplies with a context pointer of its own: each line is handed
// over as a null-terminated text without its newline, valid only during the
// call, so that no string or container crosses the library's boundary. The
// statistics are a fixed-layout struct of integers and arrays that the caller
// owns; nothing here allocates memory the caller must free.
//
// Ownership: the library keeps neither the sink, nor the context, nor any
// line after a call returns.
//
// Thread rules: those of the table (QELPDMTOSManager.h). A diagnostic is a
// call into the library like any other: one thread at a time in the whole
// library, never while another call on any manager runs; and a sink must not
// call the manager being read.
//
// Errors: the statistics answer a status; the check answers its count of
// findings; the dumps answer nothing. They throw nothing of their own; the
// dumps pass on what the framework's name query and key reduction throw, as
// QELPDMTOSManager's dump does, and every call passes on what the sink throws.
// An allocation that fails inside a diagnostic is answered E_OUTOFMEMORY by
// the statistics; a check or dump line longer than the room that can be had
// is handed over cut short.
//
// The statistics and the check read a table whose links are corrupt all the
// same: they follow no link before knowing it is the start of one of the
// table's records, and every walk ends. The dumps follow the bucket list and
// the free list as the manager's dump always has: on a table that may be
// corrupt, check first.
#ifndef QELPDMTOSDiagnostics_h
#define QELPDMTOSDiagnostics_h

#include "QELPDMTOSExport.h"
#include "QELPDMTOSManager.h"
#include "QELStatus.h"
#include "QELTrace.h"

// A receiver of text lines: called once per line, in order, with the context
// pointer given alongside it and the line without its newline.
typedef void (*QELPDMTOSLineSink)(void* iContext, const char* iLine);

// The chains of one index: how many hold records, and how long they are.
// Lengths are taken over every chain of the index, empty ones included.
struct QELPDMTOSChainStatistics {
  // Entries of lengthHistogram_: enough for chains of up to 2^62 records.
  static constexpr int kLengthBins = 64;

  long long chains_;          // chains in the index (the table's chain count)
  long long used_;            // chains that hold at least one record
  long long records_;         // records met along all chains, live or not
  long long minLength_;       // length of the shortest chain
  long long medianLength_;    // the lower median: the 5000th of 10000 lengths in order
  long long maxLength_;       // length of the longest chain
  long long sumOfPositions_;  // sum over chains of L(L+1)/2, L the chain's length
  // Entries of lengthHistogram_ in use: up to the bin of the longest chain
  // (0 when the index has no chains).
  int lengthBins_;
  // Chains by length: bin 0 holds the empty chains, bin k > 0 the chains of
  // 2^(k-2)+1 to 2^(k-1) records (1; 2; 3-4; 5-8; 9-16; ...).
  long long lengthHistogram_[kLengthBins];
  // Chains whose walk was cut short, at a link to no record of the table or
  // after more steps than the table has records (a cycle).
  long long cutShort_;
};

// The shape of one table: its storage, both indexes and its history groups,
// for an engineer who wonders why a table is slow or how it grew. A history
// group is the set of live records whose stored history keys are equal octet
// for octet.
struct QELPDMTOSTableStatistics {
  // Octets of largestGroupKey_: the longest key a sound table holds (a
  // composite name of four components of 255 octets).
  static constexpr unsigned kKeyCapacity = 1025;

  int buckets_;                       // buckets in the bucket list (a bucket met twice ends it)
  long long capacity_;                // records in those buckets
  long long live_;                    // records that hold an object
  long long free_;                    // records that hold none
  long long freeListed_;              // records on the free list, as far as its walk went
  int freeListCutShort_;              // 1 when that walk stopped at a bad link or a cycle, else 0
  QELPDMTOSChainStatistics uuid_;     // the UUID index
  QELPDMTOSChainStatistics history_;  // the history index
  long long groups_;                  // history groups
  long long largestGroup_;            // live records in the largest group (0 without groups)
  // Octets of the largest group's history key (the first of the largest met,
  // chains in order); more than kKeyCapacity only in a corrupt table.
  unsigned largestGroupKeyLength_;
  // Its first octets, as many as the length and the capacity allow.
  unsigned char largestGroupKey_[kKeyCapacity];
  // Sum over the groups of the length of the history chain each lies in: the
  // records that walks of every group run to their end visit.
  long long walkVisits_;
};

// Measures the table: every bucket, every chain of both indexes and the free
// list once, each history chain's keys sorted. S_OK with oStatistics filled;
// E_OUTOFMEMORY when room for the measurement cannot be had, then oStatistics
// is all zeros. Nothing is written to a trace or the system log.
QELPDMTOS_API HRESULT QELPDMTOSGetTableStatistics(const QELPDMTOSManager& iManager,
                                                  QELPDMTOSTableStatistics& oStatistics);

// Checks the whole table and answers the number of findings, 0 for a sound
// table; each finding is one line to iSink (null: only counted). Checked:
// every live record is in exactly the chains its keys hash to, links agree
// both ways, no chain has a cycle, no two live records share a UUID key, the
// free list holds exactly the free records, counts add up to buckets times
// chains; live keys are well formed (a reduced UUID key, a history key that
// reduces), free records empty; then, when the chains are sound, the indexes
// a large table keeps beside them agree with them (findings "acceleration:
// ..."). Keys that cannot be hashed are reported to
// the system log as the table's hash functions always report them.
// Complexity: every chain head of both indexes and every record once per
// phase; placing a linked record costs O(buckets). On a sound table nothing
// is allocated.
QELPDMTOS_API int QELPDMTOSCheckTable(const QELPDMTOSManager& iManager, QELPDMTOSLineSink iSink,
                                      void* iContext);

// Dumps the table on iTrace while it is active: the header and one entry per
// live record, positions and keys masked under the test harness unless
// iFullDetail is non-zero or iMode is 1; then "Empty record count
// discrepency" to the system log when the free list does not hold every free
// record. A null or inactive trace: nothing at all.
QELPDMTOS_API void QELPDMTOSDumpTable(const QELPDMTOSManager& iManager, QELPDMTrace* iTrace,
                                      unsigned char iFullDetail, int iMode);

// The same dump, line by line into iSink, whatever any trace's state: the
// lines of the text QELPDMTOSDumpTable writes on an active trace, in order.
// The system-log line and the masking are as there. A null sink: nothing at
// all.
QELPDMTOS_API void QELPDMTOSDumpTableLines(const QELPDMTOSManager& iManager,
                                           unsigned char iFullDetail, int iMode,
                                           QELPDMTOSLineSink iSink, void* iContext);

#endif
